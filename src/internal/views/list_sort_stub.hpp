// Stand-in for the shared list sorter, used until it lands.
#pragma once

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/shell/view.hpp"
#include "rt/strconv.hpp"


namespace views {

using sortValue = std::variant<std::monostate, double, std::string>;

// A column is only a name and a key function; the key is called again on every comparison, so it
// should be cheap.
template <class Row>
struct sortCol {
  std::string name;
  std::function<sortValue(const Row&)> key;
};

// Numbers sort before texts and texts after numbers; a nothing key compares equal to anything, and
// so does NaN against any number. Texts are compared after rt::ToLower on both sides.
inline int compareValues(const sortValue& a, const sortValue& b) {
  if (auto* x = std::get_if<double>(&a)) {
    auto* y = std::get_if<double>(&b);
    if (!y) return -1;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
  }
  if (auto* x = std::get_if<std::string>(&a)) {
    auto* y = std::get_if<std::string>(&b);
    if (!y) return 1;
    int c = rt::ToLower(*x).compare(rt::ToLower(*y));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return 0;
}

// Only a trimmed text that from_chars reads to its end becomes a number: "1 000" stops at the
// blank and stays a text, and an empty or blank text stays the untrimmed text.
inline sortValue numOrStr(std::string_view t) {
  std::string_view s = rt::TrimSpace(t);
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) return d;
  return std::string(t);
}

// The first column whose name matches exactly is chosen, and desc applies only then; otherwise the
// first column sorts ascending. Ties go through every column ascending, the chosen one included.
template <class Row>
void sortByState(std::vector<Row>& rows, const std::vector<sortCol<Row>>& cols, const shell::SortState& st) {
  if (cols.empty()) return;
  std::size_t c = 0;
  bool desc = false;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (cols[i].name == st.Name) {
      c = i;
      desc = st.Desc;
      break;
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    int r = compareValues(cols[c].key(a), cols[c].key(b));
    if (desc) r = -r;
    if (r != 0) return r < 0;
    for (const auto& col : cols) {
      r = compareValues(col.key(a), col.key(b));
      if (r != 0) return r < 0;
    }
    return false;
  });
}

}  // namespace views
