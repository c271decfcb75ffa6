#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

TEST(TextPaneTest, TailLines) {
  struct Case {
    std::string text;
    int n;
    std::vector<std::string> lines;
    int dropped;
  } cases[] = {
      {"", 3, {""}, 0},
      {"a\nb\n\n\n", 3, {"a", "b"}, 0},  // line breaks at the end go
      {"\n\nx", 5, {"", "", "x"}, 0},
      {"a\r\nb", 5, {"a\r", "b"}, 0},  // a carriage return stays
      {"1\n2\n3\n4\n5", 2, {"4", "5"}, 3},
  };
  for (const auto& c : cases) {
    auto [lines, dropped] = tailLines(c.text, c.n);
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(dropped, c.dropped) << c.text;
  }
}

// A log pane: the text view's answers are handed out by the test.
struct Logs {
  std::shared_ptr<std::string> text = std::make_shared<std::string>("INFO start\nWARN disk\nINFO done\n");
  std::shared_ptr<std::vector<std::string>> rows = std::make_shared<std::vector<std::string>>();
  Resource view(bool tail = false) const {
    Resource r = testing::tableView("Jobs", "jobs", {{"j1", "x"}, {"j2", "y"}});
    r.Views = {{.Key = "L",
                .Help = "job log",
                .Title = [](const Row& row) { return row[0] == "j2" ? std::string() : "log of " + row[0]; },
                .Text = [t = text, rs = rows](const Row& row) -> rt::Result<std::string> {
                  rs->push_back(row[0]);
                  if (*t == "FAIL") return rt::Fail("gone");
                  return *t;
                },
                .Tail = tail},
               {.Key = "N", .Help = "no text"}};
    return r;
  }
};

TEST(TextPaneTest, OpensFiltersAndRefetchesForItsRow) {
  Logs logs;
  Harness h({logs.view()});
  h.start();
  h.key("N");  // no Text: nothing
  EXPECT_EQ(h.app.focus, focusNormal);
  h.key("L");
  EXPECT_EQ(h.app.focus, focusDetail);
  EXPECT_TRUE(h.shows(" log of j1 "));
  EXPECT_TRUE(h.shows(" WARN disk"));

  // The filter: typed, case-insensitive, shown in the title.
  h.key("/");
  h.type("Info");
  EXPECT_TRUE(h.shows("log of j1 /Info█"));
  EXPECT_FALSE(h.shows("WARN disk"));
  EXPECT_TRUE(h.shows(" INFO done"));
  h.key("enter");
  EXPECT_TRUE(h.shows("log of j1 <Info>"));
  h.key("/");
  h.type("Zz");
  EXPECT_TRUE(h.shows("(no lines match InfoZz)"));
  h.key("backspace");
  h.key("backspace");
  h.key("esc");  // while typing: clears it
  EXPECT_TRUE(h.shows("WARN disk"));
  h.key("/");
  h.type("warn");
  h.key("enter");
  h.key("esc");  // after enter: clears it, the pane stays
  EXPECT_EQ(h.app.focus, focusDetail);
  EXPECT_TRUE(h.shows("INFO start"));

  // "r" fetches again for the row the pane was opened on, and an error
  // keeps the lines it had.
  h.app.views[0].table.SetCursor(1);
  *logs.text = "FAIL";
  h.key("r");
  EXPECT_EQ(*logs.rows, (std::vector<std::string>{"j1", "j1"}));
  EXPECT_TRUE(h.shows("error: gone"));
  EXPECT_EQ(h.app.detail.text->lines.size(), 3u);
  h.key("esc");  // no filter: closes the pane
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_FALSE(h.app.detail.text);

  // A row the view does not apply to gives the notice and opens nothing.
  h.key("L");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_EQ(h.app.flash, "L is for another row: job log");
  EXPECT_TRUE(h.app.flashErr);
}

TEST(TextPaneTest, OnlyTheLatestFetchIsShown) {
  Logs logs;
  Harness h({logs.view()});
  h.start();
  *logs.text = "first";
  auto open = h.hold(h.app.Update(tea::KeyFromString("L")));
  *logs.text = "second";
  auto again = h.hold(h.app.Update(tea::KeyFromString("r")));
  EXPECT_TRUE(h.shows("loading…"));
  for (auto& m : again) h.send(m);
  for (auto& m : open) h.send(m);
  EXPECT_TRUE(h.shows(" second"));
  EXPECT_FALSE(h.shows(" first"));

  // An answer for a closed pane, or from before a switch, is dropped.
  auto late = h.hold(h.app.Update(tea::KeyFromString("r")));
  h.key("esc");
  for (auto& m : late) h.send(m);
  EXPECT_FALSE(h.app.detail.text);
  auto old = h.hold(h.app.Update(tea::KeyFromString("L")));
  ++h.app.epoch;
  for (auto& m : old) h.send(m);
  EXPECT_TRUE(h.app.detail.loading);
}

TEST(TextPaneTest, KeepsTheLast5000LinesAndFollowsTheTail) {
  Logs logs;
  std::string big;
  for (int i = 0; i < 12000; ++i) big += "line " + std::to_string(i) + "\n";
  *logs.text = big + "\n\n";
  Harness h({logs.view(true)});
  h.start(80, 24);
  h.key("L");
  EXPECT_EQ(h.app.detail.text->lines.size(), 5000u);
  EXPECT_EQ(h.app.detail.text->dropped, 7000);
  EXPECT_TRUE(h.app.detail.viewport.AtBottom());
  EXPECT_TRUE(h.shows(" line 11999"));
  h.app.detail.viewport.GotoTop();
  EXPECT_TRUE(h.shows(" (showing the last 5000 lines; 7000 earlier lines not shown)"));
  h.key("/");
  h.type("line 70");  // 7000..7099 and 700..709 are gone: 7000+ remain
  EXPECT_TRUE(h.app.detail.viewport.AtBottom());
  EXPECT_TRUE(h.shows(" line 7099"));
  h.key("esc");
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);

  *logs.text = "";
  Harness e({logs.view()});
  e.start();
  e.key("L");
  EXPECT_TRUE(e.shows(" (empty)"));
  EXPECT_TRUE(e.app.detail.viewport.AtTop());
}

// "?" opens the help even while the pane's filter is being typed.
TEST(TextPaneTest, HelpWinsOverTheLineFilter) {
  Logs logs;
  Harness h({logs.view()});
  h.start();
  h.key("L");
  h.key("/");
  h.key("?");
  EXPECT_EQ(h.app.focus, focusHelp);
  EXPECT_EQ(h.app.detail.text->filter, "");
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusDetail);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// A text fetched in steps: its progress is drawn in place of "loading…", and
// its handle reads closed once the pane closed or fetched anew.
TEST(TextPaneTest, SteppedTextShowsProgressAndLearnsOfTheClose) {
  auto handles = std::make_shared<std::vector<tui::progressHandle>>();
  Resource r = testing::tableView("Jobs", "jobs", {{"j1", "x"}});
  r.Views = {{.Key = "S",
              .Help = "steps",
              .TextSteps = [handles](const Row&, const tui::progressHandle& h) -> rt::Result<std::string> {
                handles->push_back(h);
                return std::string("all done");
              }}};
  Harness h({r});
  h.start();
  tea::Cmd fetch = h.app.Update(tea::KeyFromString("S"));
  ASSERT_TRUE(fetch);
  EXPECT_TRUE(h.shows("loading…"));
  h.app.detail.text->progress->set("task 2 of 3…");
  EXPECT_TRUE(h.shows("task 2 of 3…"));
  EXPECT_FALSE(h.shows("loading…"));
  h.send(fetch());
  EXPECT_TRUE(h.shows("all done"));
  ASSERT_EQ(handles->size(), 1u);
  EXPECT_FALSE(handles->front().closed());
  h.key("r");  // a new fetch: the first one's handle reads closed
  ASSERT_EQ(handles->size(), 2u);
  EXPECT_TRUE(handles->front().closed());
  EXPECT_FALSE(handles->back().closed());
  h.key("esc");
  EXPECT_FALSE(h.app.detail.text);
  EXPECT_TRUE(handles->back().closed());
}

}  // namespace
}  // namespace shell
