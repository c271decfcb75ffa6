#include "style/terminal_safe.hpp"

#include <algorithm>

#include "style/width.hpp"

namespace style {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the SGR sequence at s[0] (ESC), or 0 when it is anything else:
// ESC [ then parameters (digits, ";" and ":" for colour sub-parameters) and
// the final "m". Private markers, intermediates and other finals make it
// another CSI sequence.
std::size_t sgrLength(std::string_view s) {
  if (s.size() < 3 || s[1] != '[') return 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (c == 'm') return i + 1;
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
  }
  return 0;  // cut off before its end
}

// Walks `s`; with `out` appends the cleaned text and returns true, without it
// returns whether the text is safe as it stands (false at the first thing
// that would change).
bool clean(std::string_view s, bool keepNewlines, std::string* out) {
  std::size_t i = 0;
  while (i < s.size()) {
    // A run of printable ASCII, the common case, goes in one piece.
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x7f) ++j;
    if (j > i) {
      if (out != nullptr) out->append(s.substr(i, j - i));
      i = j;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == static_cast<unsigned char>(kEsc)) {
      if (std::size_t n = sgrLength(s.substr(i)); n > 0) {
        if (out != nullptr) out->append(s.substr(i, n));
        i += n;
        continue;
      }
      if (out == nullptr) return false;
      // As measured for widths (EscapeLength): an unterminated string
      // sequence runs to the end, as it would on a terminal.
      i += std::max<std::size_t>(EscapeLength(s.substr(i)), 1);
      continue;
    }
    if (c == '\n' && keepNewlines) {
      if (out != nullptr) *out += '\n';
      ++i;
      continue;
    }
    if (c < 0x80) {  // other C0 controls (tab included), NUL, DEL
      if (out == nullptr) return false;
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = DecodeRune(s.substr(i), cp);
    const bool invalid = cp == 0xFFFD && n == 1;
    if (invalid || (cp >= 0x80 && cp <= 0x9f)) {
      if (out == nullptr) return false;
      if (invalid) out->append(kReplacement);
      i += n;
      continue;
    }
    if (out != nullptr) out->append(s.substr(i, n));
    i += n;
  }
  return true;
}

}  // namespace

bool IsTerminalSafe(std::string_view s, bool keepNewlines) { return clean(s, keepNewlines, nullptr); }

void AppendTerminalSafe(std::string& out, std::string_view s, bool keepNewlines) {
  if (IsTerminalSafe(s, keepNewlines)) {
    out.append(s);
    return;
  }
  out.reserve(out.size() + s.size());
  clean(s, keepNewlines, &out);
}

std::string TerminalSafe(std::string_view s, bool keepNewlines) {
  std::string out;
  AppendTerminalSafe(out, s, keepNewlines);
  return out;
}

}  // namespace style
