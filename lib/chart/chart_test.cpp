/*
 * Tests the braille Sparkline and the box-drawing LineChart by pushing values, drawing, and
 * comparing View text against expected grids. Both sides pass through show, which sanitizes them
 * and wraps them in newlines so a failure prints as aligned blocks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/line_chart.hpp"
#include "chart/sparkline.hpp"
#include "style/width.hpp"

namespace chart {
namespace {

std::string show(const std::string& s) { return "\n" + style::Sanitize(s, true) + "\n"; }

// With auto-max off and the maximum fixed at 1, case values from 0 to 1 map directly to bar
// heights.
Sparkline fixedSpark(int w, int h) {
  Sparkline s(w, h);
  s.SetAutoMax(false);
  s.SetMax(1);
  return s;
}

TEST(SparklineTest, DrawsBarsFromTheBottomDotRow) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<double> values;
    std::string want;
  };
  const double nan = std::nan("");
  // In "oldest dropped" only the last two values, both 0, fit in width 2 and draw as the bottom
  // dot row; "nothing pushed" still yields blanks of the full size.
  const Case cases[] = {
      {"levels in one row", 4, 1, {0, 0.5, 1}, " ⣀⣶⣿"},
      {"two rows", 3, 2, {0, 0.5, 1}, " ⣀⣿\n⣀⣿⣿"},
      {"out of range clamps, NaN is empty", 4, 1, {-3, 7, nan, 0.25}, "⣀⣿ ⣤"},
      {"oldest dropped", 2, 1, {1, 1, 0, 0}, "⣀⣀"},
      {"nothing pushed", 3, 2, {}, "   \n   "},
  };
  for (const auto& c : cases) {
    auto s = fixedSpark(c.w, c.h);
    s.PushAll(c.values);
    s.DrawBraille();
    EXPECT_EQ(show(s.View()), show(c.want)) << c.name;
    // However many values are pushed, the sparkline never keeps more than its width.
    EXPECT_LE(s.Values().size(), static_cast<std::size_t>(c.w));
  }
}

TEST(SparklineTest, ColourAndClear) {
  Sparkline s(2, 1, "42");
  s.SetAutoMax(false);
  s.SetMax(2);
  s.PushAll({2, 2});
  s.DrawBraille();
  EXPECT_EQ(show(s.View()), show("\x1b[38;5;42m⣿⣿\x1b[0m"));
  s.Clear();
  EXPECT_EQ(s.View(), "  ");
  EXPECT_TRUE(s.Values().empty());
}

// Auto-max makes the largest value, 4, the top, so 2 draws at half height, like 0.5 against a
// maximum of 1.
TEST(SparklineTest, AutoMaxFollowsLargest) {
  Sparkline s(2, 1);
  s.PushAll({2, 4});
  s.DrawBraille();
  EXPECT_EQ(s.View(), "⣶⣿");
}

TEST(LineChartTest, DrawsRoundedLine) {
  LineChart c(5, 3);
  c.SetStyle(LineStyle::Rounded);
  c.SetViewYRange(0, 2);
  // Over the range 0 to 2 with 3 rows, the values fall on rows 0, 1, 2, 2, 0, giving the rise, the
  // flat top and a two-row drop.
  for (double v : {0, 1, 2, 2, 0}) c.Push(v);
  c.Draw();
  EXPECT_EQ(show(c.View()), show("  ╭─╮\n ╭╯ │\n─╯  ╰"));
}

TEST(LineChartTest, Cases) {
  struct Case {
    const char* name;
    int w, h;
    double min, max;
    std::vector<double> values;
    std::string want;
  };
  const Case cases[] = {
      {"flat series on the bottom row", 4, 2, 5, 6, {5, 5, 5}, "    \n ───"},
      {"newest values when too many", 3, 2, 0, 1, {1, 1, 1, 0, 0, 1}, "  ╭\n──╯"},
      {"outside the range clamps", 3, 2, 0, 1, {-5, 9, 9}, " ╭─\n─╯ "},
      {"empty", 2, 2, 0, 1, {}, "  \n  "},
  };
  for (const auto& c : cases) {
    LineChart lc(c.w, c.h);
    lc.SetStyle(LineStyle::Rounded);
    lc.SetViewYRange(c.min, c.max);
    for (double v : c.values) lc.Push(v);
    lc.Draw();
    EXPECT_EQ(show(lc.View()), show(c.want)) << c.name;
  }
}

TEST(LineChartTest, ColouredDataSetsAndClear) {
  LineChart c(3, 2);
  c.SetStyle(LineStyle::Thin, "1");
  c.SetDataSetStyle("b", LineStyle::Thin, "2");
  c.SetViewYRange(0, 1);
  c.Push(0);
  c.Push(0);
  c.PushDataSet("b", 1);
  c.Draw();
  // "b" sorts after "default" and is drawn on top.
  EXPECT_EQ(show(c.View()), show("  \x1b[38;5;2m─\x1b[0m\n \x1b[38;5;1m──\x1b[0m"));
  c.ClearAllData();
  c.Draw();
  EXPECT_EQ(c.View(), "   \n   ");
}

TEST(LineChartTest, Axes) {
  // The labels 0 and 4 take one column plus the axis column, leaving 4 plot columns, and the x
  // axis takes the bottom row, leaving 3 plot rows. Values 0, 2 and 4 land on rows 0, 1 and 2, and
  // only rows 0 and 2 carry labels.
  LineChart c(6, 4, {.yStep = 2, .xStep = 2});
  c.SetViewYRange(0, 4);
  for (double v : {0, 2, 4}) c.Push(v);
  c.Draw();
  EXPECT_EQ(show(c.View()), show("4│   ┌\n │  ┌┘\n0│ ─┘ \n └┬─┬─"));
}

}  // namespace
}  // namespace chart
