/*
 * Provides the text and number comparison behind list sorting, sorted header rendering, and
 * integer order codes that let a column sort by plain unsigned comparison. Cells become sortValue
 * through numOrStr. compareValues puts numbers before texts and compares texts ignoring case.
 * orderCodes turns one column's keys into codes, using numberCode for numbers and dense ranks for
 * texts. When a column mixes numbers and texts, it ranks the keys by a compareKeys sort instead.
 */
#include "internal/views/list_sort.hpp"

#include <utf8proc.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "internal/shell/sort_keys.hpp"
#include "internal/views/styles.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

namespace {

// ASCII is lowered directly; other code points go through utf8proc, whose encoding may differ in
// length from the input.
std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    char32_t cp;
    std::size_t n = style::DecodeRune(s, cp);
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    } else {
      utf8proc_uint8_t buf[4];
      auto len = utf8proc_encode_char(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)), buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    s.remove_prefix(n);
  }
  return out;
}

// Folds std::string::compare's result to -1, 0 or 1.
int compareBytes(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// A number sorts before any other value, and a text after any number. NaN compares equal to every
// number, and when a is neither a number nor a text the result is 0.
int compareValues(const sortValue& a, const sortValue& b) {
  if (const double* x = std::get_if<double>(&a)) {
    const double* y = std::get_if<double>(&b);
    if (y == nullptr) return -1;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
  }
  if (const std::string* x = std::get_if<std::string>(&a)) {
    const std::string* y = std::get_if<std::string>(&b);
    if (y == nullptr) return 1;
    // Texts compare by their lowered bytes, so "A" and "a" tie.
    return compareBytes(lowerText(*x), lowerText(*y));
  }
  return 0;
}

// Spaces are trimmed, one leading + is dropped, and the whole rest must parse. " +42 " gives 42,
// while "++5" and "7kg" stay text. Text results keep the untrimmed input.
sortValue numOrStr(std::string_view text) {
  std::string_view t = rt::TrimSpace(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  double v = 0;
  if (!t.empty() && t[0] != '+') {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size()) return v;
  }
  return std::string(text);
}

// ASCII letters are upper-cased, then the first "/S" is turned back to "/s": "msg/s" gives
// "MSG/s".
std::vector<std::string> upperNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) {
    std::string u = n;
    for (char& c : u) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (auto i = u.find("/S"); i != std::string::npos) u[i + 1] = 's';
    out.push_back(std::move(u));
  }
  return out;
}

std::string sortedHeader(const std::vector<std::string>& titles, const std::vector<int>& widths,
                         const shell::SortState& state) {
  // A set Name overrides Col. The last title equal to it ignoring case wins, and with no match Col
  // is 0.
  shell::SortState s = state;
  if (!state.Name.empty()) {
    s.Col = 0;
    const std::string want = lowerText(state.Name);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      if (lowerText(titles[i]) == want) s.Col = static_cast<int>(i);
    }
  }
  std::string line = "  ";
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) line += ' ';
    // Columns past the end of widths get width 0.
    line += shell::SortHeader(titles[i], static_cast<int>(i), i < widths.size() ? widths[i] : 0, s, boldStyle());
  }
  return line;
}

namespace detail {

sortValue lowered(sortValue v) {
  if (auto* s = std::get_if<std::string>(&v)) {
    // ASCII is lowered in place; only other text needs the general way.
    bool ascii = true;
    // Stops at the first non-ASCII byte; the whole string, including the part already lowered,
    // then goes through lowerText.
    for (char& c : *s) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    if (!ascii) *s = lowerText(*s);
  }
  return v;
}

std::uint64_t numberCode(double x) {
  // Maps a double to an unsigned code in the same order. -0 becomes 0 so both zeros share one
  // code, and NaN takes the code just below kNothingCode.
  if (x != x) return kNothingCode - 1;  // NaN
  if (x == 0) x = 0;                    // -0
  // E.g. -1.0 gives 0x400FFFFFFFFFFFFF, 0.0 gives 0x8000000000000000 and 1.0 gives
  // 0xBFF0000000000000, which are in ascending unsigned order.
  const auto b = std::bit_cast<std::uint64_t>(x);
  // A negative flips every bit (the larger its magnitude, the smaller its
  // code); any other sets the sign bit, so it follows every negative.
  return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
}

// codes must have room for keys.size() entries. Rank-0 keys are numbers and rank-1 keys texts.
// Other keys get kNothingCode, except in the mixed case, where they take their place in the
// compareKeys order.
void orderCodes(const std::vector<keyRef>& keys, std::uint64_t* codes) {
  const std::size_t n = keys.size();
  bool numbers = false, texts = false;
  for (const auto& k : keys) {
    numbers = numbers || k.rank == 0;
    texts = texts || k.rank == 1;
  }
  if (numbers && texts) {
    // Rare (a column of numbers and texts): rank the keys by a sort of them.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return compareKeys(keys[a], keys[b]) < 0; });
    // Equal neighbours in the sorted order share a rank, so texts b, a, b get codes 1, 0, 1.
    std::uint64_t rank = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && compareKeys(keys[order[i - 1]], keys[order[i]]) != 0) ++rank;
      codes[order[i]] = rank;
    }
    return;
  }
  if (!texts) {
    for (std::size_t r = 0; r < n; ++r) codes[r] = keys[r].rank == 0 ? numberCode(keys[r].num) : kNothingCode;
    return;
  }
  // A text's code is its rank among the column's distinct texts, sorted
  // once: far fewer than the rows. Each row gets an id of its text first;
  // a row often repeats the text of the row before (a group's partitions),
  // which needs no lookup.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> distinct;
  std::vector<std::uint32_t> idOf(n);
  for (std::size_t r = 0; r < n; ++r) {
    if (keys[r].rank != 1) continue;
    const std::string_view t = keys[r].text;
    if (r > 0 && keys[r - 1].rank == 1 && keys[r - 1].text == t) {
      idOf[r] = idOf[r - 1];
      continue;
    }
    // Ids are handed out in order of first appearance; the string_views point into the keys'
    // texts.
    auto [it, fresh] = ids.try_emplace(t, static_cast<std::uint32_t>(distinct.size()));
    if (fresh) distinct.push_back(t);
    idOf[r] = it->second;
  }
  std::vector<std::uint32_t> byText(distinct.size());
  std::iota(byText.begin(), byText.end(), 0u);
  // Distinct texts are ordered by raw bytes, with no case folding at this step.
  std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<std::uint64_t> rankOf(distinct.size());
  // rankOf maps a text id to its sorted position: for distinct texts b, a it holds 1, 0.
  for (std::size_t i = 0; i < byText.size(); ++i) rankOf[byText[i]] = i;
  for (std::size_t r = 0; r < n; ++r) codes[r] = keys[r].rank == 1 ? rankOf[idOf[r]] : kNothingCode;
}

}  // namespace detail

}  // namespace views
