#pragma once
// Hot-key letters of sortable columns and the drawing of a sortable column
// title. The list views draw their own headers with SortHeader too.

#include <string>
#include <string_view>
#include <vector>

#include "internal/shell/view.hpp"
#include "style/style.hpp"

namespace shell {

/// The letters a column name offers as its hot key, in order of preference:
/// the initials of its words, then its inner letters (repeats included).
/// Anything but an ASCII letter separates words ("Write/s": w, s, r, i, t, e).
std::vector<char> keyCandidates(std::string_view name);

/// One hot-key letter per name (0 for none): each name takes its first
/// candidate not yet taken; the letters of `reserved` are never given.
std::vector<char> SortKeys(const std::vector<std::string>& names, std::string_view reserved);

/// A sortable column title exactly `width` cells wide when it fits: the
/// title (cut with "…" when needed) in `base`, its hot-key letter (first
/// occurrence) underlined in the key colour, and " ▲" or " ▼" on the column
/// of the choice in force (dropped when fewer than 3 cells are left).
std::string SortHeader(std::string_view title, int index, int width, const SortState& state, const style::Style& base);

}  // namespace shell
