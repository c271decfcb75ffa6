// Mutations over the live channel: an event tagged with a random instance id
// whose "trevisk/mutation" reply echoes that id and says what became of it.
#pragma once

#include <optional>
#include <string>

#include "rt/error.hpp"
#include "transit/value.hpp"

namespace ws {

/// Every failed mutation wraps this: "ws: mutation failed: <message>".
extern const rt::Error ErrMutationFailed;

struct MutationResult {
  bool Staged = false;     ///< waiting for an approver
  bool Scheduled = false;  ///< scheduled for later
  transit::Value Data;     ///< the reply's :data map; nil when it had none
};

/// The outcome of a "trevisk/mutation" payload: [[sent-id sent-payload] outcome].
rt::Result<MutationResult> mutationResult(const transit::Value& payload);

/// The :mutation/instance-id echoed in a "trevisk/mutation" payload, when it
/// is a non-empty string in the expected place.
std::optional<std::string> mutationInstanceID(const transit::Value& payload);

}  // namespace ws
