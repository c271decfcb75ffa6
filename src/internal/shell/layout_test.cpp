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

}  // namespace
}  // namespace shell
