#pragma once
// Putting blocks of terminal text together. A block is text whose lines are
// split on "\n"; widths are display widths with escape sequences ignored.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "style/style.hpp"

namespace style {

/// Appends the lines of `s` (split at each "\n"; a trailing one gives an
/// empty last line) to `out`, as views into `s`.
void SplitLines(std::string_view s, std::vector<std::string_view>& out);
/// The lines of `s` as views into it.
std::vector<std::string_view> SplitLines(std::string_view s);
/// The lines with "\n" between them.
std::string JoinLines(const std::vector<std::string>& lines);

/// Blocks side by side. Each block is padded to its own width and to the
/// tallest height; `pos` says where a shorter block sits (Top, Center, Bottom).
std::string JoinHorizontal(Position pos, const std::vector<std::string>& blocks);
/// Blocks one above the other; each line is padded to the widest line, the
/// shorter ones placed by `pos` (Left, Center, Right).
std::string JoinVertical(Position pos, const std::vector<std::string>& blocks);

/// The block placed in an area of `width` x `height` blanks. Dimensions the
/// block already exceeds are left as they are.
std::string Place(int width, int height, Position hpos, Position vpos, std::string_view block);
std::string PlaceHorizontal(int width, Position pos, std::string_view block);
std::string PlaceVertical(int height, Position pos, std::string_view block);

/// Wraps every line at word boundaries to `width` cells, breaking words
/// longer than a line. Escape sequences are kept; colours that run across a
/// break are switched on again at the start of the next line.
std::string Wrap(std::string_view text, int width);

}  // namespace style
