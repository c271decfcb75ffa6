#pragma once
// What the styling code knows of the escape sequences in text it is given:
// which are SGR (attributes and colours), which reset them, and a walk that
// copies text while rewriting its sequences.

#include <string>
#include <string_view>

#include "style/width.hpp"

namespace style {

/// Whether `seq`, one whole escape sequence, sets attributes: "ESC[...m".
inline bool isSGR(std::string_view seq) { return seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm'; }

/// Whether `seq` resets every attribute: "ESC[0m" or its short form "ESC[m".
inline bool isReset(std::string_view seq) { return seq == "\x1b[0m" || seq == "\x1b[m"; }

/// Appends `s` to `out`, the text between escape sequences as it is and each
/// sequence through `onEscape(seq, out)`, which appends what stands for it.
template <class OnEscape>
void rewriteEscapes(std::string_view s, std::string& out, OnEscape onEscape) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto esc = s.find('\x1b', i);
    if (esc == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, esc - i));
    const auto n = EscapeLength(s.substr(esc));
    onEscape(s.substr(esc, n), out);
    i = esc + n;
  }
}

}  // namespace style
