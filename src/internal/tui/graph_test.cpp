/*
 * Checks the top-down graph view: layer assignment, barycentre ordering of rows, box rectangles
 * and canvas size from layoutGraph, and the boxes, edge lanes, labels and arrows that drawGraph
 * writes. The canvas calls are checked too: window, pad, overlay, set, wide characters and the
 * styled runs of lines(). It also covers fit, panPosition and how class styles follow the theme.
 * The PlainCanvas fixture empties the global style map for each test so that lines compare as
 * plain text; tests outside it that change the map put it back themselves.
 */
#include "internal/tui/graph.hpp"

#include "internal/tui/graph_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/tui/styles.hpp"
#include "internal/tui/theme.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

using ::testing::ElementsAre;

// Repeats a string n times; box-drawing glyphs are several bytes long, so std::string(n, c) cannot
// build runs of them.
std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Draws with no class styles, so a canvas reads as plain text.
class PlainCanvas : public ::testing::Test {
 protected:
  // The style map is process-wide; keeping the old one and restoring it in TearDown stops one
  // test's empty map from leaking into the tests that check styled output.
  void SetUp() override { saved_ = std::exchange(graphClassStyles(), {}); }
  void TearDown() override { graphClassStyles() = saved_; }

  static std::vector<std::string> draw(const Graph& g, int width, int selected = -1) {
    auto l = layoutGraph(g, width);
    return drawGraph(g, l.rects, l.w, l.h, selected).lines();
  }

 private:
  std::map<int, style::Style> saved_;
};

// Small fixtures: a three-node chain, one node fanning out to three, a diamond that merges again,
// and a two-node cycle.
Graph chain() { return {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}, .Edges = {{"a", "b"}, {"b", "c"}}}; }
Graph fanOut() {
  return {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}},
          .Edges = {{"a", "b"}, {"a", "c"}, {"a", "d"}}};
}
Graph diamond() {
  return {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}},
          .Edges = {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}};
}
Graph twoCycle() { return {.Nodes = {{"a", "A"}, {"b", "B"}}, .Edges = {{"a", "b"}, {"b", "a"}}}; }

// width is the window width given to layoutGraph; layers is what graphLayers should return for the
// same graph.
struct LayoutCase {
  const char* name;
  Graph g;
  int width;
  std::vector<int> layers;
  std::vector<graphRect> rects;
  int w, h;
};

TEST(GraphLayout, FixtureGraphs) {
  // The band between two layers is the number of edges entering the lower layer plus 2. The
  // chain's single edges give 3 rows, so b starts at 3 + 3 = 6 and c at 6 + 4 + 3 = 13. The
  // diamond's two-edge bands give 4, so d is at 7 + 4 + 4 = 15. Boxes with inputs are 4 rows tall
  // for their from-line. Narrower rows are centred: the diamond's A is at (42 − 20) / 2 = 11.
  std::vector<LayoutCase> cases = {
      {"chain", chain(), 80, {0, 1, 2}, {{0, 0, 20, 3}, {0, 6, 20, 4}, {0, 13, 20, 4}}, 20, 17},
      // Three edges enter layer 1, so its band is 5 rows.
      {"fan-out", fanOut(), 80, {0, 1, 1, 1},
       {{22, 0, 20, 3}, {0, 8, 20, 4}, {22, 8, 20, 4}, {44, 8, 20, 4}}, 64, 12},
      {"diamond", diamond(), 80, {0, 1, 1, 2},
       {{11, 0, 20, 3}, {0, 7, 20, 4}, {22, 7, 20, 4}, {11, 15, 20, 4}}, 42, 19},
      // A cycle pushes both nodes down to layers 4 and 3; the empty layers
      // above take no room.
      {"cycle", twoCycle(), 80, {4, 3}, {{0, 7, 20, 4}, {0, 0, 20, 4}}, 20, 11},
      // s = (60 - 6 + 2) / 3 = 18, but boxes never go below 20: the row is
      // wider than the window.
      {"wider than window", {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}}, 60, {0, 0, 0},
       {{0, 0, 20, 3}, {22, 0, 20, 3}, {44, 0, 20, 3}}, 64, 3},
      // Narrow windows count as 24 columns.
      {"narrow window", {.Nodes = {{"a", "A"}, {"b", "B"}}}, 5, {0, 0},
       {{0, 0, 20, 3}, {22, 0, 20, 3}}, 42, 3},
      {"long title", {.Nodes = {{"a", std::string(90, 'x')}}}, 200, {0}, {{0, 0, 72, 3}}, 72, 3},
      {"long title, narrow window", {.Nodes = {{"a", std::string(90, 'x')}}}, 50, {0}, {{0, 0, 50, 3}}, 50, 3},
      // The only input names no node: it still adds the from-line row, but the
      // node stays on layer 0.
      {"dangling input", {.Nodes = {{"a", "A"}}, .Edges = {{"ghost", "a"}}}, 80, {0}, {{0, 0, 20, 4}}, 20, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphLayers(c.g), c.layers);
    auto l = layoutGraph(c.g, c.width);
    EXPECT_EQ(l.rects, c.rects);
    EXPECT_EQ(l.w, c.w);
    EXPECT_EQ(l.h, c.h);
  }
}

TEST(GraphLayout, CycleStaysBounded) {
  // Three nodes in a ring plus a tail: layers climb far beyond the node
  // count (18, 16, 17, 18, 19, 20), yet the canvas holds only the five filled
  // rows and their edge bands.
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}},
          .Edges = {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"c", "d"}, {"d", "e"}, {"e", "f"}}};
  auto layers = graphLayers(g);
  // The ring keeps pushing its layers up: b 16, c 17, a and d 18, e 19, f 20.
  EXPECT_GT(*std::max_element(layers.begin(), layers.end()), 6);
  auto rows = graphRows(g);
  // graphRows keeps the empty layers, so it has one row per layer number up to the highest;
  // layoutGraph drops them.
  EXPECT_EQ(static_cast<int>(rows.size()), *std::max_element(layers.begin(), layers.end()) + 1);
  auto l = layoutGraph(g, 80);
  // Five filled rows, each with 4-row boxes because every node has an input. The bands are 3, 3,
  // 4, 3; the 4 is where c feeds both a and d. Layer 18 holds two boxes side by side, so the width
  // is 20 + 2 + 20 = 42.
  EXPECT_EQ(l.h, 5 * 4 + 3 + 3 + 4 + 3);
  EXPECT_EQ(l.w, 42);
}

TEST(GraphLayout, RowsOrderByBarycentre) {
  struct Case {
    const char* name;
    Graph g;
    std::vector<std::vector<int>> rows;
  };
  std::vector<Case> cases = {
      // C hangs under B and D under A, so D moves left of C.
      {"crossing undone", {.Nodes = {{"a"}, {"b"}, {"c"}, {"d"}}, .Edges = {{"a", "d"}, {"b", "c"}}},
       {{0, 1}, {3, 2}}},
      // Going up, childless z keeps its own position 1 as key and ties with
      // b (child at 1): the tie keeps z first.
      {"childless keeps its position",
       {.Nodes = {{"a"}, {"z"}, {"b"}, {"c"}, {"d"}}, .Edges = {{"a", "d"}, {"b", "c"}}},
       {{0, 1, 2}, {4, 3}}},
      {"no edges: one row in node order", {.Nodes = {{"p"}, {"q"}, {"r"}}}, {{0, 1, 2}}},
      {"no nodes: one empty row", {}, {{}}},
      {"cycle leaves empty rows", twoCycle(), {{}, {}, {}, {1}, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphRows(c.g), c.rows);
  }
}

// a and b have no inputs and form the top row. d sits under a and c under b, so the barycentre
// order puts d first. Only the node order changes; edges still name their ends by ID.
TEST(GraphLayout, OrderNodesNumbersRowByRow) {
  Graph g{.Nodes = {{"c", "C"}, {"a", "A"}, {"d", "D"}, {"b", "B"}},
          .Edges = {{"a", "d"}, {"b", "c"}}};
  g.OrderNodes();
  std::vector<std::string> ids;
  for (const auto& n : g.Nodes) ids.push_back(n.ID);
  EXPECT_THAT(ids, ElementsAre("a", "b", "d", "c"));
  EXPECT_EQ(g.Edges[0].From, "a");
  EXPECT_EQ(g.Edges[0].To, "d");
}

// Each source is named by its node number, and the first edge's label follows it. A source ID that
// matches no node shows as [?], yet it still counts as an input.
TEST(GraphLayout, FromLineAndContentWidth) {
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"t", "Target"}},
          .Edges = {{"a", "t", "HASH"}, {"c", "t"}, {"nowhere", "t"}}};
  auto in = graphInputsOf(g);
  EXPECT_EQ(graphFromLine(g, in, 3), "◀ from [1] HASH · [3] · [?]");
  EXPECT_EQ(graphFromLine(g, in, 0), "");
  // "[4]" + "Target" + 7 = 16, but the from-line needs 27 + 4.
  EXPECT_EQ(graphNodeContentWidth(g, in, 3), 31);
  // Wide characters count by the cells they take.
  Graph wide{.Nodes = {{"a", "日本語トピック"}}};
  // Seven wide characters take 14 cells, added to 3 for "[1]" and 7 for the rest of the row.
  EXPECT_EQ(graphNodeContentWidth(wide, graphInputsOf(wide), 0), 3 + 14 + 7);
}

// Each edge runs down from the source's centre column (0 + 20 / 2 = 10) through the 3-row band and
// ends in a ▼ on the row just above the target.
TEST_F(PlainCanvas, ChainDrawn) {
  EXPECT_THAT(draw(chain(), 80), ElementsAre(  //
                                     "┌──────────────────┐",  //
                                     "│ [1] ● A          │",  //
                                     "└──────────────────┘",  //
                                     "          │",           //
                                     "          │",           //
                                     "          ▼",           //
                                     "┌──────────────────┐",  //
                                     "│ [2] ● B          │",  //
                                     "│ ◀ from [1]       │",  //
                                     "└──────────────────┘",  //
                                     "          │",           //
                                     "          │",           //
                                     "          ▼",           //
                                     "┌──────────────────┐",  //
                                     "│ [3] ● C          │",  //
                                     "│ ◀ from [2]       │",  //
                                     "└──────────────────┘"));
}

TEST_F(PlainCanvas, FanOutDrawn) {
  // Each edge into layer 1 takes the next lane below the source; a later edge
  // overwrites an earlier one where they cross.
  EXPECT_THAT(draw(fanOut(), 80),
              ElementsAre(  //
                  "                      ┌──────────────────┐",
                  "                      │ [1] ● A          │",
                  "                      └──────────────────┘",
                  "          ┌─────────────────────│",
                  "          │                     │",
                  "          │                     └─────────────────────┐",
                  "          │                     │                     │",
                  "          ▼                     ▼                     ▼",
                  "┌──────────────────┐  ┌──────────────────┐  ┌──────────────────┐",
                  "│ [2] ● B          │  │ [3] ● C          │  │ [4] ● D          │",
                  "│ ◀ from [1]       │  │ ◀ from [1]       │  │ ◀ from [1]       │",
                  "└──────────────────┘  └──────────────────┘  └──────────────────┘"));
}

TEST_F(PlainCanvas, DiamondDrawn) {
  // D's two inputs arrive 4 columns apart from its centre (21 and 25).
  EXPECT_THAT(draw(diamond(), 80, 3),
              ElementsAre(  //
                  "           ┌──────────────────┐",
                  "           │ [1] ● A          │",
                  "           └──────────────────┘",
                  "          ┌──────────│",
                  "          │          └──────────┐",
                  "          │                     │",
                  "          ▼                     ▼",
                  "┌──────────────────┐  ┌──────────────────┐",
                  "│ [2] ● B          │  │ [3] ● C          │",
                  "│ ◀ from [1]       │  │ ◀ from [1]       │",
                  "└──────────────────┘  └──────────────────┘",
                  "          └──────────┐          │",
                  "                     │   ┌──────┘",
                  "                     │   │",
                  "                     ▼   ▼",
                  "           ┌──────────────────┐",
                  "           │ [4] ● D          │",
                  "           │ ◀ from [2] · [3] │",
                  "           └──────────────────┘"));
}

// b lands above a, so a→b is drawn downward; b→a would point up and is skipped, though A's
// from-line still lists [2].
TEST_F(PlainCanvas, CycleDrawnWithoutTheUpwardEdge) {
  EXPECT_THAT(draw(twoCycle(), 80), ElementsAre(  //
                                        "┌──────────────────┐",  //
                                        "│ [2] ● B          │",  //
                                        "│ ◀ from [1]       │",  //
                                        "└──────────────────┘",  //
                                        "          │",           //
                                        "          │",           //
                                        "          ▼",           //
                                        "┌──────────────────┐",  //
                                        "│ [1] ● A          │",  //
                                        "│ ◀ from [2]       │",  //
                                        "└──────────────────┘"));
}

TEST_F(PlainCanvas, WiderThanTheWindowIsPanned) {
  // Three boxes need 64 columns; a 40-column window at offset 10, with the
  // hint row added below as the graph view does.
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}};
  auto l = layoutGraph(g, 60);
  auto c = drawGraph(g, l.rects, l.w, l.h, -1).window(10, 0, 40, l.h).pad(1);
  // panPosition is given the offset 10 in a 64-wide canvas seen through 40 columns: 10 / (64 − 40)
  // = 41.6, shown as 41%. The hint sits on row l.h, the row that pad(1) added.
  c.overlay(1, l.h, " HJKL pan · 0 recentre · " + panPosition(10, 0, 40, l.h, l.w, l.h) + " ", kClassMuted);
  EXPECT_THAT(c.lines(), ElementsAre(  //
                             "─────────┐  ┌──────────────────┐  ┌─────",
                             "         │  │ [2] ● B          │  │ [3]",
                             "─────────┘  └──────────────────┘  └─────",
                             "  HJKL pan · 0 recentre · ↔ 41%"));
}

// Each case puts k sources in a row above t, whose box (x 10, width 20) has its centre at 20.
// Arrows land 4 columns apart around that centre, and row 19 is the row just above t at y 20. The
// sixth edge is held at 28, the box's last inner column (10 + 20 − 2).
TEST_F(PlainCanvas, ArrivalColumnsAroundTheTargetCentre) {
  struct Case {
    int inputs;
    std::vector<int> columns;
  };
  std::vector<Case> cases = {
      {1, {20}},
      {2, {20, 24}},
      {3, {16, 20, 24}},
      // The sixth is held at the box's last inner column.
      {6, {12, 16, 20, 24, 28, 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    Graph g;
    std::vector<graphRect> rects;
    for (int k = 0; k < c.inputs; ++k) {
      g.Nodes.push_back({"s" + std::to_string(k), "S"});
      g.Edges.push_back({"s" + std::to_string(k), "t"});
      rects.push_back({k * 22, 0, 20, 3});
    }
    g.Nodes.push_back({"t", "T"});
    rects.push_back({10, 20, 20, 4});
    auto canvas = drawGraph(g, rects, 140, 24, -1);
    std::vector<int> arrows;
    for (int x = 0; x < canvas.w; ++x) {
      if (canvas.runes[19][x] == U'▼') arrows.push_back(x);
    }
    std::vector<int> want = c.columns;
    // Two edges that end on the same cell leave one ▼, so the repeated 28 is removed before
    // comparing.
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(arrows, want);
  }
}

TEST_F(PlainCanvas, EdgeLabels) {
  // Straight edge: label two columns right of the line. Bent edge: centred
  // between the ends by display width.
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}},
          .Edges = {{"a", "b", "HASH"}, {"a", "c", "日本"}}};
  std::vector<graphRect> rects = {{0, 0, 20, 3}, {0, 8, 20, 4}, {30, 8, 20, 4}};
  auto lines = drawGraph(g, rects, 50, 12, -1).lines();
  EXPECT_EQ(lines[3], "          │ HASH");
  // sx 10, tx 40: centred at 25 − 4/2 = 23.
  EXPECT_EQ(lines[4], "          └" + rep("─", 12) + "日本" + rep("─", 13) + "┐");
  // The bent line runs from column 10 to the corner at 40, and the label's wide characters take
  // two cells each, so the row is 41 cells wide.
  EXPECT_EQ(style::StringWidth(lines[4]), 41);
}

// a→c skips a layer, so only B's edge reaches C. The from-line follows Edges order, which puts b→c
// before a→c: [2] then [1].
TEST_F(PlainCanvas, EdgesBetweenNonAdjacentLayersAreNotDrawn) {
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}, .Edges = {{"a", "b"}, {"b", "c"}, {"a", "c"}}};
  auto lines = draw(g, 80);
  // C lists both sources, but only B→C is drawn: a single arrow above C.
  EXPECT_EQ(lines[16], "│ ◀ from [2] · [1] │");
  EXPECT_EQ(lines[13], "          ▼");
}

// The wide title makes the box 3 + 14 + 7 = 24 cells, and both boxes in the row take that width.
// In the 20-cell box the title is cut by display width before the ellipsis, and blanks fill up to
// the frame.
TEST_F(PlainCanvas, WideTitleKeepsTheFrameAligned) {
  Graph g{.Nodes = {{"a", "日本語トピック", "", {"ünïcödé"}}, {"b", "x"}}};
  EXPECT_THAT(draw(g, 80), ElementsAre(  //
                               "┌──────────────────────┐  ┌──────────────────────┐",
                               "│ [1] ● 日本語トピック │  │ [2] ● x              │",
                               "│ ünïcödé              │  └──────────────────────┘",
                               "└──────────────────────┘"));
  // Cut to a box narrower than the title: the frame still closes on column 20.
  Graph narrow{.Nodes = {{"a", "日本語トピックの名前がとても長い"}}};
  auto c = drawGraph(narrow, {{0, 0, 20, 3}}, 20, 3, -1);
  EXPECT_EQ(c.lines()[1], "│ [1] ● 日本語ト…  │");
}

// ESC and tab are drawn as the visible symbols ␛ and ␉, so no raw escape byte reaches the terminal
// lines.
TEST_F(PlainCanvas, ControlCharactersAreNeverWrittenRaw) {
  Graph g{.Nodes = {{"a", "evil\x1b[2Jx", "", {"tab\there"}}}};
  auto lines = draw(g, 80);
  for (const auto& l : lines) EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
  EXPECT_EQ(lines[1], "│ [1] ● evil␛[2Jx  │");
  EXPECT_EQ(lines[2], "│ tab␉here         │");
}

// Selecting index 1 puts B's frame in the focus class. The dot class matches statuses
// case-sensitively: "RESTARTING" gives warn and "FAILED" error, while lowercase "failed" falls
// through to OK. Selecting index 7, which names no node, focuses nothing.
TEST(GraphCanvas, ClassesOfBordersAndDots) {
  Graph g{.Nodes = {{"a", "A", "RESTARTING"}, {"b", "B", "failed"}, {"c", "C", "FAILED"}}};
  std::vector<graphRect> rects = {{0, 0, 20, 3}, {22, 0, 20, 3}, {44, 0, 20, 3}};
  auto c = drawGraph(g, rects, 64, 3, 1);
  EXPECT_EQ(c.classes[0][0], kClassBorder);
  EXPECT_EQ(c.classes[0][22], kClassFocus);
  EXPECT_EQ(c.classes[1][2], kClassMuted);   // "[1]"
  EXPECT_EQ(c.classes[1][6], kClassWarn);    // dot of RESTARTING
  EXPECT_EQ(c.classes[1][28], kClassOK);     // "failed" is not a keyword
  EXPECT_EQ(c.classes[1][50], kClassError);  // FAILED
  EXPECT_EQ(c.classes[1][8], kClassTitle);
  auto none = drawGraph(g, rects, 64, 3, 7);
  for (int x = 0; x < 64; ++x) EXPECT_NE(none.classes[0][x], kClassFocus);
}

// The map already has its seven entries before any theme is applied. applyTheme rebuilds every
// entry from the theme's colours, and applying CurrentTheme again brings back the original map.
TEST(GraphCanvas, ClassStylesFollowTheTheme) {
  // Ready without anyone applying a theme first.
  auto saved = graphClassStyles();
  ASSERT_EQ(saved.size(), 7u);
  auto light = ThemeByName("qv-light");
  ASSERT_TRUE(light);
  applyTheme(*light);
  const style::Style plain;
  std::map<int, style::Style> want = {
      {kClassMuted, plain.Foreground(light->Muted)},         {kClassBorder, plain.Foreground(light->Border)},
      {kClassFocus, plain.Bold(true).Foreground(light->Focus)}, {kClassTitle, plain.Bold(true).Foreground(light->Text)},
      {kClassOK, plain.Foreground(light->OK)},               {kClassWarn, plain.Foreground(light->Warn)},
      {kClassError, plain.Foreground(light->Error)},
  };
  EXPECT_EQ(graphClassStyles(), want);  // class 0 has no style
  applyTheme(CurrentTheme);
  EXPECT_EQ(graphClassStyles(), saved);
}

// Runs with the same class are emitted together. Each styled run opens with its style codes and
// ends with a reset before plain text. Trailing plain blanks are trimmed, but blanks inside a
// styled run are kept.
TEST(GraphCanvas, LinesRenderRunsAndTrimBlanks) {
  auto saved = std::exchange(graphClassStyles(), {{kClassMuted, style::Style().Foreground("1")}});
  auto c = newGraphCanvas(10, 2);
  c.text(0, 0, "ab", kClassMuted);
  c.text(2, 0, "cd", kClassPlain);
  c.text(2, 1, "x ", kClassMuted);
  auto lines = c.lines();
  graphClassStyles() = saved;
  EXPECT_EQ(lines[0], "\x1b[38;5;1mab\x1b[0mcd");
  // Blanks inside a styled run stay; plain blanks after it go.
  EXPECT_EQ(lines[1], "  \x1b[38;5;1mx \x1b[0m");
}

// A window may start off the canvas; cells outside it come back blank in class 0. pad returns a
// new, taller canvas and leaves c's height at 2.
TEST(GraphCanvas, WindowAndPad) {
  auto c = newGraphCanvas(4, 2);
  c.text(0, 0, "abcd", 1);
  c.text(0, 1, "efgh", 2);
  auto w = c.window(-1, 1, 3, 2);
  EXPECT_EQ(w.runes[0], (std::vector<char32_t>{U' ', U'e', U'f'}));
  EXPECT_EQ(w.classes[0], (std::vector<int>{0, 2, 2}));
  EXPECT_EQ(w.runes[1], (std::vector<char32_t>{U' ', U' ', U' '}));
  auto far = c.window(3, 0, 3, 1);
  EXPECT_EQ(far.runes[0], (std::vector<char32_t>{U'd', U' ', U' '}));
  auto p = c.pad(2);
  EXPECT_EQ(p.h, 4);
  EXPECT_EQ(p.runes[1][3], U'h');
  EXPECT_EQ(p.runes[3][0], U' ');
  EXPECT_EQ(c.h, 2);
  // Writes outside are ignored.
  c.set(-1, 0, U'x', 1);
  c.set(4, 0, U'x', 1);
  c.set(0, 2, U'x', 1);
  EXPECT_EQ(c.runes[0][0], U'a');
}

// A wide character takes two cells. A window that keeps only one half shows a blank in its place,
// and writing over the right half turns the left half into a space.
TEST(GraphCanvas, WideCharactersCutByAWindowOrOverwrite) {
  auto saved = std::exchange(graphClassStyles(), {});
  auto c = newGraphCanvas(6, 1);
  c.text(0, 0, "a日b", 0);
  EXPECT_EQ(c.lines()[0], "a日b");
  EXPECT_EQ(c.window(2, 0, 3, 1).lines()[0], " b");   // right half alone
  EXPECT_EQ(c.window(0, 0, 2, 1).lines()[0], "a");    // left half alone
  c.set(2, 0, U'│', 1);                               // overwrite the right half
  EXPECT_EQ(c.lines()[0], "a │b");
  graphClassStyles() = saved;
}

// fit cuts to max display cells and puts "…" in the last cell. With max 1 the result is just the
// first character, and a max of 0 or less gives "". Escape sequences take no cells, and the
// closing reset is kept. A wide character that would cross the limit is dropped: 日本語 plus "…"
// needs 7 cells, so with 6 only 日本… remains.
TEST(GraphText, Fit) {
  struct Case {
    std::string in;
    int max;
    std::string want;
  };
  std::vector<Case> cases = {
      {"abcdefghij", 6, "abcde…"},
      {"abcdefghij", 1, "a"},
      {"abcdefghij", 0, ""},
      {"abcdefghij", -3, ""},
      {"abcdefghij", 10, "abcdefghij"},
      {"\x1b[31mabcdefghij\x1b[0m", 4, "\x1b[31mabc…\x1b[0m"},
      {"\x1b[31mabc\x1b[0m", 3, "\x1b[31mabc\x1b[0m"},
      // Display width: a wide character that would cross the limit is dropped.
      {"日本語テキスト", 6, "日本…"},
      {"日本語テキスト", 5, "日本…"},
      {"日本語", 1, ""},
      {"ünïcödé text", 5, "ünïc…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit(c.in, c.max), c.want) << c.in << " / " << c.max;
  }
}

// The arguments are offset x, offset y, view width and height, then canvas width and height. The
// percentage is the offset over the room left to scroll, for example 10 / (70 − 50) = 50%. An axis
// shows only when the canvas is larger than the view along it, and when neither is, the result is
// "".
TEST(GraphText, PanPosition) {
  EXPECT_EQ(panPosition(10, 0, 50, 20, 70, 20), "↔ 50%");
  EXPECT_EQ(panPosition(0, 0, 50, 20, 70, 30), "↔ 0% ↕ 0%");
  EXPECT_EQ(panPosition(0, 5, 50, 20, 40, 30), "↕ 50%");
  EXPECT_EQ(panPosition(0, 0, 50, 20, 50, 20), "");
}

}  // namespace
}  // namespace tui
