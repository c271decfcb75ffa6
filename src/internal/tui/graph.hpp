#pragma once
// Node graphs: the records the views build, the top-to-bottom layered layout
// (layers, ordering inside layers, box sizes and places) and drawing onto a
// character canvas whose cells carry a style class.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/style.hpp"

namespace tui {

struct Theme;

/// One node of a graph. Its number (shown as "[n]") is its position in
/// `Graph::Nodes` counted from 1.
struct GraphNode {
  std::string ID;
  std::string Title;
  /// "error", "FAILED", "FAILING" draw a red dot; "warn", "CANCELED",
  /// "CANCELING", "RESTARTING" a warning dot; anything else a healthy one.
  std::string Status;
  /// Plain text lines drawn under the title.
  std::vector<std::string> Lines;
};

/// A directed edge between two node IDs. `Label` is drawn on the edge of a
/// layered graph and listed in the target's from-line.
struct GraphEdge {
  std::string From;
  std::string To;
  std::string Label;
};

struct Graph {
  std::string Title;
  std::vector<GraphNode> Nodes;
  std::vector<GraphEdge> Edges;
  /// Lines about a node (may hold colour escapes); called on every render.
  std::function<std::vector<std::string>(const std::string& id)> Detail;
  /// Run once in the background when the graph opens.
  std::function<void()> OnOpen;
  /// Run when the user closes the graph.
  std::function<void()> OnClose;
  /// True: a left-to-right flow diagram; false: a layered graph.
  bool Flow = false;
  /// Flow diagrams only: columns of lines and side lines about a node; takes
  /// precedence over Detail.
  std::function<std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>>(
      const std::string& id)>
      DetailColumns;

  /// Rewrites Nodes into row order (layer by layer, left to right) so that
  /// node numbers follow the drawing. Edges are untouched.
  void OrderNodes();
};

/// A box on the canvas: top-left cell and size, borders included.
struct graphRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const graphRect&, const graphRect&) = default;
};

struct graphLayout {
  std::vector<graphRect> rects;  // one per node, in Nodes order
  int w = 0;
  int h = 0;
};

/// The layout of a layered graph for a window `width` columns wide. Layers
/// that a cycle leaves empty take no room.
graphLayout layoutGraph(const Graph& g, int width);
/// Style classes of canvas cells.
enum : int {
  kClassPlain = 0,
  kClassMuted = 1,
  kClassBorder = 2,
  kClassFocus = 3,
  kClassTitle = 4,
  kClassOK = 5,
  kClassWarn = 6,
  kClassError = 7,
};

/// The look of each class (class 0 has none: plain text), from qv-dark until
/// a theme is applied. A function, not a plain global, so that it is ready
/// whenever another unit's start-up code first asks for it.
std::map<int, style::Style>& graphClassStyles();
/// Rebuilds graphClassStyles from a theme.
void applyGraphTheme(const Theme& t);

/// A grid of cells, each a character and a style class. A wide character
/// takes two cells: the character, then a continuation cell. Writes outside
/// the grid are ignored.
struct graphCanvas {
  int w = 0;
  int h = 0;
  std::vector<std::vector<char32_t>> runes;
  std::vector<std::vector<int>> classes;

  /// Marks the second cell of a wide character.
  static constexpr char32_t kContinuation = 0x110000;

  void set(int x, int y, char32_t ch, int cls);
  /// Writes the characters of s from (x, y) rightwards, each through set.
  /// Only plain text belongs here: control characters (escape sequences
  /// included) are written as visible control pictures, never raw.
  void text(int x, int y, std::string_view s, int cls);
  graphCanvas window(int x0, int y0, int ww, int wh) const;
  graphCanvas pad(int n) const;
  void overlay(int x, int y, std::string_view s, int cls) { text(x, y, s, cls); }
  /// Each row as text, runs of one class rendered through its style, blanks
  /// at the end removed.
  std::vector<std::string> lines() const;
};

/// Draws the boxes and edges of a laid-out graph; `selected` frames one node
/// in the focus class (any index outside the node list frames none).
graphCanvas drawGraph(const Graph& g, const std::vector<graphRect>& rects, int w, int h, int selected);

/// Cuts s (which may hold colour escape sequences) to `max` display columns,
/// ending it in "…" when something was cut. Escape sequences are kept, also
/// those after the cut, so a final reset survives.
std::string fit(std::string_view s, int max);

/// "↔ 50% ↕ 0%": how far a panned window has moved; empty when all fits.
std::string panPosition(int offX, int offY, int viewW, int viewH, int contentW, int contentH);

}  // namespace tui
