#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

// n nodes in one layer (no edges): a row of boxes at least 20 cells wide.
std::shared_ptr<tui::Graph> wideGraph(int n, std::string prefix = "n") {
  auto g = std::make_shared<tui::Graph>();
  g->Title = "Topology";
  for (int i = 0; i < n; ++i) g->Nodes.push_back({.ID = prefix + std::to_string(i), .Title = "node " + std::to_string(i)});
  g->Detail = [](const std::string& id) { return std::vector<std::string>{"id " + id}; };
  return g;
}

// n nodes in a chain: one layer each, taller than the window.
std::shared_ptr<tui::Graph> tallGraph(int n) {
  auto g = wideGraph(n);
  for (int i = 1; i < n; ++i) g->Edges.push_back({g->Nodes[i - 1].ID, g->Nodes[i].ID, ""});
  return g;
}

struct GraphView {
  std::shared_ptr<std::shared_ptr<tui::Graph>> next = std::make_shared<std::shared_ptr<tui::Graph>>();
  std::shared_ptr<bool> fail = std::make_shared<bool>(false);
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  Resource view() const {
    Resource r = testing::tableView("Jobs", "jobs", {{"j1", "x"}});
    r.RowGraph = [n = next, f = fail, l = log](const Row& row) -> rt::Result<std::shared_ptr<tui::Graph>> {
      l->push_back("graph " + row[0]);
      if (*f) return rt::Fail("gone");
      return *n;
    };
    return r;
  }
};

// The display column at which `needle` starts on the first screen line
// holding it, or -1.
int columnOf(Harness& h, const std::string& needle) {
  for (const auto& l : h.lines()) {
    if (auto at = l.find(needle); at != std::string::npos) return style::StringWidth(l.substr(0, at));
  }
  return -1;
}

TEST(GraphViewTest, OpensFullPanelBesideItsSidePanelAndCloses) {
  struct Case {
    int width, side, window;
  } cases[] = {{100, 42, 55}, {60, 29, 28}};
  for (const auto& c : cases) {
    GraphView gv;
    *gv.next = wideGraph(2);
    auto closed = std::make_shared<int>(0), opened = std::make_shared<int>(0);
    (*gv.next)->OnOpen = [opened] { ++*opened; };
    (*gv.next)->OnClose = [closed] { ++*closed; };
    Harness h({gv.view()});
    h.start(c.width, 30);
    h.key("enter");
    ASSERT_EQ(h.app.focus, focusGraph);
    EXPECT_EQ(*opened, 1);
    EXPECT_TRUE(h.shows(" Topology "));
    EXPECT_TRUE(h.shows("mouse or ←/→ select node · esc back"));
    // The side panel's border starts right of the canvas window and a gap.
    EXPECT_EQ(columnOf(h, "╭"), 1 + c.window + 1) << c.width;
    EXPECT_EQ(columnOf(h, "╮"), 1 + c.window + 1 + c.side - 1) << c.width;
    EXPECT_TRUE(h.shows("id n0"));
    h.key("tab");
    EXPECT_TRUE(h.shows("id n1"));
    h.key("q");
    EXPECT_EQ(h.app.focus, focusNormal);
    EXPECT_EQ(*closed, 1);
    EXPECT_FALSE(h.app.graph);
  }
}

// The frame of an unchanged graph is kept; anything it was drawn from
// changing (the panel's lines, a new graph of the same size) draws anew.
TEST(GraphViewTest, AnUnchangedFrameIsKeptAndAChangedOneRedrawn) {
  GraphView gv;
  *gv.next = wideGraph(2);
  auto panel = std::make_shared<std::string>("fetching");
  (*gv.next)->Detail = [panel](const std::string&) { return std::vector<std::string>{*panel}; };
  Harness h({gv.view()});
  h.start(100, 30);
  h.key("enter");
  EXPECT_TRUE(h.shows("fetching"));
  const std::string first = h.app.View();
  EXPECT_EQ(h.app.View(), first);
  *panel = "answered";
  EXPECT_TRUE(h.shows("answered"));
  *gv.next = wideGraph(2, "m");
  (*gv.next)->Nodes[0].Title = "renamed";
  h.send(refreshMsg{});
  EXPECT_TRUE(h.shows("renamed"));
}

TEST(GraphViewTest, NoGraphFallsBackAndEmptyGraphShowsPlaceholder) {
  GraphView gv;
  Resource r = gv.view();
  r.RowDetailText = [](const Row&) -> rt::Result<std::string> { return "the record"; };
  Harness h({r});
  h.start();
  h.key("enter");  // no graph: the row detail opens
  EXPECT_EQ(h.app.focus, focusDetail);
  EXPECT_TRUE(h.shows("the record"));
  h.key("esc");
  *gv.next = std::make_shared<tui::Graph>();
  (*gv.next)->Title = "Empty";
  h.key("enter");
  EXPECT_EQ(h.app.focus, focusGraph);
  EXPECT_TRUE(h.shows("(no graph)"));
  h.keys({"l", "tab", "L"});  // nothing to select
  EXPECT_EQ(h.app.graphSel, 0);
}

TEST(GraphViewTest, PanningFollowingAndTheHintRow) {
  GraphView gv;
  *gv.next = wideGraph(4);  // 4 boxes of 20 and gaps of 2: 86 cells in a window of 55
  Harness h({gv.view()});
  h.start(100, 30);
  h.key("enter");
  h.screen();
  EXPECT_EQ(h.app.graphLayout.w, 86);
  EXPECT_TRUE(h.shows(" HJKL pan · 0 recentre · ↔ 0% "));
  h.keys({"L", "L", "L"});
  EXPECT_FALSE(h.app.graphFollow);
  h.screen();
  EXPECT_EQ(h.app.graphOffX, 18);
  h.keys({"L", "L", "L"});
  h.screen();
  EXPECT_EQ(h.app.graphOffX, 31);  // held at the right edge
  EXPECT_TRUE(h.shows("↔ 100%"));
  h.key("0");  // following again: node 0 comes back into view
  h.screen();
  EXPECT_EQ(h.app.graphOffX, 0);
  // Selecting a box partly right of the window moves it just far enough.
  h.keys({"l", "l"});
  h.screen();
  const auto& r2 = h.app.graphLayout.rects[2];
  EXPECT_EQ(h.app.graphOffX, r2.x + r2.w - 55);

  // A graph that fits: no hint row, offsets 0 even after pan keys.
  *gv.next = wideGraph(2);
  Harness f({gv.view()});
  f.start(100, 30);
  f.keys({"enter", "J", "L"});
  EXPECT_FALSE(f.shows("HJKL pan"));
  EXPECT_EQ(f.app.graphOffX, 0);
  EXPECT_EQ(f.app.graphOffY, 0);
}

TEST(GraphViewTest, WheelPansAndThePointerSelects) {
  GraphView gv;
  *gv.next = tallGraph(8);
  Harness h({gv.view()});
  h.start(100, 30);
  h.key("enter");
  h.screen();
  ASSERT_GT(h.app.graphLayout.h, 30);
  auto wheel = [&] { h.send(tea::MouseMsg{.x = 5, .y = 8, .button = tea::MouseButton::WheelDown}); };
  wheel();
  wheel();
  EXPECT_FALSE(h.app.graphFollow);
  h.screen();
  EXPECT_EQ(h.app.graphOffY, 6);

  // The pointer resting on a box selects it; following does not change.
  const auto& box = h.app.graphLayout.rects[3];
  const int x = box.x + 1 - h.app.graphOffX + h.app.graphOriginX;
  const int y = box.y + 1 - h.app.graphOffY + h.app.graphOriginY;
  h.send(tea::MouseMsg{.x = x, .y = y, .button = tea::MouseButton::None, .action = tea::MouseAction::Motion});
  EXPECT_EQ(h.app.graphSel, 3);
  EXPECT_FALSE(h.app.graphFollow);
  // The screen shows that box where the hit test found it.
  const auto lines = h.lines();
  ASSERT_LT(y, static_cast<int>(lines.size()));
  EXPECT_NE(lines[static_cast<std::size_t>(y)].find("node 3"), std::string::npos) << h.screen();
}

TEST(GraphViewTest, RefreshKeepsTheSelectedNode) {
  GraphView gv;
  *gv.next = wideGraph(3);
  Harness h({gv.view()});
  h.app.refresh = std::make_shared<RefreshQueue>(1);
  h.start(100, 30);
  h.keys({"enter", "tab", "tab"});
  ASSERT_EQ(h.app.graphSel, 2);
  struct Case {
    std::shared_ptr<tui::Graph> next;
    bool fail;
    std::string selected;
  } cases[] = {
      {[] {
         auto g = wideGraph(3);
         std::swap(g->Nodes[0], g->Nodes[2]);
         return g;
       }(),
       false, "n2"},                  // moved: still selected
      {nullptr, false, "n2"},         // no graph: unchanged
      {wideGraph(3), true, "n2"},     // failing: unchanged
      {wideGraph(2, "m"), false, "m0"},  // gone: node 0
  };
  for (const auto& c : cases) {
    *gv.next = c.next;
    *gv.fail = c.fail;
    h.send(refreshMsg{});
    EXPECT_EQ(h.app.graph->Nodes[static_cast<std::size_t>(h.app.graphSel)].ID, c.selected);
  }
  EXPECT_EQ(gv.log->back(), "graph j1");  // asked again for the row it was opened for
}

TEST(GraphViewTest, FlowDiagramIsCentredAndSelectsByArrowsAndPointer) {
  GraphView gv;
  auto g = std::make_shared<tui::Graph>();
  g->Title = "Flow";
  g->Flow = true;
  g->Nodes = {{.ID = "src", .Title = "source"}, {.ID = "sink", .Title = "sink"}};
  g->Edges = {{"src", "sink", ""}};
  g->Detail = [](const std::string& id) { return std::vector<std::string>{"about " + id}; };
  *gv.next = g;
  Harness h({gv.view()});
  h.start(160, 40);
  h.key("enter");
  EXPECT_TRUE(h.shows("arrows or mouse select a node · esc back"));
  EXPECT_TRUE(h.shows("about src"));
  ASSERT_LT(h.app.graphLayout.w, h.app.innerWidth());
  EXPECT_EQ(h.app.graphOriginX, 1 + (h.app.innerWidth() - h.app.graphLayout.w) / 2);
  h.key("right");
  EXPECT_EQ(h.app.graphSel, 1);
  h.screen();
  const auto& box = h.app.graphLayout.rects[0];
  h.send(tea::MouseMsg{.x = box.x + h.app.graphOriginX + 1, .y = box.y + h.app.graphOriginY + 1,
                       .button = tea::MouseButton::Left, .action = tea::MouseAction::Press});
  EXPECT_EQ(h.app.graphSel, 0);
  EXPECT_TRUE(h.shows("about src"));
}

}  // namespace
}  // namespace shell
