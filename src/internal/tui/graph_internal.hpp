// The steps of the graph layout and drawing, shared by the graph and flow
// drawings and their tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/tui/graph.hpp"

namespace tui {

/// An edge into a node, with its source's index (-1 when From names no node).
struct graphInput {
  const GraphEdge* edge;
  int from;
};
/// Edges per node whose To resolves to that node, in Edges order.
using graphInputs = std::vector<std::vector<graphInput>>;

/// Map from node ID to node index; a repeated ID maps to its last node.
std::map<std::string, int, std::less<>> graphIndex(const Graph& g);
graphInputs graphInputsOf(const Graph& g);

/// The layer of each node (0 at the top), by longest-path relaxation.
std::vector<int> graphLayers(const Graph& g);
/// One row per layer 0..L, each the node indexes in left-to-right order.
std::vector<std::vector<int>> graphRows(const Graph& g);
/// graphRows without the layers a cycle leaves empty, top to bottom.
std::vector<std::vector<int>> graphFilledRows(const Graph& g);
/// Columns the box of node i needs, frame included.
int graphNodeContentWidth(const Graph& g, const graphInputs& inputs, int i);
/// Cells a node text takes on the canvas, where control characters and
/// escape sequences are drawn as visible characters.
int graphTextWidth(std::string_view s);
/// "◀ from [1] LABEL · [3]" or "" when the node has no inputs.
std::string graphFromLine(const Graph& g, const graphInputs& inputs, int i);

/// The dot class for a node status.
int graphStatusClass(std::string_view status);

graphCanvas newGraphCanvas(int w, int h);

/// Draws node i's box (frame, number, dot, title, optional from-line, lines).
void drawGraphBox(graphCanvas& c, const Graph& g, int i, const graphRect& r, bool selected,
                  std::string_view fromLine);

}  // namespace tui
