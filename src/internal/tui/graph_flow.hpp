#pragma once
// Left-to-right flow diagrams: the layers of a graph become columns, edges run
// through the middle of the gap between columns and merge into junction
// glyphs where they share cells; plus the panels shown above a diagram.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "internal/tui/graph.hpp"

namespace tui {

/// Junction glyph for a mask of the directions lines leave a cell:
/// up 1, down 2, left 4, right 8.
extern const std::array<char32_t, 16> flowJunctions;

/// Width of node i's box, between 20 and 48.
int flowBoxWidth(const Graph& g, int i);
/// The layout at the diagram's natural size. Layers that a cycle leaves
/// empty take no columns.
graphLayout layoutFlow(const Graph& g);
graphCanvas drawFlow(const Graph& g, const std::vector<graphRect>& rects, int w, int h, int selected);
/// The node to select for a direction key ("k"/"up", "j"/"down", "h"/"left",
/// "l"/"right"); `selected` when nothing lies that way.
int flowNeighbour(const std::vector<graphRect>& rects, int w, int h, int selected, std::string_view key);

/// A node's detail lines, split into blocks at blank lines and packed into
/// 50-column columns, framed under the title.
std::string flowPanel(std::string_view title, const std::vector<std::string>& lines, int width,
                      int maxHeight);
/// Columns of detail side by side, the side lines at the right edge.
std::string flowColumnsPanel(std::string_view title, const std::vector<std::vector<std::string>>& columns,
                             const std::vector<std::string>& side, int width, int height);
/// The height for flowColumnsPanel, taken from the first node so that it stays
/// put while the selection moves.
int flowColumnsHeight(const Graph& g, int maxHeight);
std::string flowPanelFrame(std::string_view title, std::string_view body, int width);

}  // namespace tui
