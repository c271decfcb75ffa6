// Fitting a table to the terminal width.
#include <algorithm>

#include "internal/output/output_internal.hpp"
#include "table/table.hpp"

namespace output {

// A cell without a newline is measured whole; otherwise each line between newlines is measured,
// and the widest wins.
int longestLine(std::string_view cell) {
  int best = 0;
  while (true) {
    std::size_t nl = cell.find('\n');
    best = std::max(best, table::LineWidth(cell.substr(0, nl)));
    if (nl == std::string_view::npos) return best;
    cell.remove_prefix(nl + 1);
  }
}

std::optional<std::vector<int>> fitColumns(const std::vector<std::string>& titles,
                                           const std::vector<int>& naturalWidths, int maxWidth) {
  std::size_t n = naturalWidths.size();
  if (maxWidth <= 0 || n == 0 || titles.size() != n) return std::nullopt;
  // Each column costs three cells of border and padding, plus one closing border: three columns at
  // width 80 leave 70 for content.
  long budget = static_cast<long>(maxWidth) - (3 * static_cast<long>(n) + 1);
  long sum = 0;
  int widest = 0;
  for (int w : naturalWidths) {
    sum += w;
    widest = std::max(widest, w);
  }
  if (sum <= budget) return std::nullopt;
  // Binary search for the largest shared cap in [8, widest] whose capped sum fits the budget.
  // Because best starts at 8, the cap never drops below 8 even when nothing fits.
  int low = 8, high = widest, best = 8;
  while (low <= high) {
    int mid = (low + high) / 2;
    long total = 0;
    for (int w : naturalWidths) total += std::min(w, mid);
    if (total <= budget) {
      best = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  std::vector<int> caps(n, 0);
  bool any = false;
  for (std::size_t c = 0; c < n; ++c) {
    // Columns at or under the cap keep 0, meaning no cap.
    if (naturalWidths[c] > best) {
      caps[c] = best;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return caps;
}

std::string breakAtCommas(std::string_view cell, int cap) {
  if (cell.find('\n') != std::string_view::npos || cell.find(',') == std::string_view::npos ||
      table::LineWidth(cell) <= cap) {
    return std::string(cell);
  }
  std::string out;
  out.reserve(cell.size() + 8);
  for (char c : cell) {
    out += c;
    if (c == ',') out += '\n';
  }
  return out;
}

}  // namespace output
