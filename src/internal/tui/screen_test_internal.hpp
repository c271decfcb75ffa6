// Helpers of the widget tests: a rendered view as lines of plain text, and
// keys by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "style/width.hpp"
#include "tea/msg.hpp"

namespace tui {

/// The lines of a rendered view with escape sequences removed.
inline std::vector<std::string> plainLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto nl = s.find('\n', start);
    out.push_back(style::StripANSI(s.substr(start, nl - start)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

/// The key named as in bindings ("tab", "ctrl+c", "a").
inline tea::KeyMsg K(std::string_view name) { return tea::KeyFromString(name); }

}  // namespace tui
