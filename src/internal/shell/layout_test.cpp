#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"
#include "internal/tui/theme.hpp"

namespace shell {
namespace {

using testing::Harness;

TEST(LayoutTest, ScrollbarColumn) {
  struct Case {
    int total, visible, pos;
    bool header;
    std::string want;
  } cases[] = {
      {10, 10, 0, true, ""},  // all fits
      {10, 0, 0, false, ""},
      {10, 4, 0, false, "█\n│\n│\n│"},
      {10, 4, 9, true, " \n│\n│\n│\n█"},  // the thumb reaches the bottom on the last row
      {8, 4, 4, false, "│\n█\n█\n│"},     // thumb of 4*4/8 = 2
  };
  Harness keepProfile({testing::tableView("T", "t", {})});
  for (const auto& c : cases) {
    EXPECT_EQ(style::StripANSI(scrollbarColumn(c.total, c.visible, c.pos, c.header)), c.want)
        << c.total << "/" << c.visible << "@" << c.pos;
  }
}

TEST(LayoutTest, ContextBlock) {
  struct Case {
    Meta meta;
    std::string pin, internal, conn;
    std::vector<std::string> want;
  } cases[] = {
      {{}, "", "", "", {""}},
      {{.Context = "dev", .TenantID = "acme"}, "topic t1", "hidden (3)", "",
       {"Context: dev     Focus: topic t1", "Tenant:  acme    Internal: hidden (3)"}},
      {{}, "", "hidden (1)", "BUSY", {"", "    Internal: hidden (1)", "Feed: BUSY"}},
  };
  for (const auto& c : cases) {
    Harness h({testing::tableView("T", "t", {})}, nullptr, c.meta);
    h.app.pinLabel = [p = c.pin] { return p; };
    h.app.internalLabel = [i = c.internal] { return i; };
    h.app.conn = [s = c.conn] { return s; };
    h.start();
    std::vector<std::string> got;
    const std::string block = style::StripANSI(h.app.contextBlock());
    std::size_t at = 0;
    while (true) {
      auto nl = block.find('\n', at);
      got.push_back(block.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(LayoutTest, LoadingScreenShowsTheBannerWhenItFits) {
  Resource a = testing::tableView("A", "a", {{"x"}});
  a.Ready = [] { return false; };
  Resource b = testing::tableView("B", "b", {{"y"}});
  b.Ready = [] { return true; };
  for (int height : {24, 18}) {
    Harness h({a, b});
    h.start(80, height);
    EXPECT_TRUE(h.shows("Loading live data … 1/2 views  50%")) << height;
    EXPECT_EQ(h.shows("████████ ██████"), height == 24) << height;
  }
  Harness h({a, b});
  h.app.loadStatus = [] { return std::string("Receiving snapshot … 12 KB"); };
  h.start();
  EXPECT_TRUE(h.shows("Receiving snapshot … 12 KB"));
}

TEST(LayoutTest, PanelTitleAndBodies) {
  Resource summary{.Name = "Overview", .Key = "ov", .Summary = [] {
                     return rt::Result<std::vector<SummaryItem>>(
                         std::vector<SummaryItem>{{"Brokers", "3"}, {"Topics", "12"}});
                   }};
  Resource empty{.Name = "Empty", .Key = "e", .Tree = [](int, int) {
                   return rt::Result<std::vector<TreeItem>>(std::vector<TreeItem>{});
                 }};
  Resource longName = testing::tableView(std::string(90, 'N'), "n", {});
  Harness h({summary, empty, longName});
  h.start(60, 20);
  EXPECT_TRUE(h.shows("┌──────────────────────── Overview ────────────────────────┐"));
  EXPECT_TRUE(h.shows("Brokers   3"));
  EXPECT_TRUE(h.shows("Topics    12"));
  h.key("/");  // no filter on a text view
  EXPECT_EQ(h.app.focus, focusNormal);
  h.key("2");
  EXPECT_TRUE(h.shows("(no items)"));
  h.key("3");
  // A title wider than the panel leaves no rule around it.
  EXPECT_TRUE(h.lines()[2].starts_with("┌ NNNN"));
}

TEST(LayoutTest, StatusSitsAboveTheBodyWithARule) {
  Resource r = testing::tableView("T", "t", {{"a"}});
  r.Status = [] { return std::string("2 partitions under-replicated"); };
  Harness h({r});
  h.start(40, 16);
  const auto lines = h.lines();
  EXPECT_EQ(lines[2].substr(0, 3), "┌");
  EXPECT_TRUE(lines[3].starts_with("│ 2 partitions under-replicated"));
  EXPECT_TRUE(lines[4].starts_with("│──────"));
  EXPECT_TRUE(lines[5].find("A ▲") != std::string::npos);
}

TEST(LayoutTest, ErrorBodyAndPaintedLines) {
  Resource bad{.Name = "Bad", .Key = "bad", .Envelope = "items", .Columns = {{"A", "a", 4}},
               .Fetch = [] { return rt::Result<std::string>(std::string(R"({"other":[]})")); }};
  Harness h({bad});
  h.start();
  EXPECT_TRUE(h.shows("error: response has no \"items\" field"));

  // On a themed terminal each line starts on the theme's background, every
  // reset falls back to it, and lines are padded to the window.
  tui::SetProfile(style::Profile::ANSI256);
  const std::string painted = paintBackground("a\x1b[1mb\x1b[0mc", 6);
  const std::string prefix = tui::framePrefix();
  EXPECT_EQ(prefix, "\x1b[48;5;16m\x1b[38;5;231m");
  EXPECT_EQ(painted, prefix + "a\x1b[1mb\x1b[0m" + prefix + "c   \x1b[0m");
}

// At 80x24 a row wider than the pane is cut beside the scrollbar, and the
// status above it at the panel's edge: a number cut there shows "…", never
// its leading digits ("3" of "3.3GB").
TEST(LayoutTest, ANumberCutByThePaneEndsInAnEllipsis) {
  Resource r{.Name = "Brokers", .Key = "b", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
               std::vector<TreeItem> items;
               for (int i = 1; i <= 40; ++i) {
                 // The replica disk starts in the pane's last cell: the cut keeps only its "3".
                 std::string cells = fmt::format("{:<73}3.3GB", fmt::format("broker {}", i));
                 items.push_back({.Line = "\x1b[1m" + cells + "\x1b[0m", .Plain = cells, .Key = fmt::format("b|{}", i),
                                  .Selectable = true});
               }
               return items;
             }};
  r.Status = [] { return fmt::format("{:<63}messages 16.04M", "brokers 40"); };
  Harness h({r});
  h.start(80, 24);
  // The row's cells: without the panel's borders and the scrollbar column.
  auto rowText = [](std::string line) {
    for (std::string_view cut : {"│", "│", "█"}) {
      if (line.ends_with(cut)) line.resize(line.size() - cut.size());
      while (line.ends_with(' ')) line.pop_back();
    }
    return line;
  };
  int rows = 0;
  for (const auto& line : h.lines()) {
    if (line.find("broker ") != std::string::npos) {
      ++rows;
      EXPECT_TRUE(rowText(line).ends_with("…")) << line;
    }
    if (line.find("messages") != std::string::npos) {
      EXPECT_TRUE(rowText(line).ends_with("messages 16.…")) << line;
    }
  }
  EXPECT_GT(rows, 10);
}

// From 80x20 on, a table or tree under a status keeps its header and two
// rows: the status gives way (the view's own shorter form when it has one,
// else cut; a tree's keeps its last line, the tree's column header), and
// the row under the cursor is on screen and is the one Enter opens.
TEST(LayoutTest, AStatusGivesWayToTheRowsUnderIt) {
  auto tall = [](int n, const std::string& last) {
    std::string s;
    for (int i = 1; i < n; ++i) s += fmt::format("s{}\n", i);
    return s + last;
  };
  std::vector<Row> rows;
  for (int i = 1; i <= 8; ++i) rows.push_back({fmt::format("r{}", i)});
  Resource table = testing::tableView("T", "t", rows);
  table.Status = [&] { return tall(20, "s20"); };
  table.KeyField = "a";
  table.Detail = [](const std::string& key) -> rt::Result<std::vector<SummaryItem>> {
    return std::vector<SummaryItem>{{"row", key}};
  };
  Resource folded = table;
  folded.Key = "f";
  folded.StatusFit = [](int lines) { return fmt::format("fit in {}", lines); };
  Resource tree{.Name = "Tree", .Key = "tr", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
                  std::vector<TreeItem> items;
                  for (int i = 1; i <= 8; ++i) {
                    const std::string line = fmt::format("r{}", i);
                    items.push_back({.Line = line, .Plain = line, .Key = line, .Selectable = true});
                  }
                  return items;
                }};
  tree.Status = [&] { return tall(20, "HEADER"); };
  tree.RowDetail = [](const Row& row) -> rt::Result<std::vector<SummaryItem>> {
    return std::vector<SummaryItem>{{"row", row.empty() ? "" : row[0]}};
  };

  struct Case {
    const char* view;  // its key
    int w, h;
    std::string header, fitted, opened;
  } cases[] = {
      {"1", 80, 20, "A ▲", "s1", "T · r2"},         {"1", 100, 20, "A ▲", "s1", "T · r2"},
      {"1", 80, 24, "A ▲", "s1", "T · r2"},         {"2", 80, 20, "A ▲", "fit in 10", "T · r2"},
      {"2", 80, 24, "A ▲", "fit in 14", "T · r2"},  {"3", 80, 20, "HEADER", "s1", "row   r2"},
      {"3", 100, 20, "HEADER", "s1", "row   r2"}, {"3", 80, 24, "HEADER", "s1", "row   r2"},
  };
  for (const auto& c : cases) {
    const std::string name = fmt::format("view {} at {}x{}", c.view, c.w, c.h);
    Harness h({table, folded, tree});
    h.start(c.w, c.h);
    h.key(c.view);
    auto lines = h.lines();
    ASSERT_LE(static_cast<int>(lines.size()), c.h) << name;
    auto find = [&](const std::string& text) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
      }
      return -1;
    };
    const int header = find(c.header), bottom = find("└");
    EXPECT_GE(find(c.fitted), 0) << name;
    ASSERT_GE(header, 0) << name;
    if (c.header == "HEADER") {
      EXPECT_TRUE(lines[header + 1].starts_with("│───")) << name;
    }
    const int first = find("r1"), second = find("r2");
    EXPECT_GT(first, header) << name;
    EXPECT_EQ(second, first + 1) << name;
    EXPECT_LT(second, bottom) << name;
    h.key("down");
    lines = h.lines();
    EXPECT_EQ(find("r2"), second) << name << ": the window stays";
    // The cursor further down takes the window with it.
    h.keys({"down", "down", "down"});
    lines = h.lines();
    EXPECT_GT(find("r5"), find(c.header)) << name;
    EXPECT_LT(find("r5"), find("└")) << name;
    h.keys({"up", "up", "up", "enter"});
    EXPECT_TRUE(h.shows(c.opened)) << name << "\n" << h.screen();
  }
}

// Labels are padded by display cells: a wide label lines its value up.
TEST(LayoutTest, SummaryLabelsPadByCells) {
  Harness keepProfile({testing::tableView("T", "t", {})});
  EXPECT_EQ(style::StripANSI(renderSummary({{"主题", "a"}, {"Topic", "b"}, {"é", "c"}})),
            "主题    a\nTopic   b\né       c");
}

}  // namespace
}  // namespace shell
