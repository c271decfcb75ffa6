/*
 * Draws the small text pieces of status blocks and rows: bars, tab strips, side-by-side blocks,
 * colour-stripped text and fixed-width cells. Widths are always measured on text with colour
 * sequences removed (stripANSI, then style::StringWidth), so styled and plain text line up alike.
 * Bars and strips take their colours from the shared style sheet.
 */
#include "internal/views/text.hpp"

#include <algorithm>

#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace views {

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::string textBar(long long value, long long maximum, int width) {
  if (maximum <= 0 || width <= 0) return "";
  // Long double keeps value × width exact where a 64-bit product could wrap.
  long double ratio = static_cast<long double>(value) * width / static_cast<long double>(maximum);
  // Clamps to the range 0 to width, so a negative value gives 0 cells. For example, 59 of 100 over
  // 10 cells is 5.9, which is cut to 5.
  int filled = ratio >= width ? width : static_cast<int>(std::max<long double>(ratio, 0));
  // A positive value too small for one cell still shows one: 1 of 1000 over 10 cells is 0.01.
  if (filled <= 0 && value > 0) filled = 1;
  const auto st = viewStyles();
  return st->ok.Render(repeat("█", filled)) + st->muted.Render(repeat("░", width - filled));
}

std::string subTabStrip(const std::vector<std::string>& tabs, int active) {
  const auto st = viewStyles();
  std::string out = st->muted.Render("tabs ([ ]): ");
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) out += ' ';
    if (static_cast<int>(i) == active) {
      out += st->key.Render("[" + tabs[i] + "]");
    } else {
      out += st->accent.Render(" " + tabs[i] + " ");
    }
  }
  return out;
}

std::string joinH(std::string_view left, std::string_view right) {
  auto l = style::SplitLines(left);
  auto r = style::SplitLines(right);
  int lw = 0;
  for (auto line : l) lw = std::max(lw, style::StringWidth(stripANSI(line)));
  std::string out;
  const std::size_t n = std::max(l.size(), r.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    std::string_view line = i < l.size() ? l[i] : std::string_view();
    out += line;
    out.append(std::max(lw - style::StringWidth(stripANSI(line)), 0), ' ');
    if (i < r.size()) out += r[i];
  }
  return out;
}

std::string stripANSI(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    if (s[0] == '\x1b') {
      auto m = s.find('m');
      // A sequence with no "m" after it drops the rest of the text.
      if (m == std::string_view::npos) break;
      s.remove_prefix(m + 1);
      continue;
    }
    char32_t cp;
    std::size_t n = style::DecodeRune(s, cp);
    // DecodeRune yields U+FFFD for an invalid byte. A real U+FFFD in the input is copied as it is;
    // any other such byte is replaced by that encoding.
    if (cp == 0xFFFD && s.substr(0, n) != "\xEF\xBF\xBD") {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

std::string padCell(std::string_view s, int width) {
  std::string out = fit(s, width);
  out.append(std::max(width - style::StringWidth(out), 0), ' ');
  return out;
}

}  // namespace views
