/*
 * Lays out and draws layered node graphs as text. graphLayers gives each node a layer by pushing
 * every edge's target at least one layer below its source. orderRows groups the nodes into one row
 * per filled layer and reorders each row with barycentre sweeps. layoutGraph turns those rows into
 * boxes centred on the widest row, leaving vertical room for one lane per entering edge. drawGraph
 * paints the boxes and then the edges between adjacent layers onto a graphCanvas, whose lines()
 * renders runs of cells through graphClassStyles. Everything is indexed by position in
 * Graph::Nodes, so a layout made before OrderNodes no longer matches the nodes after it.
 */
#include "internal/tui/graph.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/tui/theme.hpp"
#include "term/key.hpp"
#include "style/width.hpp"

namespace tui {

namespace {
// Declared ahead so graphClassStyles can build its default map; defined next to applyGraphTheme.
std::map<int, style::Style> classStylesFor(const Theme& t);
}  // namespace

std::map<int, style::Style>& graphClassStyles() {
  // Built on first use from the starting theme, whichever unit asks first;
  // every theme change replaces it through applyGraphTheme.
  static std::map<int, style::Style> styles = classStylesFor(*ThemeByName("qv-dark"));
  return styles;
}

// With duplicate IDs the later node wins, since each assignment overwrites the earlier index. The
// transparent comparator allows lookups by any string type comparable to std::string.
std::map<std::string, int, std::less<>> graphIndex(const Graph& g) {
  std::map<std::string, int, std::less<>> idx;
  for (int i = 0; i < static_cast<int>(g.Nodes.size()); ++i) idx[g.Nodes[i].ID] = i;
  return idx;
}

// For each node, the edges entering it in Edges order, each paired with its source's index, or -1
// when From names no node. Edges whose To names no node are dropped. Entries point into g.Edges,
// so g must outlive the result.
graphInputs graphInputsOf(const Graph& g) {
  auto idx = graphIndex(g);
  graphInputs in(g.Nodes.size());
  for (const auto& e : g.Edges) {
    if (auto it = idx.find(e.To); it != idx.end()) {
      auto f = idx.find(e.From);
      in[it->second].push_back({&e, f == idx.end() ? -1 : f->second});
    }
  }
  return in;
}

namespace {

// Edge ends resolved to node indexes; -1 where an end names no node.
struct resolvedEdge {
  int from;
  int to;
};

// Kept in Edges order, so entry k matches g.Edges[k]; drawGraph relies on this to find each edge's
// label.
std::vector<resolvedEdge> resolveEdges(const Graph& g) {
  auto idx = graphIndex(g);
  std::vector<resolvedEdge> out;
  out.reserve(g.Edges.size());
  for (const auto& e : g.Edges) {
    auto f = idx.find(e.From);
    auto t = idx.find(e.To);
    out.push_back({f == idx.end() ? -1 : f->second, t == idx.end() ? -1 : t->second});
  }
  return out;
}

// The rows of the layers that hold nodes, top to bottom, after the barycentre
// sweeps, each with its layer number. Empty layers (a cycle keeps pushing its
// nodes down, leaving gaps) would only be skipped by the sweeps, so leaving
// them out gives the same order while keeping the work bounded by the nodes.
struct layeredRows {
  std::vector<int> layers;
  std::vector<int> rowLayer;
  std::vector<std::vector<int>> rows;
};

// Rows come from the sorted distinct layer numbers; for example, layers {0,0,3} give rowLayer
// {0,3} and rows [[0,1],[2]]. Before the sweeps, each row holds its nodes in Nodes order.
layeredRows orderRows(const Graph& g) {
  layeredRows out;
  out.layers = graphLayers(g);
  const int n = static_cast<int>(g.Nodes.size());
  std::vector<int> distinct = out.layers;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  out.rowLayer = distinct;
  out.rows.resize(distinct.size());
  std::vector<int> rowOf(n);
  for (int i = 0; i < n; ++i) {
    int r = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), out.layers[i]) -
                             distinct.begin());
    rowOf[i] = r;
    out.rows[r].push_back(i);
  }
  // Edges with an unresolved end play no part in ordering; a repeated edge is counted twice, which
  // weights its barycentre.
  std::vector<std::vector<int>> parents(n), children(n);
  for (const auto& e : resolveEdges(g)) {
    if (e.from < 0 || e.to < 0) continue;
    parents[e.to].push_back(e.from);
    children[e.from].push_back(e.to);
  }
  std::vector<int> pos(n);
  // pos holds each node's current place inside its own row, so it must be refreshed after every
  // row sort.
  auto renumber = [&](const std::vector<int>& row) {
    for (int p = 0; p < static_cast<int>(row.size()); ++p) pos[row[p]] = p;
  };
  for (const auto& row : out.rows) renumber(row);

  // A node's key is the mean current position of its neighbours in whatever row they sit; parents
  // at positions 0 and 3 give 1.5. A node without neighbours keeps its own position as its key.
  // The stable sort keeps the current order on ties.
  auto sortRow = [&](std::vector<int>& row, const std::vector<std::vector<int>>& nbrs) {
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(row.size());
    for (int v : row) {
      double key = pos[v];
      if (!nbrs[v].empty()) {
        double sum = 0;
        for (int u : nbrs[v]) sum += pos[u];
        key = sum / static_cast<double>(nbrs[v].size());
      }
      keyed.emplace_back(key, v);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = keyed[k].second;
    renumber(row);
  };
  const int R = static_cast<int>(out.rows.size());
  // Four rounds, each a downward sweep by parents followed by an upward sweep by children. The
  // first row is never sorted downward and the last row never upward, since they have no parent or
  // child row.
  for (int iter = 0; iter < 4; ++iter) {
    for (int r = 1; r < R; ++r) sortRow(out.rows[r], parents);
    for (int r = R - 2; r >= 0; --r) sortRow(out.rows[r], children);
  }
  return out;
}

}  // namespace

// Longest-path layering by repeated relaxation: nodes without inputs stay at 0, and for A→B, B→C,
// A→C the layers come out as 0, 1, 2.
std::vector<int> graphLayers(const Graph& g) {
  const int n = static_cast<int>(g.Nodes.size());
  std::vector<int> layer(n, 0);
  auto edges = resolveEdges(g);
  // The number of walks is fixed, which bounds how far a cycle can push its
  // nodes. A walk that changes nothing means every later walk would change
  // nothing too, so stopping there gives the same layers sooner.
  for (int walk = 0; walk < n; ++walk) {
    bool changed = false;
    for (const auto& e : edges) {
      if (e.from < 0 || e.to < 0) continue;
      if (layer[e.to] < layer[e.from] + 1) {
        layer[e.to] = layer[e.from] + 1;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return layer;
}

// One entry per layer number from 0 to the last, with empty rows where a cycle skipped layers. A
// graph with no nodes gives a single empty row.
std::vector<std::vector<int>> graphRows(const Graph& g) {
  auto lr = orderRows(g);
  int last = lr.rowLayer.empty() ? 0 : lr.rowLayer.back();
  std::vector<std::vector<int>> rows(last + 1);
  for (std::size_t r = 0; r < lr.rows.size(); ++r) rows[lr.rowLayer[r]] = std::move(lr.rows[r]);
  return rows;
}

// Only the filled layers, in the same order that graphRows uses.
std::vector<std::vector<int>> graphFilledRows(const Graph& g) { return orderRows(g).rows; }

// Edges name nodes by ID, so they stay valid; indexes taken before this call, such as rects or a
// selection, refer to the old positions.
void Graph::OrderNodes() {
  auto lr = orderRows(*this);
  std::vector<GraphNode> ordered;
  ordered.reserve(Nodes.size());
  for (const auto& row : lr.rows) {
    for (int i : row) ordered.push_back(Nodes[i]);
  }
  Nodes = std::move(ordered);
}

// For example "◀ from [2] build · [?]". An index out of range, or a node with no inputs, gives "".
std::string graphFromLine(const Graph& /*g*/, const graphInputs& inputs, int i) {
  if (i < 0 || i >= static_cast<int>(inputs.size()) || inputs[i].empty()) return "";
  std::string out = "◀ from ";
  bool first = true;
  for (const auto& in : inputs[i]) {
    if (!first) out += " · ";
    first = false;
    // A source that names no node still shows that an input exists.
    out += in.from < 0 ? std::string("[?]") : fmt::format("[{}]", in.from + 1);
    if (!in.edge->Label.empty()) out += " " + in.edge->Label;
  }
  return out;
}

// Measured after Sanitize, so the width matches the text that drawGraphBox draws.
int graphTextWidth(std::string_view s) { return style::StringWidth(style::Sanitize(s)); }

int graphNodeContentWidth(const Graph& g, const graphInputs& inputs, int i) {
  const GraphNode& node = g.Nodes[i];
  // The number starts 2 cells in, the dot sits one cell after it and the title one cell after the
  // dot, which leaves w-L-7 for the title. The +7 therefore makes the title fit exactly: node 10
  // ("[10]", L=4) titled "api" needs 14. Other lines start 2 cells in and get w-4.
  int w = static_cast<int>(fmt::format("[{}]", i + 1).size()) + graphTextWidth(node.Title) + 7;
  std::string from = graphFromLine(g, inputs, i);
  if (!from.empty()) w = std::max(w, graphTextWidth(from) + 4);
  for (const auto& line : node.Lines) w = std::max(w, graphTextWidth(line) + 4);
  return w;
}

// Box widths are chosen per row, and each row is centred on the widest row. Vertical gaps grow
// with the number of edges entering the lower row.
graphLayout layoutGraph(const Graph& g, int width) {
  graphLayout out;
  const int n = static_cast<int>(g.Nodes.size());
  out.rects.resize(n);
  if (n == 0) return out;
  auto lr = orderRows(g);

  // Edges entering each layer; every node carrying the target ID counts.
  std::map<std::string_view, std::vector<int>> byID;
  for (int i = 0; i < n; ++i) byID[g.Nodes[i].ID].push_back(i);
  std::map<int, int> entering;
  for (const auto& e : g.Edges) {
    if (auto it = byID.find(e.To); it != byID.end()) {
      for (int i : it->second) ++entering[lr.layers[i]];
    }
  }
  auto inputs = graphInputsOf(g);

  const int R = static_cast<int>(lr.rows.size());
  std::vector<int> boxW(R), rowW(R);
  for (int r = 0; r < R; ++r) {
    const int cnt = static_cast<int>(lr.rows[r].size());  // never 0: only filled layers are rows
    int c = 0;
    for (int i : lr.rows[r]) c = std::max(c, graphNodeContentWidth(g, inputs, i));
    // Each box's share of the window once the 2-cell gaps are removed: at width 80 with 3 boxes,
    // (80-6+2)/3 = 25. The clamp to 20..72 means that at width 80 five boxes each still get 20,
    // making a row 108 wide, so out.w can exceed width.
    int s = (std::max(width, 24) - 2 * cnt + 2) / cnt;
    const int bw = std::clamp(std::min(c, s), 20, 72);
    boxW[r] = bw;
    rowW[r] = cnt * bw + 2 * (cnt - 1);
    out.w = std::max(out.w, rowW[r]);
  }
  int y = 0;
  for (int r = 0; r < R; ++r) {
    if (r > 0) {
      auto it = entering.find(lr.rowLayer[r]);
      // One lane row per entering edge, plus 2 for the vertical run and the arrow, and never fewer
      // than 3 rows. Four entering edges give a gap of 6.
      y += std::max((it == entering.end() ? 0 : it->second) + 2, 3);
    }
    int tallest = 0;
    const int x0 = (out.w - rowW[r]) / 2;
    for (int p = 0; p < static_cast<int>(lr.rows[r].size()); ++p) {
      int i = lr.rows[r][p];
      // Top border, title and bottom border make 3 rows, plus one for the from-line when the node
      // has inputs.
      int h = static_cast<int>(g.Nodes[i].Lines.size()) + 3 + (inputs[i].empty() ? 0 : 1);
      out.rects[i] = {x0 + p * (boxW[r] + 2), y, boxW[r], h};
      tallest = std::max(tallest, h);
    }
    y += tallest;
  }
  out.h = y;
  return out;
}

namespace {

// kClassPlain gets no entry, so lines() writes its cells unstyled.
std::map<int, style::Style> classStylesFor(const Theme& t) {
  std::map<int, style::Style> m;
  m[kClassMuted] = NewStyle().Foreground(t.Muted);
  m[kClassBorder] = NewStyle().Foreground(t.Border);
  m[kClassFocus] = NewStyle().Bold(true).Foreground(t.Focus);
  m[kClassTitle] = NewStyle().Bold(true).Foreground(t.Text);
  m[kClassOK] = NewStyle().Foreground(t.OK);
  m[kClassWarn] = NewStyle().Foreground(t.Warn);
  m[kClassError] = NewStyle().Foreground(t.Error);
  return m;
}

}  // namespace

// lines() looks the map up on every call, so the next render uses the new theme.
void applyGraphTheme(const Theme& t) { graphClassStyles() = classStylesFor(t); }

int graphStatusClass(std::string_view status) {
  if (status == "error" || status == "FAILED" || status == "FAILING") return kClassError;
  if (status == "warn" || status == "CANCELED" || status == "CANCELING" || status == "RESTARTING") {
    return kClassWarn;
  }
  return kClassOK;
}

// ---- canvas ----

graphCanvas newGraphCanvas(int w, int h) {
  // Negative sizes give an empty canvas, so later writes to it are all ignored.
  graphCanvas c;
  c.w = std::max(w, 0);
  c.h = std::max(h, 0);
  c.runes.assign(c.h, std::vector<char32_t>(c.w, U' '));
  c.classes.assign(c.h, std::vector<int>(c.w, 0));
  return c;
}

namespace {

// What a control character is drawn as: its control picture, so text from a
// node can never send a sequence to the terminal through the canvas.
char32_t visibleRune(char32_t cp) {
  // C0 controls map onto the control-picture block by offset (ESC 0x1b becomes U+241B), DEL onto
  // its own picture, and C1 controls onto U+FFFD.
  if (cp < 0x20) return 0x2400 + cp;
  if (cp == 0x7f) return 0x2421;
  if (cp >= 0x80 && cp < 0xa0) return 0xfffd;
  return cp;
}

}  // namespace

void graphCanvas::set(int x, int y, char32_t ch, int cls) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  auto& row = runes[y];
  auto& crow = classes[y];
  // Overwriting half of a wide character blanks its other half, so every row
  // keeps its width on screen.
  if (row[x] == kContinuation && x > 0) row[x - 1] = U' ';
  if (x + 1 < w && row[x + 1] == kContinuation) row[x + 1] = U' ';
  // Drawing code also calls set directly, so the mapping is applied here too; mapping a rune a
  // second time leaves it unchanged.
  ch = visibleRune(ch);
  const int cw = style::RuneWidth(ch);
  if (cw == 2) {
    // A wide character cannot fit in the last column, so that cell is left blank instead.
    if (x + 1 >= w) {
      row[x] = U' ';
      crow[x] = cls;
      return;
    }
    // The continuation about to be written lands on another wide character's head, so that
    // character's orphaned continuation is blanked.
    if (x + 2 < w && row[x + 2] == kContinuation) row[x + 2] = U' ';
    row[x] = ch;
    crow[x] = cls;
    row[x + 1] = kContinuation;
    crow[x + 1] = cls;
    return;
  }
  row[x] = ch;
  crow[x] = cls;
}

// Walks s rune by rune and advances x by each rune's width, so a wide character takes two cells.
// Clipping is left to set.
void graphCanvas::text(int x, int y, std::string_view s, int cls) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    i += style::DecodeRune(s.substr(i), cp);
    char32_t v = visibleRune(cp);
    int cw = style::RuneWidth(v);
    if (cw == 0) continue;  // combining marks have no cell of their own
    set(x, y, v, cls);
    x += cw;
  }
}

// Cells that fall outside this canvas stay blank and plain. The edge of a window can split a wide
// character, and lines() draws such halves blank.
graphCanvas graphCanvas::window(int x0, int y0, int ww, int wh) const {
  graphCanvas out = newGraphCanvas(ww, wh);
  for (int i = 0; i < out.h; ++i) {
    int sy = y0 + i;
    if (sy < 0 || sy >= h) continue;
    for (int j = 0; j < out.w; ++j) {
      int sx = x0 + j;
      if (sx < 0 || sx >= w) continue;
      out.runes[i][j] = runes[sy][sx];
      out.classes[i][j] = classes[sy][sx];
    }
  }
  return out;
}

// A negative n adds no rows and leaves h unchanged.
graphCanvas graphCanvas::pad(int n) const {
  graphCanvas out = *this;
  for (int i = 0; i < n; ++i) {
    out.runes.emplace_back(w, U' ');
    out.classes.emplace_back(w, 0);
  }
  out.h = h + std::max(n, 0);
  return out;
}

// Consecutive cells of one class are rendered as a single run, so each style is applied once per
// run rather than once per cell.
std::vector<std::string> graphCanvas::lines() const {
  std::vector<std::string> out;
  out.reserve(h);
  for (int y = 0; y < h; ++y) {
    const auto& row = runes[y];
    const auto& crow = classes[y];
    std::string line;
    int x = 0;
    while (x < w) {
      int cls = crow[x];
      std::string run;
      while (x < w && crow[x] == cls) {
        char32_t ch = row[x];
        if (ch == kContinuation) {
          // Only a continuation whose wide character was cut off by a window
          // reaches here; its half is drawn blank.
          run += ' ';
        } else if (style::RuneWidth(ch) == 2) {
          // A wide head whose continuation is still present prints once and skips that cell. A
          // head whose continuation was cut off is drawn as one blank, so the row keeps its width.
          if (x + 1 < w && row[x + 1] == kContinuation) {
            term::AppendUTF8(run, ch);
            ++x;
          } else {
            run += ' ';
          }
        } else {
          term::AppendUTF8(run, ch);
        }
        ++x;
      }
      const auto& styles = graphClassStyles();
      auto st = styles.find(cls);
      if (cls != 0 && st != styles.end()) {
        line += st->second.Render(run);
      } else {
        line += run;
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

// Layout: the border, then "[n] ● title" on the first inner row, then the optional from-line and
// the node's lines, each fitted to the inner width. The border takes the focus class when the node
// is selected.
void drawGraphBox(graphCanvas& c, const Graph& g, int i, const graphRect& r, bool selected,
                  std::string_view fromLine) {
  const int bc = selected ? kClassFocus : kClassBorder;
  const int x = r.x, y = r.y, w = r.w, h = r.h;
  c.set(x, y, U'┌', bc);
  c.set(x + w - 1, y, U'┐', bc);
  c.set(x, y + h - 1, U'└', bc);
  c.set(x + w - 1, y + h - 1, U'┘', bc);
  for (int k = x + 1; k <= x + w - 2; ++k) {
    c.set(k, y, U'─', bc);
    c.set(k, y + h - 1, U'─', bc);
  }
  for (int k = y + 1; k <= y + h - 2; ++k) {
    c.set(x, k, U'│', bc);
    c.set(x + w - 1, k, U'│', bc);
  }
  const GraphNode& node = g.Nodes[i];
  std::string num = fmt::format("[{}]", i + 1);
  const int L = static_cast<int>(num.size());
  c.text(x + 2, y + 1, num, kClassMuted);
  c.set(x + L + 3, y + 1, U'●', graphStatusClass(node.Status));
  c.text(x + L + 5, y + 1, fit(style::Sanitize(node.Title), w - L - 7), kClassTitle);
  int row = y + 2;
  if (!fromLine.empty()) {
    c.text(x + 2, row, fit(style::Sanitize(fromLine), w - 4), kClassMuted);
    ++row;
  }
  for (const auto& line : node.Lines) {
    c.text(x + 2, row, fit(style::Sanitize(line), w - 4), kClassPlain);
    ++row;
  }
}

// Boxes are drawn first and edges afterwards. Only edges from one layer to the next are drawn;
// edges that skip layers, stay in one layer or run back up a cycle appear only in the target's
// from-line.
graphCanvas drawGraph(const Graph& g, const std::vector<graphRect>& rects, int w, int h, int selected) {
  graphCanvas c = newGraphCanvas(w, h);
  const int n = std::min(g.Nodes.size(), rects.size());
  auto inputs = graphInputsOf(g);
  for (int i = 0; i < n; ++i) {
    drawGraphBox(c, g, i, rects[i], i == selected, graphFromLine(g, inputs, i));
  }

  auto layers = graphLayers(g);
  auto edges = resolveEdges(g);
  std::vector<int> nextSlot(g.Nodes.size(), 0);
  std::map<int, int> nextLane;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto [from, to] = edges[k];
    if (from < 0 || to < 0 || from >= n || to >= n) continue;
    if (layers[to] != layers[from] + 1) continue;
    const graphRect& s = rects[from];
    const graphRect& t = rects[to];
    // Entry points into one target are spread 4 columns apart around its centre: with 3 inputs,
    // slots 0, 1 and 2 land at -4, 0 and +4. The spread is then clamped inside the target's
    // borders.
    const int slot = nextSlot[to]++;
    // Every drawn edge into a layer gets its own row below its source box, so horizontal runs into
    // one layer never share a row.
    const int lane = nextLane[layers[to]]++;
    const int total = static_cast<int>(inputs[to].size());
    const int sx = s.x + s.w / 2;
    int tx = t.x + t.w / 2 + 4 * (slot - (total - 1) / 2);
    tx = std::max(tx, t.x + 1);
    tx = std::min(tx, t.x + t.w - 2);
    const int laneY = s.y + s.h + lane;
    for (int yy = s.y + s.h; yy < laneY; ++yy) c.set(sx, yy, U'│', kClassMuted);
    if (sx == tx) {
      c.set(sx, laneY, U'│', kClassMuted);
    } else if (sx < tx) {
      c.set(sx, laneY, U'└', kClassMuted);
      for (int xx = sx + 1; xx < tx; ++xx) c.set(xx, laneY, U'─', kClassMuted);
      c.set(tx, laneY, U'┐', kClassMuted);
    } else {
      c.set(sx, laneY, U'┘', kClassMuted);
      for (int xx = tx + 1; xx < sx; ++xx) c.set(xx, laneY, U'─', kClassMuted);
      c.set(tx, laneY, U'┌', kClassMuted);
    }
    // The vertical run stops two rows above the target, leaving the row just above the box for the
    // arrowhead.
    for (int yy = laneY + 1; yy <= t.y - 2; ++yy) c.set(tx, yy, U'│', kClassMuted);
    if (laneY < t.y - 1) c.set(tx, t.y - 1, U'▼', kClassMuted);
    if (!g.Edges[k].Label.empty()) {
      const std::string label = style::Sanitize(g.Edges[k].Label);
      // Centred by display width, so a wide label sits as centred as an ASCII one.
      int lx = sx == tx ? sx + 2 : (sx + tx) / 2 - style::StringWidth(label) / 2;
      c.text(lx, laneY, label, kClassMuted);
    }
  }
  return c;
}

// The budget n reserves one column for "…"; when max is 1 there is no ellipsis and the single
// column holds text. For example, "abcdef" with max 4 gives "abc…".
std::string fit(std::string_view s, int max) {
  if (max < 1) return "";
  if (style::StringWidth(s) <= max) return std::string(s);
  const int n = max == 1 ? 1 : max - 1;
  std::string out;
  int used = 0;
  bool cut = false;
  auto cutHere = [&] {
    cut = true;
    if (max > 1) out += "…";
  };
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\x1b') {
      std::size_t len = style::EscapeLength(s.substr(i));
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    char32_t cp;
    std::size_t len = style::DecodeRune(s.substr(i), cp);
    if (!cut) {
      int cw = style::RuneWidth(cp);
      // A wide rune that would overrun the budget ends the text early: with 2 of 3 columns used,
      // it gives a 3-column result under max 4.
      if (used + cw > n) {
        cutHere();
      } else {
        out.append(s.substr(i, len));
        used += cw;
        // The cut is made as soon as the budget is full, so any later rune is dropped. Only an
        // escape sequence is still copied after the cut.
        if (used == n && cw > 0) cutHere();
      }
    }
    i += len;
  }
  return out;
}

// Offsets are shown as a percentage of the largest possible offset: contentW 200, viewW 80 and
// offX 60 give "↔ 50%". An axis is shown only when its content is larger than the view, which
// keeps the divisor positive.
std::string panPosition(int offX, int offY, int viewW, int viewH, int contentW, int contentH) {
  std::string out;
  if (contentW > viewW) out = fmt::format("↔ {}%", offX * 100 / (contentW - viewW));
  if (contentH > viewH) {
    if (!out.empty()) out += ' ';
    out += fmt::format("↕ {}%", offY * 100 / (contentH - viewH));
  }
  return out;
}

}  // namespace tui
