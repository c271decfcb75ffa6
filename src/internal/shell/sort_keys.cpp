/*
 * Gives each sortable column a hot-key letter and draws column titles with that letter and the
 * sort arrow marked. SortKeys walks the names in order and gives each the first keyCandidates
 * letter that neither an earlier name nor the reserved set holds, so a name's key depends on the
 * names before it. SortHeader decodes the title to code points and cuts it to fit. It then renders
 * plain runs in the base style around the single key letter and pads the result to width.
 */
#include "internal/shell/sort_keys.hpp"

#include <array>

#include "internal/tui/styles.hpp"
#include "style/width.hpp"
#include "term/key.hpp"

namespace shell {

namespace {

bool asciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char lowerASCII(char32_t c) { return static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c); }

// Decodes UTF-8 one code point at a time, so title cuts count code points, not bytes.
std::u32string runes(std::string_view s) {
  std::u32string out;
  while (!s.empty()) {
    char32_t cp = 0;
    const std::size_t n = style::DecodeRune(s, cp);
    out.push_back(cp);
    s.remove_prefix(n);
  }
  return out;
}

std::string utf8(std::u32string_view rs) {
  std::string out;
  for (char32_t r : rs) term::AppendUTF8(out, r);
  return out;
}

char32_t lowerRune(char32_t c) { return asciiLetter(c) ? static_cast<char32_t>(lowerASCII(c)) : c; }

}  // namespace

std::vector<char> keyCandidates(std::string_view name) {
  std::vector<char> initials, inner;
  bool inWord = false;
  for (char32_t c : runes(name)) {
    if (!asciiLetter(c)) {
      inWord = false;
      continue;
    }
    (inWord ? inner : initials).push_back(lowerASCII(c));
    inWord = true;
  }
  initials.insert(initials.end(), inner.begin(), inner.end());
  return initials;
}

std::vector<char> SortKeys(const std::vector<std::string>& names, std::string_view reserved) {
  // Indexed by ASCII code; only lower-case letters are ever marked.
  std::array<bool, 128> used{};
  for (char c : reserved) {
    const char l = lowerASCII(static_cast<unsigned char>(c));
    if (l >= 'a' && l <= 'z') used[static_cast<unsigned char>(l)] = true;
  }
  std::vector<char> keys;
  keys.reserve(names.size());
  for (const auto& n : names) {
    char got = 0;
    for (char c : keyCandidates(n)) {
      if (!used[static_cast<unsigned char>(c)]) {
        got = c;
        used[static_cast<unsigned char>(c)] = true;
        break;
      }
    }
    // 0 means no letter was left for this name, e.g. "W" once "w" is taken.
    keys.push_back(got);
  }
  return keys;
}

std::string SortHeader(std::string_view title, int index, int width, const SortState& state,
                       const style::Style& base) {
  std::string arrow;
  if (index >= 0 && index == state.Col) arrow = state.Desc ? " ▼" : " ▲";
  // The arrow takes two cells. At width 2 no room is left, so the arrow is dropped and the title
  // gets the full width.
  int room = width - (arrow.empty() ? 0 : 2);
  if (room < 1) {
    room = width;
    arrow.clear();
  }
  std::u32string t = runes(title);
  if (static_cast<int>(t.size()) > room) {
    // Example: "MESSAGES" at width 6 has room 4, so it keeps 3 runes plus "…", giving "MES…".
    const int keep = std::max(0, room - 1);
    t = t.substr(0, static_cast<std::size_t>(keep)) + U"…";
  }
  char key = 0;
  if (state.ShowKeys && index >= 0 && index < static_cast<int>(state.Keys.size())) key = state.Keys[index];

  // The key letter alone in the key style, runs of other characters plain.
  const style::Style keyStyle = base.Foreground(tui::sortKeyStyle.GetForeground()).Underline().Bold();
  std::string out;
  std::u32string run;
  bool keyDone = key == 0;
  for (char32_t c : t) {
    // Only the first rune that matches the key, ignoring case, is marked; a key letter cut away
    // with the title is not drawn at all.
    if (!keyDone && lowerRune(c) == static_cast<char32_t>(key)) {
      if (!run.empty()) out += base.Render(utf8(run));
      run.clear();
      out += keyStyle.Render(utf8(std::u32string(1, c)));
      keyDone = true;
      continue;
    }
    run.push_back(c);
  }
  if (!run.empty()) out += base.Render(utf8(run));
  if (!arrow.empty()) out += tui::sortArrowStyle.Render(arrow);
  const int w = style::StringWidth(out);
  // Padding uses display width, not byte length, so styled and multi-byte text still ends at
  // exactly width cells.
  if (w < width) out.append(static_cast<std::size_t>(width - w), ' ');
  return out;
}

}  // namespace shell
