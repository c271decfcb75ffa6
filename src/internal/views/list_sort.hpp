#pragma once
// Sorting of the lists the Kafka views draw themselves: a sort column is a
// name and a key function; sortByState orders rows by the chosen column and
// breaks ties by every column in turn.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "internal/shell/view.hpp"

namespace views {

/// A sort key: nothing, a number or a text.
using sortValue = std::variant<std::monostate, double, std::string>;

/// One sortable column of rows of type Row.
template <class Row>
struct sortCol {
  std::string name;  ///< as shown to the shell and in the header
  std::function<sortValue(const Row&)> key;
  /// When set, used instead of `key` for a text column: the text as it
  /// stands in the row (alive while the row is), so a sort copies it only
  /// when it needs lower-casing.
  std::function<std::string_view(const Row&)> text{};
};

/// -1, 0 or 1. Nothing compares equal to everything; a number comes before a
/// text and compares numerically (NaN equal to everything); texts compare by
/// their lower-cased forms, byte by byte.
int compareValues(const sortValue& a, const sortValue& b);

/// The number when `text`, blanks trimmed, reads whole as a 64-bit float;
/// otherwise the untrimmed text.
sortValue numOrStr(std::string_view text);

/// Header titles: upper case, with the first "/S" turned back into "/s"
/// ("Write/s" gives "WRITE/s").
std::vector<std::string> upperNames(const std::vector<std::string>& names);

/// The names of a column table, in order.
template <class Row>
std::vector<std::string> sortNames(const std::vector<sortCol<Row>>& cols) {
  std::vector<std::string> names;
  names.reserve(cols.size());
  for (const auto& c : cols) names.push_back(c.name);
  return names;
}

namespace detail {
// A key with its text already lower-cased, so a comparison needs no work.
sortValue lowered(sortValue v);
// compareValues over lowered keys, made a strict weak order as a sort needs
// (compareValues itself is not one: NaN equals every number, and nothing
// equals everything one way round only). NaN sorts after every other number,
// nothing after every text. A comparator that is not a strict weak order lets
// the standard sorts run past the ends of the range.
// Inline: a sort of ten thousand rows makes a few hundred thousand calls.
inline int compareLowered(const sortValue& a, const sortValue& b) {
  // Rank: numbers, then texts, then nothing.
  auto rank = [](const sortValue& v) { return v.index() == 1 ? 0 : v.index() == 2 ? 1 : 2; };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) {
    const double x = *std::get_if<double>(&a), y = *std::get_if<double>(&b);
    const bool nx = x != x, ny = y != y;  // NaN
    if (nx || ny) return nx == ny ? 0 : nx ? 1 : -1;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (ra == 1) {
    const int c = std::get_if<std::string>(&a)->compare(*std::get_if<std::string>(&b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return 0;
}
// A key as a sort compares it: a number, a lower-cased text (viewed in the
// row or in the sort's own copies), or nothing; ordered as compareLowered.
struct keyRef {
  unsigned char rank = 2;  // 0 number, 1 text, 2 nothing
  double num = 0;
  std::string_view text;
};

inline int compareKeys(const keyRef& a, const keyRef& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 0) {
    const double x = a.num, y = b.num;
    const bool nx = x != x, ny = y != y;  // NaN
    if (nx || ny) return nx == ny ? 0 : nx ? 1 : -1;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.rank == 1) {
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return 0;
}

// True when lower-casing leaves `t` as it is (ASCII without capitals).
// Eight bytes at a time: a byte's high bit marks non-ASCII; for the others,
// adding 0x80 - 'A' sets the high bit from 'A' up and adding 0x7f - 'Z' from
// past 'Z' up, with no carry into the next byte.
inline bool lowerASCII(std::string_view t) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = ones * 0x80;
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if ((w & highs) != 0) return false;
    const std::uint64_t fromA = w + ones * (0x80 - 'A'), pastZ = w + ones * (0x7f - 'Z');
    if ((fromA & ~pastZ & highs) != 0) return false;
  }
  for (; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

// The order code of a number: codes compare as compareKeys compares numbers
// (-0 equal to 0, NaN after every other number), all below kNothingCode.
inline constexpr std::uint64_t kNothingCode = ~std::uint64_t{0};
std::uint64_t numberCode(double x);

// Fills codes[0..keys.size()) with one code per key: codes[a] < codes[b]
// exactly when compareKeys(keys[a], keys[b]) < 0, equal codes for equal keys.
void orderCodes(const std::vector<keyRef>& keys, std::uint64_t* codes);

// The key of `row` in `col`; a lowered copy of a text, when one is needed,
// is kept in `owned`.
template <class Row>
keyRef sortKeyOf(const sortCol<Row>& col, const Row& row, std::deque<std::string>& owned) {
  keyRef k;
  if (col.text) {
    k.rank = 1;
    k.text = col.text(row);
    if (!lowerASCII(k.text)) {
      k.text = owned.emplace_back(std::get<std::string>(lowered(sortValue(std::string(k.text)))));
    }
    return k;
  }
  sortValue v = lowered(col.key(row));
  if (const double* d = std::get_if<double>(&v)) {
    k.rank = 0;
    k.num = *d;
  } else if (std::string* t = std::get_if<std::string>(&v)) {
    k.rank = 1;
    k.text = owned.emplace_back(std::move(*t));
  }
  return k;
}

// How sortByState orders the rows: order[i] is the index of the row that
// goes to place i. Empty when the rows stay as they are. `lastLess` (a
// strict weak order on rows, or nullptr) decides between rows equal in every
// column before the order they came in does.
template <class Row, class LastLess>
std::vector<std::size_t> sortOrder(const std::vector<Row>& rows, const std::vector<sortCol<Row>>& cols,
                                   std::string_view name, bool desc, const LastLess& lastLess) {
  if (cols.empty() || rows.size() < 2) return {};
  std::size_t chosen = 0;
  auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& c) { return c.name == name; });
  if (it == cols.end()) {
    desc = false;
  } else {
    chosen = static_cast<std::size_t>(it - cols.begin());
  }
  const std::size_t n = rows.size(), m = cols.size();
  // codes[c]: column c's order codes, one per row, made on first use (the
  // tie-break columns are only needed for rows equal on the chosen one).
  // Comparing two codes is what comparing the two keys would say, without
  // reading a text or branching on the kind of key.
  std::vector<std::vector<std::uint64_t>> codes(m);
  auto column = [&](std::size_t c) -> const std::uint64_t* {
    std::vector<std::uint64_t>& out = codes[c];
    if (out.empty()) {
      std::deque<std::string> owned;  // lowered texts the keys view; a deque keeps them in place
      std::vector<keyRef> keys;
      keys.reserve(n);
      for (const Row& r : rows) keys.push_back(sortKeyOf(cols[c], r, owned));
      out.resize(n);
      orderCodes(keys, out.data());
    }
    return out.data();
  };
  // The tie-break order (every column in turn, ascending) is the same
  // whatever column is chosen. Rows that come in that order already (a list
  // by name) need no tie-break: the stable sort keeps rows that tie on the
  // chosen column in the order they came.
  auto tie = [&](std::size_t a, std::size_t b) {
    for (std::size_t col = 0; col < m; ++col) {
      const std::uint64_t* k = column(col);
      if (k[a] != k[b]) return k[a] < k[b] ? -1 : 1;
    }
    if constexpr (!std::is_same_v<LastLess, std::nullptr_t>) {
      if (lastLess(rows[a], rows[b])) return -1;
      if (lastLess(rows[b], rows[a])) return 1;
    }
    return 0;
  };
  bool tieOrdered = true;
  for (std::size_t i = 1; i < n && tieOrdered; ++i) tieOrdered = tie(i - 1, i) <= 0;
  const std::uint64_t* key = column(chosen);
  auto less = [&](std::size_t a, std::size_t b) {
    if (key[a] != key[b]) return desc ? key[a] > key[b] : key[a] < key[b];
    return !tieOrdered && tie(a, b) < 0;
  };
  // Lists often come in the order asked for already (by name), or in its
  // reverse (by name, descending): one pass tells. A list whose every row
  // sorts strictly before the one above holds no equal rows, so its stable
  // order is its reverse.
  bool inOrder = true, reversed = true;
  for (std::size_t i = 1; i < n && (inOrder || reversed); ++i) {
    const bool before = less(i, i - 1);
    inOrder = inOrder && !before;
    reversed = reversed && before;
  }
  if (inOrder) return {};
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (reversed) {
    std::reverse(order.begin(), order.end());
  } else {
    std::stable_sort(order.begin(), order.end(), less);
  }
  return order;
}

}  // namespace detail

/// Puts `v` in `order` (as sortOrderByState gives it: v[order[i]] goes to
/// place i; empty leaves v as it is) in place, one cycle of the
/// permutation at a time: no second array of rows to allocate and fill.
template <class T>
void applyOrder(std::vector<T>& v, const std::vector<std::size_t>& order) {
  if (order.empty()) return;
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    T held = std::move(v[start]);
    std::size_t at = start;
    for (;;) {
      placed[at] = true;
      const std::size_t from = order[at];
      if (from == start) {
        v[at] = std::move(held);
        break;
      }
      v[at] = std::move(v[from]);
      at = from;
    }
  }
}

/// Sorts `rows` in place and stably: by the first column whose name equals
/// `name` exactly (descending when `desc`), or by the first column ascending
/// when none does; rows equal there are ordered by every column in turn,
/// ascending. No columns leaves the rows as they are. Each key is computed
/// once per row and column, not once per comparison.
template <class Row>
void sortByState(std::vector<Row>& rows, const std::vector<sortCol<Row>>& cols, std::string_view name, bool desc) {
  applyOrder(rows, detail::sortOrder(rows, cols, name, desc, nullptr));
}

/// The order sortByState would put `rows` in (order[i]: the row for place
/// i; empty when they stay as they are), with rows equal in every column put
/// in the order of `lastLess` (a strict weak order) before they keep the
/// order they came in. For callers that move more than the rows.
template <class Row, class LastLess>
std::vector<std::size_t> sortOrderByState(const std::vector<Row>& rows, const std::vector<sortCol<Row>>& cols,
                                          const shell::SortState& state, const LastLess& lastLess) {
  return detail::sortOrder(rows, cols, state.Name, state.Desc, lastLess);
}

/// sortByState with the column and direction of a shell sort state.
template <class Row>
void sortByState(std::vector<Row>& rows, const std::vector<sortCol<Row>>& cols, const shell::SortState& state) {
  sortByState(rows, cols, state.Name, state.Desc);
}

/// The header line of a sorted list: two blanks, then each title drawn by
/// the shell's SortHeader at its width (bold), joined by single blanks. The
/// marked column is the last title equal to the state's Name ignoring case
/// (the first when none is), or the state's Col when the name is empty.
std::string sortedHeader(const std::vector<std::string>& titles, const std::vector<int>& widths,
                         const shell::SortState& state);

}  // namespace views
