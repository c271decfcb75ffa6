#pragma once
// Layout arithmetic shared by Style::Render and the block functions.

#include <utility>

#include "style/style.hpp"

namespace style {

/// Splits `gap` cells (or lines) of room into the part before and the part
/// after a block placed at `pos`; the odd one goes after when centred.
std::pair<int, int> splitGap(int gap, Position pos);

}  // namespace style
