#pragma once
// Key bindings: the keys that trigger an action and the help text shown for
// it. A key matches a binding by its canonical name ("ctrl+c", "pgdown").

#include <string>
#include <vector>

#include "tea/msg.hpp"

namespace components {

struct Binding {
  std::vector<std::string> keys;
  std::string helpKey;
  std::string helpDesc;
  bool enabled = true;
};

/// Whether the key's name is one of the binding's keys (never for a
/// disabled binding).
bool Matches(const tea::KeyMsg& k, const Binding& b);

/// Whether the key matches any of the bindings.
template <class... B>
bool MatchesAny(const tea::KeyMsg& k, const B&... bindings) {
  return (Matches(k, bindings) || ...);
}

}  // namespace components
