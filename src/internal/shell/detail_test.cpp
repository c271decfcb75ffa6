#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

Resource rowsView(std::vector<Row> rows) {
  Resource r = testing::tableView("Topics", "topics", std::move(rows));
  r.Columns = {{"Topic", "a", 10}, {"Parts", "b", 6}};
  r.KeyField = "a";
  return r;
}

TEST(DetailTest, EnterOpensTheFirstSourceThatAnswers) {
  auto calls = std::make_shared<std::vector<std::string>>();
  struct Case {
    std::string name;
    std::function<void(Resource&)> set;
    focusKind focus;
    std::string title, body;
  } cases[] = {
      {"failing graph falls back to the row detail",
       [calls](Resource& r) {
         r.RowGraph = [](const Row&) -> rt::Result<std::shared_ptr<tui::Graph>> { return rt::Fail("no graph"); };
         r.RowDetail = [](const Row& row) -> rt::Result<std::vector<SummaryItem>> {
           return std::vector<SummaryItem>{{"Name", row[0]}, {"Partitions", row[1]}};
         };
       },
       focusDetail, "Topics record", "Name         t1"},
      {"row text wins over row items",
       [](Resource& r) {
         r.RowDetail = [](const Row&) -> rt::Result<std::vector<SummaryItem>> { return std::vector<SummaryItem>{}; };
         r.RowDetailText = [](const Row& row) -> rt::Result<std::string> { return "text of " + row[0]; };
       },
       focusDetail, "Topics record", "text of t1"},
      {"keyed text",
       [](Resource& r) {
         r.Detail = [](const std::string&) -> rt::Result<std::vector<SummaryItem>> { return std::vector<SummaryItem>{}; };
         r.DetailText = [](const std::string& key) -> rt::Result<std::string> { return "config of " + key; };
       },
       focusDetail, "Topics · t1", "config of t1"},
      {"keyed failure", [](Resource& r) {
         r.Detail = [](const std::string&) -> rt::Result<std::vector<SummaryItem>> { return rt::Fail("404"); };
       },
       focusDetail, "Topics · t1", "error: 404"},
      {"key column missing", [](Resource& r) {
         r.KeyField = "nope";
         r.Detail = [](const std::string&) -> rt::Result<std::vector<SummaryItem>> { return std::vector<SummaryItem>{}; };
       },
       focusNormal, "", ""},
  };
  for (const auto& c : cases) {
    Resource r = rowsView({{"t1", "3"}, {"t2", "6"}});
    c.set(r);
    Harness h({r});
    h.start();
    h.key("enter");
    EXPECT_EQ(h.app.focus, c.focus) << c.name;
    if (c.focus != focusDetail) continue;
    EXPECT_TRUE(h.shows(" " + c.title + " ")) << c.name << "\n" << h.screen();
    EXPECT_TRUE(h.shows(c.body)) << c.name << "\n" << h.screen();
    h.key("esc");
    EXPECT_EQ(h.app.focus, focusNormal) << c.name;
  }
}

// Stepping rows quickly: each step fetches the new row's detail, and only
// the latest fetch is shown, whatever order the answers come in.
TEST(DetailTest, SteppingRowsShowsOnlyTheLatestFetch) {
  Resource r = rowsView({{"t1", "3"}, {"t2", "6"}, {"t3", "9"}});
  r.RowDetailText = [](const Row& row) -> rt::Result<std::string> { return "detail " + row[0]; };
  Harness h({r});
  h.start();
  h.key("enter");
  EXPECT_TRUE(h.shows("detail t1"));
  auto second = h.hold(h.app.Update(tea::KeyFromString("l")));
  auto third = h.hold(h.app.Update(tea::KeyFromString("right")));
  EXPECT_TRUE(h.shows("detail t1"));  // the shown content stays until an answer
  for (auto& m : third) h.send(m);
  for (auto& m : second) h.send(m);
  EXPECT_TRUE(h.shows("detail t3"));
  EXPECT_FALSE(h.shows("detail t2"));
  // Past the last row the same row is fetched again.
  h.key("l");
  EXPECT_TRUE(h.shows("detail t3"));
  h.key("h");
  EXPECT_TRUE(h.shows("detail t2"));

  // An answer that arrives after the pane closed is dropped.
  auto late = h.hold(h.app.Update(tea::KeyFromString("h")));
  h.key("q");
  for (auto& m : late) h.send(m);
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_EQ(h.app.detail.viewport.View().find("detail t1"), std::string::npos);
}

TEST(DetailTest, TabbedDetailCyclesAndEdits) {
  auto edits = std::make_shared<std::vector<std::string>>();
  Resource r = rowsView({{"t1", "3"}});
  r.DetailTabs = [](const std::string&) -> rt::Result<std::vector<DetailTab>> {
    return std::vector<DetailTab>{{.Title = "Partitions", .Columns = {{"P", "", 4}}, .Rows = {{"0"}, {"1"}}},
                                  {.Title = "Configs", .Columns = {{"Name", "", 10}}, .Rows = {}},
                                  {.Title = "Offsets", .Columns = {{"Off", "", 6}}, .Rows = {{"42"}}}};
  };
  r.DetailEdit = [edits](const std::string& tab, const Row& row, bool all) -> std::shared_ptr<tui::PresetEditor> {
    edits->push_back(tab + ":" + (row.empty() ? "-" : row[0]) + (all ? ":all" : ":one"));
    if (tab == "Configs") return nullptr;
    auto ed = std::make_shared<tui::PresetEditor>();
    ed->Title = "Edit offsets";
    ed->Rows = {{.Label = "p0", .Key = "0", .Presets = {1}, .Value = "1"}};
    return ed;
  };
  Harness h({r});
  h.start();
  h.key("enter");
  EXPECT_TRUE(h.shows("Partitions [2]"));
  EXPECT_TRUE(h.shows("Offsets [1]"));
  EXPECT_TRUE(h.shows("tab switch active · ↑/↓ move · esc back · o edit row · a edit all"));
  std::vector<int> seen;
  for (const char* k : {"l", "l", "l", "h", "shift+tab", "tab"}) {
    h.key(k);
    seen.push_back(h.app.detail.activeTab);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 2, 1, 2}));
  h.key("tab");  // Configs: no row selected, still asked
  h.key("tab");
  h.key("o");
  EXPECT_EQ(h.app.focus, focusDetail);
  h.key("l");
  h.key("down");  // the table of the active tab moves
  h.key("a");
  EXPECT_EQ(*edits, (std::vector<std::string>{"Configs:-:one", "Offsets:42:all"}));
  EXPECT_EQ(h.app.focus, focusPresetEditor);
  // Closing the editor returns to the detail it was opened from.
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusDetail);
}

// An editor opened from the list returns to the list, not to a detail pane
// left over from another view.
TEST(DetailTest, EditorFromTheListReturnsToTheList) {
  auto reloads = std::make_shared<int>(0);
  Resource r = rowsView({{"t1", "3"}});
  r.Live = true;
  r.Fetch = [reloads]() -> rt::Result<std::string> {
    ++*reloads;
    return std::string(R"({"items":[{"a":"t1","b":"3"}]})");
  };
  r.DetailEdit = [](const std::string&, const Row&, bool) {
    auto ed = std::make_shared<tui::PresetEditor>();
    ed->Rows = {{.Label = "p0", .Key = "0", .Presets = {1}, .Value = "1"}};
    return ed;
  };
  Harness h({r});
  h.start();
  h.app.detail.title = "Other · leftover";
  // The live reload pauses while the editor has the keys.
  h.key("o");
  ASSERT_EQ(h.app.focus, focusPresetEditor);
  const int before = *reloads;
  h.send(wsTickMsg{});
  EXPECT_EQ(*reloads, before);
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_EQ(*reloads, before + 1);  // a live view catches up silently
}

TEST(DetailTest, EscReloadsOnlyALiveView) {
  for (bool live : {false, true}) {
    auto loads = std::make_shared<int>(0);
    Resource r = rowsView({{"t1", "3"}});
    r.Live = live;
    r.Fetch = [loads]() -> rt::Result<std::string> {
      ++*loads;
      return std::string(R"({"items":[{"a":"t1","b":"3"}]})");
    };
    r.RowDetailText = [](const Row&) -> rt::Result<std::string> { return "x"; };
    Harness h({r});
    h.start();
    h.key("enter");
    const int before = *loads;
    h.key("esc");
    EXPECT_EQ(*loads - before, live ? 1 : 0) << live;
  }
}

TEST(DetailTest, InspectHandsTheValueToTheTarget) {
  auto params = std::make_shared<std::vector<std::string>>();
  Resource src = rowsView({{"t1", "3"}});
  src.Inspect = InspectAction{.Target = "data"};
  Resource tree{.Name = "Tree",
                .Key = "tree",
                .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
                  return std::vector<TreeItem>{{.Line = "head", .Plain = "head", .Key = "h", .Selectable = true},
                                               {.Line = "row", .Plain = "row", .Key = "r", .Ref = "t9", .Selectable = true}};
                },
                .Inspect = InspectAction{.Target = "data"}};
  Resource data = testing::tableView("Data", "data", {{"d"}});
  data.Param = [params](const std::string& v) { params->push_back(v); };
  Harness h({src, tree, data});
  h.start();
  h.key("/");
  h.type("t1");
  h.key("enter");
  h.key("i");
  EXPECT_EQ(h.app.active, 2);
  EXPECT_EQ(*params, std::vector<std::string>{"t1"});
  EXPECT_EQ(h.app.search.query, "");  // the filter is cleared on the way
  // An empty Ref does nothing; a Ref jumps.
  h.key("2");
  h.key("i");
  EXPECT_EQ(h.app.active, 1);
  h.key("j");
  h.key("i");
  EXPECT_EQ(h.app.active, 2);
  EXPECT_EQ(params->back(), "t9");
  // Onto the active view itself: reloaded with "loading…", filter kept.
  h.app.resources[2].Inspect = InspectAction{.Target = "data"};
  h.app.resources[2].KeyField = "a";
  h.key("/");
  h.type("d");
  h.key("enter");
  auto held = h.hold(h.app.Update(tea::KeyFromString("i")));
  EXPECT_TRUE(h.shows("loading…"));
  EXPECT_EQ(h.app.search.query, "d");
  EXPECT_EQ(params->back(), "d");
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// A detail fetch runs in the background and may still run after its run of
// the loop ended, while Run swaps the theme (and so the styles): it hands
// back the view's text as it is, and the loop styles it on arrival.
TEST(DetailTest, FetchesLeaveTheStylingToTheLoop) {
  Resource r = rowsView({{"t1", "3"}});
  r.RowDetail = [](const Row&) -> rt::Result<std::vector<SummaryItem>> {
    return std::vector<SummaryItem>{{"Name", "t1"}};
  };
  testing::Harness h({r});
  h.start();
  tui::SetProfile(style::Profile::TrueColor);
  auto held = h.hold(h.app.Update(tea::KeyFromString("enter")));
  ASSERT_EQ(held.size(), 1u);
  const auto* m = tea::MsgAs<detailLoadedMsg>(held[0]);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->items);
  EXPECT_EQ(m->content, "");
  h.send(held[0]);
  EXPECT_NE(h.app.detail.viewport.View().find("\x1b["), std::string::npos);  // styled here
  tui::SetProfile(style::Profile::NoColor);
}

}  // namespace
}  // namespace shell
