// The graph of a row, full-panel: a layered graph (a window on the canvas
// beside a panel about the selected node) or a flow diagram (a panel above a
// window on the canvas). The window pans by keys and the wheel and follows
// the selection; nodes are selected by keys or by resting the pointer on
// them; a live refresh replaces the graph and keeps the selected node.
//
// Drawing stores the layout and where the canvas landed on the screen, so
// the pointer's hit test always works on what the screen shows.

#include <algorithm>

#include "internal/shell/app.hpp"
#include "internal/tui/graph_flow.hpp"
#include "internal/tui/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace shell {

namespace {

int lineBreaks(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// The lines joined, each cut and padded to `w` cells, with `left` blanks in
// front.
std::string block(const std::vector<std::string>& lines, int w, int left = 0) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    std::string l = std::string(static_cast<std::size_t>(left), ' ') + lines[i];
    l = style::Truncate(l, w);
    const int lw = style::StringWidth(l);
    if (lw < w) l.append(static_cast<std::size_t>(w - lw), ' ');
    out += l;
  }
  return out;
}

constexpr int kPanStep = 6;

}  // namespace

// The visible part of the canvas: all of it when it fits, else a window at
// the pan offsets (moved to the selected box while following, then held in
// range) with a hint row below it.
static std::vector<std::string> panned(App& a, const tui::graphCanvas& canvas, int ww, int wh) {
  const int cw = a.graphLayout.w, ch = a.graphLayout.h;
  if (cw <= ww && ch <= wh) {
    a.graphOffX = a.graphOffY = 0;
    return canvas.lines();
  }
  int offX = a.graphOffX, offY = a.graphOffY;
  if (a.graphFollow && a.graphSel >= 0 && a.graphSel < static_cast<int>(a.graphLayout.rects.size())) {
    const tui::graphRect& r = a.graphLayout.rects[static_cast<std::size_t>(a.graphSel)];
    offX = std::min(offX, r.x);
    if (offX + ww < r.x + r.w) offX = r.x + r.w - ww;
    offY = std::min(offY, r.y);
    if (offY + wh < r.y + r.h) offY = r.y + r.h - wh;
  }
  offX = std::max(0, std::min(offX, cw - ww));
  offY = std::max(0, std::min(offY, ch - wh));
  a.graphOffX = offX;
  a.graphOffY = offY;
  tui::graphCanvas vis = canvas.window(offX, offY, ww, wh).pad(1);
  vis.overlay(1, wh, " HJKL pan · 0 recentre · " + tui::panPosition(offX, offY, ww, wh, cw, ch) + " ", tui::kClassMuted);
  return vis.lines();
}

std::string App::graphView() {
  if (!graph || graph->Nodes.empty()) return tui::bodyStyle.Render("(no graph)");
  if (graph->Flow) return flowView();
  const int W = innerWidth(), H = innerHeight();
  const int side = std::min(W / 2, 42);
  const int ww = W - side - 1;
  const int wh = std::max(H - 3, 4);
  graphSel = std::clamp(graphSel, 0, static_cast<int>(graph->Nodes.size()) - 1);
  graphOriginX = 1;
  graphOriginY = lineBreaks(headerView()) + 2;

  const tui::GraphNode& node = graph->Nodes[static_cast<std::size_t>(graphSel)];
  std::vector<std::string> info{tui::titleStyle.Render(tui::fit(node.Title, side - 6)), ""};
  if (graph->Detail) {
    for (const auto& l : graph->Detail(node.ID)) info.push_back(tui::fit(l, side - 6));
  }
  graphFrameCache& c = graphCache;
  if (c.graph == graph && c.W == W && c.H == H && c.sel == graphSel && c.offX == graphOffX && c.offY == graphOffY &&
      c.follow == graphFollow && c.info == info) {
    graphOffX = c.offXAfter;
    graphOffY = c.offYAfter;
    return c.out;
  }
  c = graphFrameCache{.graph = graph, .W = W, .H = H, .sel = graphSel, .offX = graphOffX, .offY = graphOffY,
                      .follow = graphFollow, .info = info};
  graphLayout = tui::layoutGraph(*graph, ww);
  const tui::graphCanvas canvas = tui::drawGraph(*graph, graphLayout.rects, graphLayout.w, graphLayout.h, graphSel);
  const std::string canvasBlock = block(panned(*this, canvas, ww, wh), ww);
  std::string infoText;
  for (std::size_t i = 0; i < info.size(); ++i) infoText += (i ? "\n" : "") + info[i];
  const std::string panelBlock = tui::dialogStyle.Width(side - 2).Render(infoText);
  c.offXAfter = graphOffX;
  c.offYAfter = graphOffY;
  c.out = style::JoinVertical(style::Position::Left,
                              {style::JoinHorizontal(style::Position::Top, {canvasBlock, " ", panelBlock}), "",
                               tui::mutedStyle.Render("mouse or ←/→ select node · esc back")});
  return c.out;
}

std::string App::flowView() {
  const int W = innerWidth(), H = innerHeight();
  graphSel = std::clamp(graphSel, 0, static_cast<int>(graph->Nodes.size()) - 1);
  const tui::GraphNode& node = graph->Nodes[static_cast<std::size_t>(graphSel)];
  std::string top;
  if (graph->DetailColumns) {
    const int ph = tui::flowColumnsHeight(*graph, std::max(H * 45 / 100 - 2, 3));
    auto [columns, sideLines] = graph->DetailColumns(node.ID);
    top = tui::flowColumnsPanel(node.Title, columns, sideLines, W, ph);
  } else {
    top = tui::flowPanel(node.Title, graph->Detail ? graph->Detail(node.ID) : std::vector<std::string>{}, W,
                         H * 45 / 100);
  }
  graphLayout = tui::layoutFlow(*graph);
  graphOriginX = 1;
  graphOriginY = lineBreaks(top) + lineBreaks(headerView()) + 3;
  const tui::graphCanvas canvas = tui::drawFlow(*graph, graphLayout.rects, graphLayout.w, graphLayout.h, graphSel);
  const int wh = std::max(H - lineBreaks(top) - 4, 4);
  const std::vector<std::string> lines = panned(*this, canvas, W, wh);
  // A diagram narrower than the panel is centred.
  const int left = graphLayout.w < W ? (W - graphLayout.w) / 2 : 0;
  graphOriginX += left;
  return style::JoinVertical(style::Position::Left,
                             {top, block(lines, W, left),
                              tui::mutedStyle.Render("arrows or mouse select a node · esc back")});
}

bool App::updateGraph(const tea::KeyMsg& key) {
  const std::string name = key.String();
  if (name == "esc" || name == "q") {
    closeGraph();
    return true;
  }
  if (!graph) return false;
  const int n = static_cast<int>(graph->Nodes.size());
  const bool back = name == "h" || name == "k" || name == "up" || name == "left";
  const bool fwd = name == "j" || name == "l" || name == "down" || name == "right";
  if (back || fwd || name == "tab" || name == "shift+tab") {
    if (n == 0) return true;
    if (graph->Flow && (back || fwd)) {
      // Neighbours by direction, on the boxes the screen shows.
      if (static_cast<int>(graphLayout.rects.size()) == n) {
        graphSel = tui::flowNeighbour(graphLayout.rects, graphLayout.w, graphLayout.h, graphSel, name);
      }
    } else if (back || name == "shift+tab") {
      graphSel = std::max(0, graphSel - 1);
    } else {
      graphSel = std::min(n - 1, graphSel + 1);
    }
    graphFollow = true;
    return true;
  }
  if (name == "H" || name == "L" || name == "K" || name == "J") {
    if (name == "H") graphOffX -= kPanStep;
    if (name == "L") graphOffX += kPanStep;
    if (name == "K") graphOffY -= kPanStep;
    if (name == "J") graphOffY += kPanStep;
    graphFollow = false;
    return true;
  }
  if (name == "0") {
    graphFollow = true;
    return true;
  }
  return false;
}

void App::closeGraph() {
  if (graph && graph->OnClose) graph->OnClose();
  graph.reset();
  graphRow.clear();
  focus = focusNormal;
}

void App::refreshGraph() {
  if (focus != focusGraph || !graph || graphRow.empty() || !validView(active) || !resources[active].RowGraph) return;
  auto got = resources[active].RowGraph(graphRow);
  if (!got || !*got || (*got)->Nodes.empty()) return;
  std::string id;
  const bool had = graphSel >= 0 && graphSel < static_cast<int>(graph->Nodes.size());
  if (had) id = graph->Nodes[static_cast<std::size_t>(graphSel)].ID;
  graph = *got;
  graphSel = 0;
  if (had) {
    for (int i = 0; i < static_cast<int>(graph->Nodes.size()); ++i) {
      if (graph->Nodes[static_cast<std::size_t>(i)].ID == id) {
        graphSel = i;
        break;
      }
    }
  }
}

int App::graphHit(int x, int y) const {
  const int px = x + graphOffX - graphOriginX;
  const int py = y + graphOffY - graphOriginY;
  for (int i = 0; i < static_cast<int>(graphLayout.rects.size()); ++i) {
    const auto& b = graphLayout.rects[static_cast<std::size_t>(i)];
    if (b.x <= px && px < b.x + b.w && b.y <= py && py < b.y + b.h) return i;
  }
  return -1;
}

}  // namespace shell
