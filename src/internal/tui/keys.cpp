/*
 * Joins the help key and description of each binding that has one, e.g. "enter run · tab next
 * field".
 */
#include "internal/tui/keys.hpp"

namespace tui {

std::string keyHints(const std::vector<Binding>& bindings) {
  std::string out;
  for (const auto& b : bindings) {
    if (b.helpKey.empty()) continue;
    if (!out.empty()) out += " · ";
    out += b.helpKey;
    if (!b.helpDesc.empty()) out += " " + b.helpDesc;
  }
  return out;
}

}  // namespace tui
