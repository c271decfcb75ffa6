/*
 * Lays out and draws flow diagrams, in which the filled layers of the layered ordering become
 * columns from left to right. Boxes are stacked and vertically centred in each column, and edges
 * run as right-angled lines from a box's right side to a later column. Edge cells are first
 * collected as direction bitmasks and turned into box-drawing characters only once every edge is
 * marked, so lines that cross or merge become junctions. flowNeighbour moves the selection between
 * boxes, and the panel functions arrange detail lines into fixed-width columns framed under a
 * title.
 */
#include "internal/tui/graph_flow.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "internal/tui/graph_internal.hpp"
#include "internal/tui/styles.hpp"
#include "rt/strconv.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace tui {

// Indexed by a mask of kUp=1, kDown=2, kLeft=4 and kRight=8: 5 (up and left) is ┘, 10 (down and
// right) is ┌, 15 is ┼.
const std::array<char32_t, 16> flowJunctions = {
    U' ',  // 0: never marked
    U'│', U'│', U'│', U'─', U'┘', U'┐', U'┤', U'─', U'└', U'┌', U'├', U'─', U'┴', U'┬', U'┼',
};

namespace {

constexpr int kUp = 1, kDown = 2, kLeft = 4, kRight = 8;
constexpr int kColumnGap = 10;
constexpr int kPanelColumn = 50;  // a panel column's width on screen
constexpr int kPanelText = 48;    // the text inside one

// Columns of the diagram: the filled layers, left to right.
std::vector<std::vector<int>> flowColumns(const Graph& g) { return graphFilledRows(g); }

// One panel column: its lines cut to the text width, drawn 50 cells wide.
std::string panelColumn(const std::vector<std::string>& lines) {
  std::vector<std::string> cut;
  cut.reserve(lines.size());
  for (const auto& l : lines) cut.push_back(fit(l, kPanelText));
  return style::Style().Width(kPanelColumn).Render(style::JoinLines(cut));
}

}  // namespace

// The same measure as graphNodeContentWidth without a from-line, since flow boxes draw none,
// clamped to 20..48.
int flowBoxWidth(const Graph& g, int i) {
  const GraphNode& node = g.Nodes[i];
  int w = static_cast<int>(fmt::format("[{}]", i + 1).size()) + graphTextWidth(node.Title) + 7;
  for (const auto& line : node.Lines) w = std::max(w, graphTextWidth(line) + 4);
  return std::clamp(w, 20, 48);
}

// Each column is as wide as its widest box and as tall as its boxes plus one blank row between
// each pair of boxes. It is centred vertically in the tallest column: boxes of height 4 and 5 give
// 10, which starts at row 5 when the tallest column is 20.
graphLayout layoutFlow(const Graph& g) {
  graphLayout out;
  out.rects.resize(g.Nodes.size());
  if (g.Nodes.empty()) return out;
  auto cols = flowColumns(g);
  std::vector<int> colW(cols.size()), colH(cols.size());
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (int i : cols[c]) {
      colW[c] = std::max(colW[c], flowBoxWidth(g, i));
      colH[c] += static_cast<int>(g.Nodes[i].Lines.size()) + 3;
    }
    colH[c] += static_cast<int>(cols[c].size()) - 1;
    out.h = std::max(out.h, colH[c]);
  }
  int x = 0;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (c > 0) x += colW[c - 1] + kColumnGap;
    int y = (out.h - colH[c]) / 2;
    for (int i : cols[c]) {
      int h = static_cast<int>(g.Nodes[i].Lines.size()) + 3;
      out.rects[i] = {x, y, colW[c], h};
      y += h + 1;
    }
  }
  out.w = x + colW.back();
  return out;
}

// An edge leaves at the cell right of its source's middle row and turns at mx, midway across the
// gap. It then reaches the target's middle row and ends in an arrow just left of the target box.
// With the source's right edge at 30 and d.x at 40, mx is 34 and the arrow sits at 39.
graphCanvas drawFlow(const Graph& g, const std::vector<graphRect>& rects, int w, int h, int selected) {
  graphCanvas c = newGraphCanvas(w, h);
  const int n = static_cast<int>(std::min(g.Nodes.size(), rects.size()));
  for (int i = 0; i < n; ++i) drawGraphBox(c, g, i, rects[i], i == selected, "");

  auto idx = graphIndex(g);
  std::map<std::pair<int, int>, int> marks;  // (row, column) → direction mask
  std::vector<std::pair<int, int>> arrows;   // (column, row)
  auto mark = [&](int x, int y, int m) { marks[{y, x}] |= m; };
  for (const auto& e : g.Edges) {
    auto f = idx.find(e.From);
    auto t = idx.find(e.To);
    if (f == idx.end() || t == idx.end() || f->second >= n || t->second >= n) continue;
    const graphRect& s = rects[f->second];
    const graphRect& d = rects[t->second];
    const int sx = s.x + s.w;
    const int sy = s.y + s.h / 2;
    const int ty = d.y + d.h / 2;
    if (d.x <= sx) continue;  // backwards or overlapping: a cycle, not drawn
    const int mx = sx + (d.x - sx - 1) / 2;
    for (int x = sx; x < mx; ++x) mark(x, sy, kLeft | kRight);
    // When source and target rows match, the turning cell is a straight horizontal run.
    int corner = kLeft | kRight;
    if (sy < ty) {
      mark(mx, sy, kDown | kLeft);
      for (int y = sy + 1; y < ty; ++y) mark(mx, y, kUp | kDown);
      corner = kUp | kRight;
    } else if (sy > ty) {
      mark(mx, sy, kUp | kLeft);
      for (int y = ty + 1; y < sy; ++y) mark(mx, y, kUp | kDown);
      corner = kDown | kRight;
    }
    mark(mx, ty, corner);
    for (int x = mx + 1; x <= d.x - 2; ++x) mark(x, ty, kLeft | kRight);
    arrows.emplace_back(d.x - 1, ty);
  }
  for (const auto& [cell, m] : marks) c.set(cell.second, cell.first, flowJunctions[m & 15], kClassMuted);
  // Arrows are set after the lines, so an arrowhead replaces any junction in its cell.
  for (const auto& [x, y] : arrows) c.set(x, y, U'▶', kClassMuted);
  return c;
}

// Up and down stay within boxes that share the selected box's x and pick the nearest centre. Left
// and right consider only boxes wholly to that side, scoring horizontal centre distance plus four
// times the vertical distance so that boxes at the same height win. Ties go to the lower index,
// and with no candidate the selection stays put.
int flowNeighbour(const std::vector<graphRect>& rects, int /*w*/, int /*h*/, int selected,
                  std::string_view key) {
  if (selected < 0 || selected >= static_cast<int>(rects.size())) return selected;
  enum { none, up, down, left, right } dir = none;
  if (key == "k" || key == "up") dir = up;
  if (key == "j" || key == "down") dir = down;
  if (key == "h" || key == "left") dir = left;
  if (key == "l" || key == "right") dir = right;
  if (dir == none) return selected;
  const graphRect& s = rects[selected];
  const int cy = s.y + s.h / 2;
  int best = selected;
  long bestScore = 0;
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    if (i == selected) continue;
    const graphRect& r = rects[i];
    const int ci = r.y + r.h / 2;
    long score;
    switch (dir) {
      case up:
        if (r.x != s.x || ci >= cy) continue;
        score = cy - ci;
        break;
      case down:
        if (r.x != s.x || ci <= cy) continue;
        score = ci - cy;
        break;
      case left:
        if (r.x + r.w > s.x) continue;
        score = (s.x + s.w / 2) - (r.x + r.w / 2) + 4L * std::abs(ci - cy);
        break;
      case right:
        if (r.x < s.x + s.w) continue;
        score = (r.x + r.w / 2) - (s.x + s.w / 2) + 4L * std::abs(ci - cy);
        break;
      default:
        continue;
    }
    if (best == selected || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

std::string flowPanelFrame(std::string_view title, std::string_view body, int width) {
  std::string text = titleStyle.Render(fit(title, width - 2));
  text += '\n';
  text += body;
  return flowPanelStyle.Width(width).Render(text);
}

// Blank lines split the text into blocks. A block moves to a new column when it would push the
// current one past H lines and another column still fits in the width. Once no column is left,
// blocks pile onto the last one, which is then cut to H lines ending in "…".
std::string flowPanel(std::string_view title, const std::vector<std::string>& lines, int width,
                      int maxHeight) {
  std::vector<std::vector<std::string>> blocks;
  bool open = false;
  for (const auto& l : lines) {
    if (rt::TrimSpace(l).empty()) {
      open = false;
      continue;
    }
    if (!open) blocks.emplace_back();
    open = true;
    blocks.back().push_back(l);
  }
  const int allowed = std::max((width - 4) / kPanelColumn, 1);
  const int H = std::max(maxHeight - 4, 3);
  std::vector<std::vector<std::string>> cols(1);
  for (const auto& b : blocks) {
    auto& cur = cols.back();
    const int len = static_cast<int>(cur.size());
    if (len > 0 && len + 1 + static_cast<int>(b.size()) > H &&
        static_cast<int>(cols.size()) < allowed) {
      cols.push_back(b);
      continue;
    }
    if (len > 0) cur.emplace_back();
    cur.insert(cur.end(), b.begin(), b.end());
  }
  std::vector<std::string> rendered;
  for (auto& col : cols) {
    if (static_cast<int>(col.size()) > H) {
      col.resize(H);
      col[H - 1] = "…";
    }
    rendered.push_back(panelColumn(col));
  }
  return flowPanelFrame(title, style::JoinHorizontal(style::Position::Top, rendered), width);
}

// Each source column is split into chunks of height lines, and chunks beyond the columns that fit
// are counted as hidden. The last shown line then becomes "… N more", with N = hidden + 1, because
// that replaced line is hidden too.
std::string flowColumnsPanel(std::string_view title, const std::vector<std::vector<std::string>>& columns,
                             const std::vector<std::string>& side, int width, int height) {
  height = std::max(height, 3);
  std::string sideBlock;
  int reserved = 0;
  if (!side.empty()) {
    std::vector<std::string> first(side.begin(),
                                   side.begin() + std::min<std::size_t>(side.size(), height));
    sideBlock = style::JoinLines(first);
    reserved = style::Width(sideBlock) + 2;
    // A side block that cannot sit beside even one column would wrap into
    // the text lines of a narrow panel: leave it out there.
    if (1 + kPanelColumn + style::Width(sideBlock) > width - 1) {
      sideBlock.clear();
      reserved = 0;
    }
  }
  const int allowed = std::max((width - reserved - 1) / kPanelColumn, 1);
  std::vector<std::vector<std::string>> shown;
  int hidden = 0;
  for (const auto& col : columns) {
    for (std::size_t at = 0; at < col.size(); at += height) {
      std::size_t end = std::min(col.size(), at + height);
      if (static_cast<int>(shown.size()) < allowed) {
        shown.emplace_back(col.begin() + at, col.begin() + end);
      } else {
        hidden += static_cast<int>(end - at);
      }
    }
  }
  if (hidden > 0 && !shown.empty() && !shown.back().empty()) {
    shown.back().back() = fmt::format("… {} more", hidden + 1);
  }
  std::vector<std::string> blocks;
  for (const auto& col : shown) blocks.push_back(panelColumn(col));
  std::string body = style::JoinHorizontal(style::Position::Top, blocks);
  if (!sideBlock.empty()) {
    // The gap pushes the side block against the panel's right edge.
    const int used = 1 + kPanelColumn * static_cast<int>(shown.size());
    const int gap = width - used - style::Width(sideBlock) - 1;
    if (gap > 0) {
      body = style::JoinHorizontal(style::Position::Top, {body, std::string(gap, ' '), sideBlock});
    } else {
      body = style::JoinHorizontal(style::Position::Top, {body, sideBlock});
    }
  }
  // Adds newlines until the body has height lines, so the frame keeps a fixed height whatever the
  // content.
  const int breaks = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
  if (height - breaks - 1 > 0) body.append(height - breaks - 1, '\n');
  return flowPanelFrame(title, body, width);
}

// Calls DetailColumns for the first node on each call and returns its longest column or side list,
// capped at maxHeight. It returns 0 when there is no callback or no node.
int flowColumnsHeight(const Graph& g, int maxHeight) {
  if (!g.DetailColumns || g.Nodes.empty()) return 0;
  auto [columns, side] = g.DetailColumns(g.Nodes.front().ID);
  std::size_t longest = side.size();
  for (const auto& col : columns) longest = std::max(longest, col.size());
  return std::min(static_cast<int>(longest), maxHeight);
}

}  // namespace tui
