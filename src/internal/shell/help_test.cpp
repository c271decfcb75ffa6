/*
 * Tests for the help overlay: which sections App::helpSections builds from a view's callbacks, how
 * the overlay is drawn and scrolled inside the frame, and which keys close it and where focus goes
 * back to. Each test builds a Harness from one or more Resource views, starts it and sends keys
 * through h.key. It then reads app state (focus, helpSections) or the rendered screen. The two
 * helpers below reduce sections to their titles and entry keys, so that whole ordered lists can be
 * compared with one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

// Section titles in order, so the expected sequence of section names can be checked in one
// assertion.
std::vector<std::string> titles(const std::vector<helpSection>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.title);
  return out;
}

// Key text of each entry of one section, in order; the tests compare exact lists, so order
// matters.
std::vector<std::string> keysOf(const helpSection& s) {
  std::vector<std::string> out;
  for (const auto& e : s.entries) out.push_back(e.keys);
  return out;
}

// Table-driven: each case gives a view and the exact keys expected in the first section, the
// view's own. It also says whether a "Moving" section is expected between that section and
// "Everywhere".
TEST(HelpTest, TheViewSectionFollowsItsCallbacks) {
  auto noop = [](const Row&) { return false; };
  // pins sets app.clearPins before start; keys is the full expected first-section list; moving
  // says whether "Moving" appears among the titles.
  struct Case {
    std::string name;
    Resource view;
    bool pins;
    std::vector<std::string> keys;
    bool moving;
  } cases[] = {
      {"bare tree, one sort column",
       Resource{.Name = "Tree", .Key = "t", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> { return {}; },
                .Sort = SortSpec{.Columns = {"Name"}}},
       false, {}, true},
      {"form and three sort columns", [] {
         // A table view with three columns and a form; its expected first section is esc, tab and
         // the marked-letter sort hint.
         Resource r = testing::tableView("Q", "q", {});
         r.Columns = {{"A", "a", 4}, {"B", "b", 4}, {"C", "c", 4}};
         r.Form = std::make_shared<tui::Form>();
         return r;
       }(),
       false, {"esc", "tab", "⇧ + marked letter"}, true},
      {"everything", [noop] {
         // Sets every callback this test checks. The expected key list fixes the order of their
         // entries, from "enter" through "x", including "P", which this case alone gets through
         // clearPins.
         Resource r = testing::tableView("All", "all", {});
         r.KeyField = "a";
         r.Detail = [](const std::string&) -> rt::Result<std::vector<SummaryItem>> { return std::vector<SummaryItem>{}; };
         r.OnCycleTab = [](int) {};
         r.OnPin = noop;
         r.Inspect = InspectAction{.Target = "x"};
         r.Actions = {{.Key = "r", .Help = "reset"}, {.Key = "ctrl+d", .Help = "delete"}};
         r.Views = {{.Key = "L", .Help = "logs"}};
         r.DetailEdit = [](const std::string&, const Row&, bool) { return std::shared_ptr<tui::PresetEditor>(); };
         r.OnContinue = [] {};
         r.OnCancel = [] {};
         return r;
       }(),
       true,
       {"enter", "[ / ]", "⇧ + marked letter", "< / >", "p", "P", "i", "r", "ctrl+d", "L", "o / a", "c", "x"},
       true},
      {"summary", Resource{.Name = "Sum", .Key = "s", .Summary = [] {
                             // A summary view: its first section is expected empty, and it is the
                             // only case with no "Moving" section.
                             return rt::Result<std::vector<SummaryItem>>(std::vector<SummaryItem>{});
                           }},
       false, {}, false},
  };
  for (auto& c : cases) {
    // A fresh harness per case, so focus and callbacks from one case cannot carry into the next.
    Harness h({c.view});
    // Set before start; only the "everything" case expects a "P" entry.
    if (c.pins) h.app.clearPins = [] {};
    h.start();
    h.key("?");
    // ASSERT, not EXPECT: if "?" did not open help, the section checks below would test nothing.
    ASSERT_EQ(h.app.focus, focusHelp) << c.name;
    const auto sections = h.app.helpSections();
    EXPECT_EQ(keysOf(sections.front()), c.keys) << c.name;
    std::vector<std::string> want{c.view.Name};
    if (c.moving) want.push_back("Moving");
    want.push_back("Everywhere");
    EXPECT_EQ(titles(sections), want) << c.name;
    // The "Everywhere" section has seven entries in every case, whatever the view provides.
    EXPECT_EQ(sections.back().entries.size(), 7u);
  }
}

TEST(HelpTest, OverlayDrawing) {
  Harness h({Resource{.Name = "Tree", .Key = "t", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
                        return std::vector<TreeItem>{};
                      }}});
  // 100x40 is large enough for the whole overlay to fit, unlike the 80x24 test below.
  h.start(100, 40);
  h.key("?");
  // The view's own section is empty: skipped, leaving an empty line at the
  // top (below the box's border and padding).
  std::vector<std::string> box;
  // Splits the ANSI-stripped overlay into lines. The piece after the last newline is kept too, and
  // the loop stops when no newline remains.
  for (std::string rest = style::StripANSI(h.app.helpView());;) {
    const auto nl = rest.find('\n');
    box.push_back(rest.substr(0, nl));
    if (nl == std::string::npos) break;
    rest = rest.substr(nl + 1);
  }
  ASSERT_GT(box.size(), 4u);
  // Row 2 may hold only spaces and the side border: the blank line left by the skipped view
  // section.
  EXPECT_EQ(box[2].find_first_not_of(" │"), std::string::npos) << box[2];
  EXPECT_NE(box[3].find("Moving"), std::string::npos) << box[3];
  const std::string s = h.screen();
  // Keys padded to the widest key of all sections, then two blanks.
  EXPECT_NE(s.find("  ↑ ↓ / j k     move"), std::string::npos) << s;
  // This key is 12 columns wide, the widest, so it gets only the two blanks. "↑ ↓ / j k" is 9 wide
  // and gets 3 + 2 = 5 spaces.
  EXPECT_NE(s.find("  1–9, ⇧← / ⇧→  switch view"), std::string::npos) << s;
  EXPECT_NE(s.find("? or esc to close"), std::string::npos);
  // "x" does nothing; the closing keys return where it was opened.
  h.key("x");
  EXPECT_EQ(h.app.focus, focusHelp);
  // enter is a closing key; focus returns to normal because help was opened from there.
  h.key("enter");
  EXPECT_EQ(h.app.focus, focusNormal);
  h.key("?");
  // ctrl+c quits even while the overlay has focus.
  h.key("ctrl+c");
  EXPECT_TRUE(h.quit);
}

// On an 80x24 terminal the overlay of a view with many keys is taller and
// wider than the panel: it stays inside the frame, its hint line stays in
// sight, and the arrow keys scroll it so the last entries can be read.
TEST(HelpTest, OverlayLargerThanThePanelScrolls) {
  // Nine actions with long help texts make the overlay both taller and wider than an 80x24 panel.
  Resource r = testing::tableView("Topics", "topics", {{"t1", "1"}});
  for (const char* k : {"n", "+", "e", "ctrl+d", "r", "z", "s", "y", "w"}) {
    r.Actions.push_back({.Key = k, .Help = std::string("an action with a rather long description of what it does, ") + k});
  }
  Harness h({r});
  h.start(80, 24);
  h.key("?");
  // Every rendered line must fit 80 columns. A line holding a left corner of the box must also
  // hold the matching right corner, so the box is not cut off on the right.
  auto fits = [&] {
    for (const auto& l : h.lines()) {
      EXPECT_LE(style::StringWidth(l), 80) << l;
      if (l.find("╭") != std::string::npos) {
        EXPECT_NE(l.find("╮"), std::string::npos) << l;
      }
      if (l.find("╰") != std::string::npos) {
        EXPECT_NE(l.find("╯"), std::string::npos) << l;
      }
    }
  };
  fits();
  EXPECT_TRUE(h.shows("? or esc to close")) << h.screen();
  // ctrl+c sits in the last section, so it is out of sight before scrolling; the two trailing
  // blanks match it as a key column, not as text.
  EXPECT_FALSE(h.shows("ctrl+c  ")) << h.screen();
  // Scrolls to the bottom; down never closes the overlay, so focus stays on help.
  for (int i = 0; i < 40; ++i) h.key("down");
  fits();
  EXPECT_TRUE(h.shows("ctrl+c  ")) << h.screen();
  EXPECT_TRUE(h.shows("? or esc to close")) << h.screen();
  EXPECT_EQ(h.app.focus, focusHelp);
  // k scrolls back up like up does, bringing the first action's text back into view.
  for (int i = 0; i < 40; ++i) h.key("k");
  EXPECT_TRUE(h.shows("an action with")) << h.screen();
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);
}

// Help contents while a detail text pane, a row text view and a graph have focus.
TEST(HelpTest, SectionsFromDetailTextPaneAndGraph) {
  Resource r = testing::tableView("Groups", "groups", {{"g1", "1"}});
  r.RowDetailText = [](const Row&) -> rt::Result<std::string> { return "x"; };
  r.DetailEdit = [](const std::string&, const Row&, bool) { return std::shared_ptr<tui::PresetEditor>(); };
  r.Views = {{.Key = "L", .Help = "log", .Text = [](const Row&) -> rt::Result<std::string> { return "x"; }}};
  Harness h({r});
  h.start();
  // Help opened from the detail pane gets a "<view> details" section with the pane's own keys.
  h.keys({"enter", "?"});
  auto s = h.app.helpSections();
  EXPECT_EQ(titles(s), (std::vector<std::string>{"Groups details", "Everywhere"}));
  EXPECT_EQ(keysOf(s[0]), (std::vector<std::string>{"tab / ⇧tab", "← / →", "o / a", "esc / q"}));
  h.key("q");  // back to the detail pane, not the list
  EXPECT_EQ(h.app.focus, focusDetail);
  // esc leaves the detail pane. L opens the row view that has a Text callback, so help then shows
  // the text-pane keys under the view's name.
  h.keys({"esc", "L", "?"});
  s = h.app.helpSections();
  EXPECT_EQ(titles(s), (std::vector<std::string>{"Groups", "Everywhere"}));
  EXPECT_EQ(keysOf(s[0]), (std::vector<std::string>{"↑ ↓ / pgup pgdn", "/", "r", "esc / q"}));
  // Closes the help and then the text pane, before a graph is set up by hand.
  h.keys({"esc", "esc"});

  // The graph and its focus are set directly on the app, with no key that opens it.
  h.app.graph = std::make_shared<tui::Graph>();
  h.app.focus = focusGraph;
  h.key("?");
  s = h.app.helpSections();
  EXPECT_EQ(titles(s), (std::vector<std::string>{"Graph", "Everywhere"}));
  // Closing help returns to the focus it was opened from, here the graph.
  h.key("enter");
  EXPECT_EQ(h.app.focus, focusGraph);
}

}  // namespace
}  // namespace shell
