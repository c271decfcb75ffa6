#include "internal/shell/keys.hpp"

#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

// A table view whose callbacks write what they were called with into a log.
struct Recorder {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  Resource view(std::vector<Row> rows) const {
    Resource r = testing::tableView("Groups", "groups", std::move(rows));
    r.Columns = {{"Group", "a", 8}, {"Lag", "b", 6}};
    auto l = log;
    auto rec = [l](std::string s) { l->push_back(std::move(s)); };
    r.OnPin = [rec](const Row& row) {
      rec("pin " + row.at(0));
      return true;
    };
    r.OnContinue = [rec] { rec("continue"); };
    r.OnCycleTab = [rec](int step) { rec("tab " + std::to_string(step)); };
    r.OnCancel = [rec] { rec("cancel"); };
    r.OnToggleRow = [rec](const Row& row) {
      rec("toggle " + row.at(0));
      return row.at(0) == "g1";
    };
    r.Actions = {
        {.Key = "P", .Help = "purge", .Form = [rec](const Row&) {
           rec("action P");
           return std::shared_ptr<tui::ActionForm>();
         }},
        {.Key = "j", .Help = "jump", .Form = [](const Row&) { return std::make_shared<tui::ActionForm>(); }},
        {.Key = "R", .Help = "restart", .Form = [rec](const Row& row) {
           rec("action R " + std::to_string(row.size()));
           return std::shared_ptr<tui::ActionForm>();
         }},
    };
    return r;
  }
};

TEST(KeysTest, NormalFocusOffersKeysInOrder) {
  Recorder rec;
  const std::vector<Row> rows{{"g1", "5"}, {"g2", "9"}};
  auto pins = std::make_shared<std::string>();
  struct Case {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> log;
    focusKind focus = focusNormal;
    std::string flash;
    int cursor = 0;
  } cases[] = {
      // A capital hot key sorts (G is Group's letter), it does not jump.
      {"sort hot key", {"G"}, {}, focusNormal, "", 0},
      // "P" with nothing pinned goes on to the row action bound to it.
      {"P unpinned", {"P"}, {"action P"}, focusNormal, "P is for another row: purge"},
      // A row action wins over the navigation letter it shares.
      {"action over nav", {"j"}, {}, focusActionForm, "", 0},
      {"action without form", {"R"}, {"action R 2"}, focusNormal, "R is for another row: restart"},
      {"pin", {"p"}, {"pin g1"}},
      {"enter toggles", {"enter"}, {"toggle g1"}},
      {"continue", {"c"}, {"continue"}},
      {"inner tabs", {"]", "["}, {"tab 1", "tab -1"}},
      {"cancel", {"x"}, {"cancel"}},
      {"palette", {":"}, {}, focusPalette},
      {"help", {"?"}, {}, focusHelp},
      {"filter", {"/"}, {}, focusFilter},
      {"digit out of range", {"7"}, {}},
      {"digit zero", {"0"}, {}},
      {"navigation", {"down"}, {}, focusNormal, "", 1},
      {"esc does nothing", {"esc"}, {}},
  };
  for (const auto& c : cases) {
    rec.log->clear();
    Harness h({rec.view(rows), testing::tableView("Other", "o", {{"z"}})});
    h.app.pinLabel = [pins] { return *pins; };
    h.app.clearPins = [rec] { rec.log->push_back("clear pins"); };
    h.start();
    for (const auto& k : c.keys) h.key(k);
    EXPECT_EQ(*rec.log, c.log) << c.name;
    EXPECT_EQ(h.app.focus, c.focus) << c.name;
    EXPECT_EQ(h.app.flash, c.flash) << c.name;
    EXPECT_EQ(h.app.active, 0) << c.name;
    if (c.focus == focusNormal) {
      EXPECT_EQ(h.app.views[0].table.Cursor(), c.cursor) << c.name;
    }
  }
}

TEST(KeysTest, RowKeysOnAnEmptyTableAndPinnedClear) {
  Recorder rec;
  Harness h({rec.view({}), testing::tableView("Other", "o", {{"z"}})});
  auto pins = std::make_shared<std::string>("topic t1");
  h.app.pinLabel = [pins] { return *pins; };
  h.app.clearPins = [rec] { rec.log->push_back("clear pins"); };
  h.start();
  // "p" without a row is taken and does nothing; "R" asks the form with an
  // empty row and gives no notice; enter calls no toggle.
  h.keys({"p", "R", "enter"});
  EXPECT_EQ(*rec.log, (std::vector<std::string>{"action R 0"}));
  EXPECT_EQ(h.app.flash, "");
  // Something pinned: "P" clears the pins instead of reaching the action.
  h.key("P");
  EXPECT_EQ(rec.log->back(), "clear pins");
}

// A row action may be declared as a whole binding: each of its keys opens
// it, the notice and the help overlay use its own key text and description,
// and a disabled one lets the key through.
TEST(KeysTest, RowActionsDeclaredAsBindings) {
  auto log = std::make_shared<std::vector<std::string>>();
  Resource r = testing::tableView("T", "t", {{"a"}, {"b"}});
  r.Actions = {
      {.Key = components::Binding{.keys = {"D", "delete"}, .helpKey = "D / del", .helpDesc = "drop the row"},
       .Form = [log](const Row& row) {
         log->push_back("drop " + row.at(0));
         return std::shared_ptr<tui::ActionForm>();
       }},
      {.Key = components::Binding{.keys = {"j"}, .enabled = false}, .Help = "never"},
  };
  Harness h({r});
  h.start();
  h.keys({"D", "j", "delete"});
  EXPECT_EQ(*log, (std::vector<std::string>{"drop a", "drop b"}));  // "j" moved down, not to the action
  EXPECT_EQ(h.app.flash, "D / del is for another row: drop the row");
  h.key("?");
  EXPECT_TRUE(h.shows("D / del")) << h.screen();
  EXPECT_TRUE(h.shows("drop the row"));
  EXPECT_FALSE(h.shows("never"));
}

TEST(KeysTest, SortKeysOnlyWithTwoSortColumns) {
  Harness h({testing::tableView("T", "t", {{"b", "1"}, {"a", "2"}, {"c", "3"}})});
  h.start();
  h.key("B");  // B's hot key: sorts descending
  EXPECT_TRUE(h.shows("T [3] by b ▼"));
  EXPECT_EQ(h.app.views[0].table.Rows()[0][1], "3");
  h.key(">");  // next column wraps to the first, ascending: no label
  EXPECT_FALSE(h.shows("by "));
  EXPECT_EQ(h.app.views[0].table.Rows()[0][0], "a");

  Resource one = testing::tableView("One", "one", {{"x"}, {"y"}, {"z"}});
  one.Columns = {{"G", "a", 8}};
  Harness g({one});
  g.start();
  g.key("G");  // no sorting here: jumps to the last row
  EXPECT_EQ(g.app.views[0].table.Cursor(), 2);
}

TEST(KeysTest, ViewSwitchingByNumberArrowsAndPalette) {
  Harness h({testing::tableView("Topics", "t2", {{"a"}}), testing::tableView("Groups", "to", {{"b"}}),
             testing::tableView("Brokers", "brokers", {{"c"}})},
            nullptr, Meta{.Context = "dev"});
  h.app.contexts = [] { return Contexts{.Options = {{"dev", "dev"}, {"Prod", "Prod"}}, .Current = "dev"}; };
  h.start();
  h.key("shift+left");
  EXPECT_EQ(h.app.active, 2);
  h.key("shift+right");
  EXPECT_EQ(h.app.active, 0);
  h.key("2");
  EXPECT_EQ(h.app.active, 1);
  // "to" begins Topics, which comes before the view whose key is "to".
  h.key(":");
  h.type("to");
  EXPECT_TRUE(h.shows(":to"));
  h.key("enter");
  EXPECT_EQ(h.app.active, 0);
  EXPECT_EQ(h.app.focus, focusNormal);
  h.key(":");
  h.type("BRO");
  h.key("enter");
  EXPECT_EQ(h.app.active, 2);
  // esc closes without running; nothing matches: nothing happens.
  h.key(":");
  h.type("q");
  h.key("esc");
  EXPECT_FALSE(h.quit);
  h.key(":");
  h.type("nothing");
  h.key("enter");
  EXPECT_EQ(h.app.active, 2);
  // A context name keeps its case.
  h.key(":");
  h.type("ctx Prod");
  h.key("enter");
  EXPECT_TRUE(h.quit);
  EXPECT_EQ(h.app.contextRequest, "Prod");
}

TEST(KeysTest, WheelMovesByFocus) {
  std::vector<Row> rows;
  for (int i = 0; i < 30; ++i) rows.push_back({"r" + std::to_string(i)});
  Harness h({testing::tableView("T", "t", rows)});
  h.start();
  auto wheel = [&](tea::MouseButton b) { h.send(tea::MouseMsg{.x = 5, .y = 5, .button = b}); };
  wheel(tea::MouseButton::WheelDown);
  EXPECT_EQ(h.app.views[0].table.Cursor(), 3);
  wheel(tea::MouseButton::WheelUp);
  wheel(tea::MouseButton::WheelUp);
  EXPECT_EQ(h.app.views[0].table.Cursor(), 0);
  h.key(":");
  wheel(tea::MouseButton::WheelDown);
  EXPECT_EQ(h.app.views[0].table.Cursor(), 0);
}

TEST(KeysTest, MouseOverAGraphNodeSelectsIt) {
  Harness h({testing::tableView("T", "t", {{"a"}})});
  h.start();
  h.app.graph = std::make_shared<tui::Graph>();
  h.app.focus = focusGraph;
  h.app.graphLayout.rects = {{0, 0, 4, 3}, {10, 0, 4, 3}};
  h.app.graphOriginX = 1;
  h.app.graphOriginY = 4;
  h.app.graphOffX = 2;
  h.send(tea::MouseMsg{.x = 9, .y = 5, .button = tea::MouseButton::None, .action = tea::MouseAction::Motion});
  EXPECT_EQ(h.app.graphSel, 1);
  h.send(tea::MouseMsg{.x = 30, .y = 5, .button = tea::MouseButton::None, .action = tea::MouseAction::Motion});
  EXPECT_EQ(h.app.graphSel, 1);
}

TEST(KeysTest, KeyMapHelp) {
  const keyMap k = defaultKeys();
  std::vector<std::string> shortKeys;
  for (const auto& b : k.ShortHelp()) shortKeys.push_back(b.helpKey + " " + b.helpDesc);
  EXPECT_EQ(shortKeys, (std::vector<std::string>{"? help", "/ filter", ": command", "ctrl+c quit"}));
  const auto full = k.FullHelp();
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].size() + full[1].size(), 14u);
  EXPECT_EQ(full[1].front().helpDesc, "details");
  EXPECT_EQ(full[1].back().helpDesc, "quit");
}

}  // namespace
}  // namespace shell
