/*
 * Checks the left-to-right flow diagram: where layoutFlow puts each box, how drawFlow joins edges
 * in the gap between columns, which node flowNeighbour picks for each direction key, and how
 * detail lines are packed into the framed panels. The PlainFlow fixture empties the global
 * class-style map for each test, so drawn lines hold no escape codes and can be compared as plain
 * text. The layout and neighbour tests call layoutFlow first and then pass its rects into the
 * function under test. The panel tests strip the styling with plainLines before they compare rows.
 */
#include "internal/tui/graph_flow.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/tui/screen_test_internal.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

using ::testing::ElementsAre;

class PlainFlow : public ::testing::Test {
 protected:
  // graphClassStyles is global, so the old map is kept here and put back in TearDown; without
  // that, later tests would see a canvas drawn with no styles.
  void SetUp() override { saved_ = std::exchange(graphClassStyles(), {}); }
  void TearDown() override { graphClassStyles() = saved_; }

  // Draws into a canvas of exactly the layout's natural size; the default selected of -1 is no
  // node's index, so no box is drawn as focused.
  static std::vector<std::string> draw(const Graph& g, int selected = -1) {
    auto l = layoutFlow(g);
    return drawFlow(g, l.rects, l.w, l.h, selected).lines();
  }

 private:
  std::map<int, style::Style> saved_;
};

// One source with two children, which makes a single two-way split in the gap.
Graph fork() {
  return {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}, .Edges = {{"a", "b"}, {"a", "c"}}, .Flow = true};
}

// Fork: a sits at y 2, centred beside b (rows 0–2) and c (rows 4–6); the canvas is 3+1+3 = 7 rows
// high, and column 1 starts at 20 + 10 = 30. Lines: a's 30-cell line widens its box to 34 and its
// two lines make it 5 rows; b starts at 34 + 10 = 44 and is centred at (5 − 3) / 2 = 1. Cycle: the
// three filled layers become columns at 0, 30 and 60, so the canvas is 80 wide.
TEST(FlowLayout, Fixtures) {
  struct Case {
    const char* name;
    Graph g;
    std::vector<graphRect> rects;
    int w, h;
  };
  std::vector<Case> cases = {
      {"fork", fork(), {{0, 2, 20, 3}, {30, 0, 20, 3}, {30, 4, 20, 3}}, 50, 7},
      // Columns take the width of their widest box; boxes grow with lines.
      {"lines and widths",
       {.Nodes = {{"a", "A", "", {std::string(30, 'x'), "y"}}, {"b", "B"}}, .Edges = {{"a", "b"}}},
       {{0, 0, 34, 5}, {44, 1, 20, 3}}, 64, 5},
      // The ring pushes its nodes down many layers; the empty ones take no
      // columns.
      {"cycle",
       {.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}, .Edges = {{"a", "b"}, {"b", "c"}, {"c", "a"}}},
       {{60, 0, 20, 3}, {0, 0, 20, 3}, {30, 0, 20, 3}}, 80, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = layoutFlow(c.g);
    EXPECT_EQ(l.rects, c.rects);
    EXPECT_EQ(l.w, c.w);
    EXPECT_EQ(l.h, c.h);
  }
}

// Every box is at least 20 wide, and a 60-cell line is held to 48. A 30-cell title gives 3 + 30 +
// 7 = 40. Fifteen wide characters also give 40, so the width is counted in display cells, not in
// bytes or characters.
TEST(FlowLayout, BoxWidth) {
  Graph g{.Nodes = {{"a", "A"}, {"b", "B", "", {std::string(60, 'x')}}, {"c", std::string(30, 'y')},
                    {"d", "日本語日本語日本語日本語日本語"}}};
  EXPECT_EQ(flowBoxWidth(g, 0), 20);
  EXPECT_EQ(flowBoxWidth(g, 1), 48);
  EXPECT_EQ(flowBoxWidth(g, 2), 3 + 30 + 7);
  EXPECT_EQ(flowBoxWidth(g, 3), 3 + 30 + 7);
}

// a's edge leaves its middle row at column 20 and meets the split in column 24, the middle of the
// 20–30 gap. There the lines going up, down and left merge into ┤ (mask 1|2|4 = 7). Corners then
// turn right to the ▶ at column 29, on the title rows of B and C.
TEST_F(PlainFlow, ForkDrawsMergedJunctions) {
  EXPECT_THAT(draw(fork()), ElementsAre(  //
                                "                              ┌──────────────────┐",
                                "                        ┌────▶│ [2] ● B          │",
                                "┌──────────────────┐    │     └──────────────────┘",
                                "│ [1] ● A          │────┤",
                                "└──────────────────┘    │     ┌──────────────────┐",
                                "                        └────▶│ [3] ● C          │",
                                "                              └──────────────────┘"));
}

// A one-column gap of 10 cells holds nine ─ and the ▶.
TEST_F(PlainFlow, StraightEdgeAndCycle) {
  Graph straight{.Nodes = {{"a", "A"}, {"b", "B"}}, .Edges = {{"a", "b"}}};
  EXPECT_EQ(draw(straight)[1], "│ [1] ● A          │─────────▶│ [2] ● B          │");
  // b→a points backwards once the ring is laid out: not drawn.
  Graph ring{.Nodes = {{"a", "A"}, {"b", "B"}}, .Edges = {{"a", "b"}, {"b", "a"}}};
  auto l = layoutFlow(ring);
  EXPECT_EQ(l.rects[1].x, 0);
  // Numbers follow node order, not position, so A keeps [1] although it is drawn on the right.
  EXPECT_EQ(draw(ring)[1], "│ [2] ● B          │─────────▶│ [1] ● A          │");
}

// The row holds A's box (0–19), nine ─, a ▶ at 29, then 29 ─ over cells 30–58. These cover B's
// title row and the next gap, and the second ▶ at 59 enters C.
TEST_F(PlainFlow, EdgeSpanningColumnsRunsThroughBoxes) {
  // a→c crosses column 1 on its row; junctions are written after the boxes.
  Graph g{.Nodes = {{"a", "A"}, {"b", "B"}, {"c", "C"}}, .Edges = {{"a", "b"}, {"b", "c"}, {"a", "c"}}};
  auto lines = draw(g);
  std::string through;
  for (int i = 0; i < 29; ++i) through += "─";
  EXPECT_EQ(lines[1], "│ [1] ● A          │─────────▶" + through + "▶│ [3] ● C          │");
  EXPECT_EQ(lines[0], "┌──────────────────┐          ┌──────────────────┐          ┌──────────────────┐");
}

TEST(FlowNeighbour, ArrowKeys) {
  // In the fork layout a is at the left, and B and C are in the right-hand column, with B above C.
  // A key it does not know, such as "x", leaves the selection where it is.
  auto rects = layoutFlow(fork()).rects;
  struct Case {
    int from;
    const char* key;
    int want;
  };
  std::vector<Case> cases = {
      {0, "l", 1},  // B and C both score 38; B comes first
      {0, "right", 1}, {1, "j", 2}, {2, "up", 1}, {1, "h", 0}, {2, "left", 0},
      {0, "k", 0},  // nothing above
      {1, "l", 1},  // nothing to the right
      {0, "x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flowNeighbour(rects, 0, 0, c.from, c.key), c.want) << c.from << " " << c.key;
  }
}

// Three blocks of ten lines, each ended by a whitespace-only line that counts as a blank. The
// expected rows show a filling the left column. b does not fit under it, so it starts the right
// column, and c follows b there until the height runs out; its last visible row becomes "…". Each
// row is 1 pad + 50 + 53 = 104 cells.
TEST(FlowPanel, BlocksPackIntoColumns) {
  std::vector<std::string> lines;
  for (char b : {'a', 'b', 'c'}) {
    for (int i = 0; i < 10; ++i) lines.push_back(std::string(1, b) + std::to_string(i));
    lines.push_back("  ");
  }
  auto out = plainLines(flowPanel("Node", lines, 104, 20));
  // Title, 16 body lines, the rule along the bottom.
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[0], " Node" + std::string(99, ' '));
  auto row = [](const std::string& left, const std::string& right) {
    return " " + left + std::string(50 - style::StringWidth(left), ' ') + right +
           std::string(53 - style::StringWidth(right), ' ');
  };
  EXPECT_EQ(out[1], row("a0", "b0"));
  EXPECT_EQ(out[10], row("a9", "b9"));
  EXPECT_EQ(out[11], row("", ""));
  EXPECT_EQ(out[12], row("", "c0"));
  EXPECT_EQ(out[15], row("", "c3"));
  EXPECT_EQ(out[16], row("", "…"));
  EXPECT_EQ(out[17], [] {
    std::string r;
    for (int i = 0; i < 104; ++i) r += "─";
    return r;
  }());
}

// Even with no lines the panel keeps its shape: a title, one blank body row the full width, and
// the rule.
TEST(FlowPanel, NoLinesGivesOneEmptyColumn) {
  auto out = plainLines(flowPanel("T", {}, 60, 10));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], std::string(60, ' '));
}

// Thirty lines at height 10: the first column shows l0–l9, and the next shows l10–l18 plus a final
// "… 11 more" row (30 − 19 shown = 11).
TEST(FlowPanel, ColumnsWithHiddenLines) {
  std::vector<std::string> col;
  for (int i = 0; i < 30; ++i) col.push_back("l" + std::to_string(i));
  const std::vector<std::vector<std::string>> columns = {col};
  auto out = plainLines(flowColumnsPanel("T", columns, {}, 120, 10));
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[1].substr(0, 54), " l0" + std::string(48, ' ') + "l10");
  EXPECT_EQ(out[10].substr(0, 62), " l9" + std::string(48, ' ') + "… 11 more");
  // The panel cuts its own copy of the lines, so the caller's vector still holds all 30.
  EXPECT_EQ(columns[0][19], "l19");  // the caller's lines are left alone
}

TEST(FlowPanel, ColumnsWithSideLines) {
  auto out = plainLines(flowColumnsPanel("T", {{"a", "b"}}, {"s1", "side2", "s3", "s4"}, 120, 3));
  // Body: three lines (side cut to the height), side block flush right.
  ASSERT_EQ(out.size(), 5u);
  // One blank of padding, a 50-cell column, a gap of 120 - 51 - 5 - 1 = 63,
  // the side block, and the frame's fill to 120.
  EXPECT_EQ(out[1], " a" + std::string(49 + 63, ' ') + "s1    ");
  EXPECT_EQ(out[2], " b" + std::string(49 + 63, ' ') + "side2 ");
  // A row with no column text is all padding up to the side block: 120 − 6 = 114 blanks, then s3
  // padded to the 5-cell block width plus one. s4 falls below the height of 3.
  EXPECT_EQ(out[3], std::string(114, ' ') + "s3    ");
}

// On a narrow panel (an 80-column terminal) a side block that cannot sit
// beside the columns is left out instead of wrapping into the text lines.
TEST(FlowPanel, SideBlockThatDoesNotFitIsLeftOut) {
  // The side block needs 1 + 50 + 34 + 1 = 86 cells. At 78 it is dropped and at 86 it is kept;
  // either way every line is padded to the full panel width.
  const std::vector<std::string> side = {std::string(34, 'x'), std::string(34, 'y')};
  for (int width : {78, 86}) {
    SCOPED_TRACE(width);
    auto out = plainLines(flowColumnsPanel("T", {{"facts", "more facts"}}, side, width, 3));
    ASSERT_EQ(out.size(), 5u);
    for (const auto& l : out) EXPECT_EQ(style::Width(l), width) << l;
    EXPECT_EQ(out[1].substr(0, 6), " facts");
    EXPECT_EQ(out[2].substr(0, 11), " more facts");
    const bool fits = width >= 1 + 50 + 34 + 1;
    EXPECT_EQ(out[1].ends_with(std::string(34, 'x') + " "), fits) << out[1];
    EXPECT_EQ(out[1].find('x') != std::string::npos, fits) << out[1];
  }
}

// The first node's tallest column is 7 and fits within 20, so 7; with a limit of 6 it is cut to 6.
// The second node's 40 lines never count, and a graph without DetailColumns gives 0.
TEST(FlowPanel, ColumnsHeightFollowsTheFirstNode) {
  Graph g{.Nodes = {{"first"}, {"second"}}};
  g.DetailColumns = [](const std::string& id) {
    std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> out;
    if (id == "first") {
      out.first = {std::vector<std::string>(4, "x"), std::vector<std::string>(7, "y")};
      out.second = std::vector<std::string>(5, "s");
    } else {
      out.first = {std::vector<std::string>(40, "z")};
    }
    return out;
  };
  EXPECT_EQ(flowColumnsHeight(g, 20), 7);
  EXPECT_EQ(flowColumnsHeight(g, 6), 6);
  EXPECT_EQ(flowColumnsHeight(Graph{.Nodes = {{"a"}}}, 6), 0);
}

}  // namespace
}  // namespace tui
