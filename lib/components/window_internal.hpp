#pragma once
// What the components that show a window over lines (Table, Viewport) share:
// how far a paging key moves, and lines fitted to the window's width.

#include <string>
#include <string_view>

#include "components/key.hpp"
#include "tea/msg.hpp"

namespace components {

/// The bindings that page through lines: a line, a page and half a page,
/// each way.
struct PagingKeys {
  const Binding& up;
  const Binding& down;
  const Binding& pageUp;
  const Binding& pageDown;
  const Binding& halfPageUp;
  const Binding& halfPageDown;
};

/// Lines the key moves by: negative up, positive down, 0 for a key that is
/// none of `keys`. A page is `visible` lines and half a page half of that,
/// each at least one line.
int pagingStep(const tea::KeyMsg& k, const PagingKeys& keys, int visible);

/// Appends `line` cut to `width` cells and padded with blanks to exactly
/// `width` (also where a wide character at the edge was dropped). A word or
/// number cut in two ends in "…" (style::TruncateMarked), so a cut value
/// never reads as another.
void appendFitted(std::string& out, std::string_view line, int width);

}  // namespace components
