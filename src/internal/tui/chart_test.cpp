/*
 * Tests of both Sparkline forms and of the metric panel. A table of small series checks how values
 * are scaled onto the grid, including empty, flat, single-value and NaN series; a refill test
 * shows that SetData replaces the old data and applies the colour. The panel tests check where the
 * title, labels and chart land, the theme colours used, and the panel's width and height for
 * several sizes and labels.
 */
#include "internal/tui/chart.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/tui/theme.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

// Puts the string between newlines and passes it through style::Sanitize, so a failed comparison
// prints the grid on its own lines.
std::string show(const std::string& s) { return "\n" + style::Sanitize(s, true) + "\n"; }

TEST(SparklineTest, SetDataScalesIntoTheChart) {
  struct Case {
    const char* name;
    bool braille;
    int w, h;
    std::vector<double> values;
    std::string want;
  };
  const double nan = std::nan("");
  // In the line form the newest value is drawn on the right: a single -7 sits in the last column.
  // A braille chart 2 cells wide given four values shows only the last two.
  const Case cases[] = {
      {"line rises", false, 4, 2, {1, 2, 3, 4}, "  ╭─\n──╯ "},
      {"line flat", false, 3, 2, {5, 5, 5}, "   \n───"},
      {"line single", false, 3, 2, {-7}, "   \n  ─"},
      {"line empty", false, 3, 2, {}, "   \n   "},
      {"line NaN is a gap, not a range", false, 3, 2, {1, nan, 3}, "  ─\n─  "},
      {"braille smallest to largest", true, 3, 1, {10, 20, 30}, "⣀⣶⣿"},
      {"braille two rows", true, 2, 2, {-1, 1}, " ⣿\n⣀⣿"},
      {"braille flat", true, 3, 1, {5, 5, 5}, "⣀⣀⣀"},
      {"braille single", true, 3, 1, {9}, "  ⣀"},
      {"braille empty", true, 3, 2, {}, "   \n   "},
      {"braille keeps the newest", true, 2, 1, {0, 1, 0, 1}, "⣀⣿"},
  };
  for (const auto& c : cases) {
    // With an empty colour the views compare against bare glyphs.
    auto s = c.braille ? NewBrailleSparkline(c.w, c.h, "") : NewSparkline(c.w, c.h, "");
    s.SetData(c.values);
    EXPECT_EQ(show(s.View()), show(c.want)) << c.name;
  }
}

TEST(SparklineTest, RefillReplacesAndColours) {
  auto s = NewSparkline(3, 2, "42");
  s.SetData({0, 0, 9});
  // The second series replaces the first: {1, 1} is flat, so it lies on the bottom row of the two
  // rightmost cells, wrapped in colour 42's escape.
  s.SetData({1, 1});
  EXPECT_EQ(show(s.View()), show("   \n \x1b[38;5;42m──\x1b[0m"));
  auto b = NewBrailleSparkline(2, 1, "42");
  b.SetData({3, 4});
  // An empty series leaves the braille chart blank.
  b.SetData({});
  EXPECT_EQ(b.View(), "  ");
}

TEST(MetricChartTest, Layout) {
  // A fixed theme pins the escape sequences checked below.
  SetTheme(*ThemeByName("qv-dark"));
  // Width 20 forces the chart to its 8-column minimum, so the panel is 14 + 8 + 8 = 30 columns;
  // height 2 gives two chart lines between "hi" and "lo".
  auto out = RenderMetricChart("Lag", "ms", "lo", "hi", {0, 1}, 20, 2, true, "");
  EXPECT_EQ(show(style::StripANSI(out)),
            show("              hi              \n"
                 "Lag                          ⣿\n"
                 "ms                          ⣀⣿\n"
                 "              lo              "));
  // Title in bold Text, subtitle and labels in Muted.
  EXPECT_NE(out.find("\x1b[1;38;5;231mLag\x1b[0m"), std::string::npos) << show(out);
  EXPECT_NE(out.find("\x1b[38;5;245mms\x1b[0m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[38;5;245mhi\x1b[0m"), std::string::npos);
}

TEST(MetricChartTest, Sizes) {
  struct Case {
    int width, height;
    std::string bottom, top;
    int panelWidth, panelHeight;
  };
  // The panel is always chart height + 2 lines high: 6 for heights 4 and 1 (which becomes 4), 5
  // for height 3.
  const Case cases[] = {
      {60, 4, "abc", "abcde", 57, 6},       // L = 8, chart 35
      {60, 4, "0123456789", "x", 57, 6},    // L = 10, chart 33
      {20, 4, "a", "b", 30, 6},             // chart at its minimum of 8: wider than asked
      {60, 1, "a", "b", 57, 6},             // height below 2: 4 chart lines
      {60, 3, "a", "b", 57, 5},
  };
  for (const auto& c : cases) {
    for (bool braille : {false, true}) {
      auto out = RenderMetricChart("Title", "sub", c.bottom, c.top, {1, 5, 2}, c.width, c.height, braille, "33");
      EXPECT_EQ(style::Width(out), c.panelWidth) << c.width << "x" << c.height << " braille " << braille;
      EXPECT_EQ(style::Height(out), c.panelHeight) << c.width << "x" << c.height;
      // Every line is the full panel width, so the panel joins cleanly with others.
      std::size_t start = 0;
      while (true) {
        auto nl = out.find('\n', start);
        EXPECT_EQ(style::StringWidth(out.substr(start, nl - start)), c.panelWidth);
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    }
  }
  // Height 3: five lines, title and subtitle centred (one blank line above).
  auto out = style::StripANSI(RenderMetricChart("T", "S", "a", "b", {1, 2}, 60, 3, false, ""));
  EXPECT_EQ(out.substr(0, 14), std::string(14, ' '));
  EXPECT_EQ(out.substr(out.find('\n') + 1, 2), "T ");
}

TEST(MetricChartTest, LongTitleWrapsInItsColumn) {
  // The title wraps inside the 14-column heading; empty labels still get an 8-column label column,
  // so the panel stays at 57.
  auto out = style::StripANSI(RenderMetricChart("Consumer group lag", "", "", "", {}, 60, 4, false, ""));
  EXPECT_EQ(out.substr(out.find('\n') + 1, 14), "Consumer group");
  EXPECT_EQ(style::Width(out), 57);
}

}  // namespace
}  // namespace tui
