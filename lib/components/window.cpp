/*
 * Helpers for windowed line lists that turn a key into a line step and write one row fitted to an
 * exact cell width.
 */
#include "components/window_internal.hpp"

#include <algorithm>

#include "style/width.hpp"

namespace components {

int pagingStep(const tea::KeyMsg& k, const PagingKeys& keys, int visible) {
  // A visible count of 0 or 1 still pages by one line; half of 1 is 0, which is raised to 1.
  // Example: visible 5 gives a page of 5 and half a page of 2.
  const int page = std::max(1, visible);
  const int half = std::max(1, visible / 2);
  // The bindings are tried in this order, and the first match decides.
  if (Matches(k, keys.up)) return -1;
  if (Matches(k, keys.down)) return 1;
  if (Matches(k, keys.pageUp)) return -page;
  if (Matches(k, keys.pageDown)) return page;
  if (Matches(k, keys.halfPageUp)) return -half;
  if (Matches(k, keys.halfPageDown)) return half;
  return 0;
}

void appendFitted(std::string& out, std::string_view line, int width) {
  const int w = style::AppendTruncatedMarked(out, line, width);
  // The padding uses the cells actually written. Example: width 6 with a wide character dropped at
  // the edge writes 5 cells, then one blank.
  if (w < width) out.append(static_cast<std::size_t>(width - w), ' ');
}

}  // namespace components
