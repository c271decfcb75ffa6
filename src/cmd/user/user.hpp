// `qv platform user` and `qv platform mutation`: the signed-in user's
// profile, the mutations they made and their scheduled mutations.
#pragma once

#include "internal/kongctx/command.hpp"

namespace user {

/// Declares the commands of `qv platform user` under `node`.
void Mount(kongctx::Node& node);

/// Declares the commands of `qv platform mutation` under `node`.
void MountMutation(kongctx::Node& node);

}  // namespace user
