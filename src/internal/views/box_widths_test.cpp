// Boxes the views draw side by side (cards, chart panels, the MirrorMaker 2
// diagram) over the widths a terminal commonly has: no line outgrows the room
// it is drawn in, and no box loses a corner.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/views/charts.hpp"
#include "internal/views/display.hpp"
#include "internal/views/mm2.hpp"
#include "internal/views/mm2_diagram.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/testdata_test.hpp"
#include "style/width.hpp"

namespace views {
namespace {

std::vector<std::string> boxLines(const std::string& block) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const auto nl = block.find('\n', start);
    out.push_back(stripANSI(block.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// What is wrong with plain lines drawn in `width` columns ("" when nothing):
// a line wider than that, or a box corner whose partner on the same line is
// missing (a box cut at the right loses its right-hand corners).
std::string boxFaults(const std::vector<std::string>& lines, int width) {
  static const std::pair<std::string_view, std::string_view> kCorners[] = {
      {"╭", "╮"}, {"╰", "╯"}, {"┌", "┐"}, {"└", "┘"}};
  auto count = [](std::string_view line, std::string_view what) {
    int n = 0;
    for (auto p = line.find(what); p != std::string_view::npos; p = line.find(what, p + what.size())) ++n;
    return n;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    if (style::StringWidth(l) > width) return fmt::format("line {} is {} wide, over {}: {}", i, style::StringWidth(l), width, l);
    for (const auto& [left, right] : kCorners) {
      if (count(l, left) != count(l, right)) return fmt::format("line {} has unpaired {} {}: {}", i, left, right, l);
    }
  }
  return "";
}

TEST(BoxWidthsTest, CardLinesStayInsideTheCard) {
  const std::vector<cardItem> items = {{"Health", "92%"},
                                       {"Issues", "2 err / 5 warn"},
                                       {"Replica disk", "1023.9MB"},
                                       {"", "a value wider than any card here"},
                                       {"a label wider than any card here", "7"},
                                       {"", ""}};
  for (int width : {12, 13, 16, 18, 20, 25, 30}) {
    const auto lines = boxLines(renderCard("Signals", items, width));
    ASSERT_EQ(lines.size(), items.size() + 3) << "title, one line per item, borders; width " << width;
    for (const auto& l : lines) EXPECT_EQ(style::StringWidth(l), width) << l;
    EXPECT_EQ(boxFaults(lines, width), "");
    // The value keeps its place before the label does.
    EXPECT_NE(lines[3].find(width >= 18 ? "2 err / 5 warn" : "2 err"), std::string::npos) << width << ": " << lines[3];
    EXPECT_NE(lines[5].find("…"), std::string::npos) << "a value cut shows it: " << lines[5];
  }
  // Where both fit, the label stays whole; with little room it is cut, never
  // to a lone letter.
  EXPECT_EQ(boxLines(renderCard("S", items, 25))[3], "│ Issues 2 err / 5 warn │");
  EXPECT_EQ(boxLines(renderCard("S", items, 22))[3], "│ Is… 2 err / 5 warn │");
  EXPECT_EQ(boxLines(renderCard("S", items, 20))[3], "│   2 err / 5 warn │");
  EXPECT_EQ(boxLines(renderCard("S", items, 18))[3], "│ 2 err / 5 warn │");
  EXPECT_EQ(boxLines(renderCard("S", items, 16))[3], "│ 2 err / 5 w… │");
}

TEST(BoxWidthsTest, ChartPanelsSideBySideWhileTheyFitElseStacked) {
  // Long bounds widen a chart's labels, and so its least width.
  const auto charts = [] {
    return std::vector<chartSpec>{metricChart({1, 123456789.5}, "Total lag", false)};
  };
  struct Case {
    int room;
    int panel;  // 0: one above the other
  };
  const Case cases[] = {{40, 0}, {60, 0}, {76, 37}, {77, 38}, {78, 38}, {81, 40}, {98, 48}, {118, 58}};
  for (const auto& c : cases) {
    const std::string pair = chartPanelPair(c.room, "Consumer read/s", charts(), "Replication latency ◦sim", charts());
    const auto lines = boxLines(pair);
    EXPECT_EQ(boxFaults(lines, c.room), "") << "room " << c.room;
    if (c.panel > 0) {
      EXPECT_EQ(style::StringWidth(lines[0]), 2 * c.panel + 1) << "room " << c.room;
      EXPECT_TRUE(lines[1].starts_with("│Consumer read/s")) << lines[1];
      EXPECT_NE(lines[1].find("│ │Replication latency ◦sim"), std::string::npos) << lines[1];
    } else {
      EXPECT_EQ(style::StringWidth(lines[0]), c.room) << "room " << c.room;
      EXPECT_NE(lines[1].find("Consumer read/s"), std::string::npos);
      EXPECT_EQ(lines[1].find("Replication"), std::string::npos) << "stacked: " << lines[1];
    }
  }
  EXPECT_GT(chartPanelLeast("Total lag", charts()), chartPanelLeast("Total lag", {metricChart({1}, "Total lag", false)}));
}

TEST(BoxWidthsTest, OverviewPageFitsItsWidth) {
  live::wsStore s;
  namespace td = testdata;
  td::put(s, "kafka/signals",
          td::M({{"health-score",
                  td::M({{"percentage", td::F(92.7)},
                         {"status", td::K("warn")},
                         {"stats", td::M({{"n-error", td::I(2)}, {"n-warn", td::I(5)}, {"n-ok", td::I(1234)}})}})}}));
  s.metricSeries["signals.health.score"] = {{1, 90}, {2, 92}, {3, 91}};
  struct Case {
    int width;  // the page's: the window less its border
    int cardsPerRow;
  };
  const Case cases[] = {{78, 3}, {84, 3}, {98, 3}, {100, 3}, {101, 6}, {108, 6}, {118, 6}};
  for (const auto& c : cases) {
    const auto lines = boxLines(*overviewBody(s, c.width));
    EXPECT_EQ(boxFaults(lines, c.width), "") << "width " << c.width;
    EXPECT_EQ(static_cast<int>(boxLines(lines[0]).size()), 1);
    const auto corners = [](const std::string& l) {
      int n = 0;
      for (auto p = l.find("╭"); p != std::string::npos; p = l.find("╭", p + 1)) ++n;
      return n;
    };
    EXPECT_EQ(corners(lines[0]), c.cardsPerRow) << "width " << c.width << ": " << lines[0];
    // The Signals card: one line per item, the counts on theirs.
    EXPECT_TRUE(lines[4].starts_with("│ ")) << "width " << c.width << ": " << lines[4];
    EXPECT_NE(lines[4].find("2 err"), std::string::npos) << "width " << c.width << ": " << lines[4];
    EXPECT_TRUE(lines[5].starts_with("╰")) << "width " << c.width << ": " << lines[5];
  }
}

TEST(BoxWidthsTest, MM2DiagramRowsFitTheTreeWithMarkerAndScrollbar) {
  const std::chrono::system_clock::time_point at{};
  const mm2DiagramInput in{
      .source = "east", .target = "west", .topic = "orders", .position = 2, .partitions = 1000, .groups = 6};
  for (int width = 96; width <= 124; width += 2) {
    const auto rows = mm2TopicDiagram(in, width, at);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> lines;
    for (const auto& r : rows) lines.push_back("▌ " + stripANSI(r.Line));
    EXPECT_EQ(boxFaults(lines, width - 2), "") << "tree width " << width;
  }
}

TEST(BoxWidthsTest, MM2StatusChartsFitTheStatus) {
  const std::chrono::system_clock::time_point at{};
  // The status is the tree width less a blank at each side.
  for (int width : {60, 78, 84, 98, 118}) {
    EXPECT_EQ(boxFaults(boxLines(mm2Charts(width, at)), width - 2), "") << "tree width " << width;
  }
}

}  // namespace
}  // namespace views
