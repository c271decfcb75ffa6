#include "internal/shell/filter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

std::vector<std::string> shownFirstCells(const App& a, int view = 0) {
  std::vector<std::string> out;
  for (const auto& r : a.views[view].table.Rows()) out.push_back(r.at(0));
  return out;
}

TEST(FilterTest, TableFilterFollowsEveryKeystroke) {
  Harness h({testing::tableView("Topics", "t", {{"orders", "1"}, {"Payments", "2"}, {"audit", "3"}}),
             testing::tableView("Other", "o", {{"z"}})});
  h.start();
  h.keys({"/", "P", "a"});
  EXPECT_EQ(h.app.focus, focusFilter);
  EXPECT_EQ(shownFirstCells(h.app), (std::vector<std::string>{"Payments"}));
  EXPECT_TRUE(h.shows("/Pa"));
  // Enter closes the bar and keeps the filter, shown in the title.
  h.key("enter");
  EXPECT_EQ(h.app.focus, focusNormal);
  EXPECT_TRUE(h.shows("Topics [1] <Pa>"));
  EXPECT_FALSE(h.shows("/Pa"));
  // "/" again starts from the query in force; esc clears it.
  h.keys({"/", "esc"});
  EXPECT_EQ(shownFirstCells(h.app).size(), 3u);
  // Switching views clears it too.
  h.keys({"/", "x", "enter", "2", "1"});
  EXPECT_EQ(h.app.search.query, "");
  EXPECT_EQ(shownFirstCells(h.app).size(), 3u);
}

// A filter that hid every row leaves no selection; when rows come back the
// first one is selected again, so row keys work without moving first.
TEST(FilterTest, SelectionReturnsWithTheRows) {
  Harness h({testing::tableView("T", "t", {{"a1"}, {"a2"}, {"a3"}})});
  h.start();
  h.keys({"down", "down", "/", "z"});
  EXPECT_EQ(h.app.views[0].table.Cursor(), -1);
  EXPECT_TRUE(h.app.currentDetailRow().empty());
  h.key("backspace");
  EXPECT_EQ(h.app.views[0].table.Cursor(), 0);
  EXPECT_EQ(h.app.currentDetailRow(), (Row{"a1", ""}));
  // Up and down move the table without leaving the filter.
  h.key("down");
  EXPECT_EQ(h.app.focus, focusFilter);
  EXPECT_EQ(h.app.currentDetailRow(), (Row{"a2", ""}));
}

Resource treeView() {
  return Resource{.Name = "Tree", .Key = "tree", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
                    auto heading = [](std::string t) { return TreeItem{.Line = t, .Plain = t}; };
                    auto row = [](std::string t) {
                      return TreeItem{.Line = "\x1b[1m" + t + "\x1b[0m", .Plain = t, .Key = "t|" + t, .Ref = t,
                                      .Selectable = true};
                    };
                    return std::vector<TreeItem>{heading("Topics"), row("orders"), row("payments"),
                                                 heading("Groups"), row("billing")};
                  }};
}

TEST(FilterTest, TreeCursorSkipsHeadingsAndFilterHidesThem) {
  Harness h({treeView()});
  h.start();
  // The cursor starts on the first selectable line.
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|orders"});
  h.keys({"j", "j"});
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|billing"});
  h.key("j");  // nothing below: stays
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|billing"});
  h.key("g");
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|orders"});
  h.key("G");
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|billing"});
  EXPECT_TRUE(h.shows("▌ billing"));
  EXPECT_TRUE(h.shows("Tree [5]"));

  // A query matching only a heading shows nothing: headings are hidden.
  h.keys({"/", "g", "r", "o", "u", "p"});
  EXPECT_TRUE(h.shows("(no items)"));
  EXPECT_TRUE(h.app.currentDetailRow().empty());
  h.key("esc");
  h.keys({"/", "P", "A", "Y"});
  EXPECT_TRUE(h.shows("Tree [1]"));
  EXPECT_EQ(h.app.currentDetailRow(), Row{"t|payments"});
}

TEST(FilterTest, TreeWithoutSelectableLines) {
  Resource r{.Name = "T", .Key = "t", .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
               return std::vector<TreeItem>{{.Line = "a", .Plain = "a"}, {.Line = "b", .Plain = "b"}};
             }};
  Harness h({r});
  h.start();
  EXPECT_TRUE(h.shows("▌ a"));
  EXPECT_TRUE(h.app.currentDetailRow().empty());
}

// A tree with `head` lines before its selectable rows and `tail` after them,
// none of which the cursor can land on.
Resource edgeTree(int head, int rows, int tail) {
  return Resource{.Name = "Edges", .Key = "edges", .Tree = [=](int, int) -> rt::Result<std::vector<TreeItem>> {
                    std::vector<TreeItem> items;
                    auto plain = [&](const std::string& t) { items.push_back({.Line = t, .Plain = t}); };
                    for (int i = 0; i < head; ++i) plain("head " + std::to_string(i));
                    for (int i = 0; i < rows; ++i) {
                      const std::string id = std::to_string(i);
                      items.push_back(
                          {.Line = "row " + id, .Plain = "row " + id, .Key = "r|" + id, .Selectable = true});
                    }
                    for (int i = 0; i < tail; ++i) plain("tail " + std::to_string(i));
                    return items;
                  }};
}

void edgeKeys(Harness& h, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    if (k == "wheel+" || k == "wheel-") {
      const auto b = k == "wheel+" ? tea::MouseButton::WheelDown : tea::MouseButton::WheelUp;
      h.send(tea::MouseMsg{.x = 5, .y = 5, .button = b});
    } else {
      h.key(k);
    }
  }
}

std::vector<std::string> times(int n, const std::string& k) {
  return std::vector<std::string>(static_cast<std::size_t>(n), k);
}

// "G", then `n` times `k`.
std::vector<std::string> fromEnd(int n, const std::string& k) {
  auto out = times(n, k);
  out.insert(out.begin(), "G");
  return out;
}

// The lines before the first selectable row and after the last one are
// reached by the keys and the wheel; the cursor stays on a selectable row.
TEST(FilterTest, LinesBeyondTheSelectableRowsAreReachable) {
  struct Case {
    const char* name;
    int head, rows, tail;
    std::vector<std::string> keys;
    const char* shown;
    const char* cursor;
    bool cursorShown;
  };
  const Case cases[] = {
      {"G", 2, 4, 40, {"G"}, "tail 39", "r|3", false},
      {"end", 2, 4, 40, {"end"}, "tail 39", "r|3", false},
      {"pgdown", 2, 4, 40, times(20, "pgdown"), "tail 39", "r|3", false},
      {"wheel down", 2, 4, 40, times(20, "wheel+"), "tail 39", "r|3", false},
      {"a short tail shows with the last row", 2, 4, 3, times(3, "j"), "tail 2", "r|3", true},
      {"g", 40, 4, 2, {"G", "g"}, "head 0", "r|0", false},
      {"home", 40, 4, 2, {"G", "home"}, "head 0", "r|0", false},
      {"pgup", 40, 4, 2, fromEnd(20, "pgup"), "head 0", "r|0", false},
      {"wheel up", 40, 4, 2, fromEnd(20, "wheel-"), "head 0", "r|0", false},
      {"a short head shows with the first row", 2, 30, 0, fromEnd(29, "k"), "head 0", "r|0", true},
  };
  for (const auto& c : cases) {
    Harness h({edgeTree(c.head, c.rows, c.tail)});
    h.start(80, 20);
    edgeKeys(h, c.keys);
    EXPECT_TRUE(h.shows(c.shown)) << c.name << "\n" << h.screen();
    EXPECT_EQ(h.app.currentDetailRow(), Row{c.cursor}) << c.name;
    const std::string row = "▌ row " + std::string(c.cursor).substr(2);
    EXPECT_EQ(h.shows(row), c.cursorShown) << c.name << "\n" << h.screen();
  }
}

// Back from the end, the window returns to the cursor before the cursor
// moves: every tail line is passed on the way, and the last row is in sight
// when the cursor leaves it.
TEST(FilterTest, WindowComesBackBeforeTheCursorMoves) {
  Harness h({edgeTree(2, 4, 40)});
  h.start(80, 20);
  h.key("G");
  bool sawFirstTail = false;
  for (int k = 0; k < 60 && h.app.currentDetailRow() == Row{"r|3"}; ++k) {
    sawFirstTail = sawFirstTail || h.shows("tail 0");
    ASSERT_FALSE(h.shows("tail 39") && h.shows("▌ row 3")) << "the tail does not fit with the row";
    if (h.shows("▌ row 3")) {
      h.key("k");
      EXPECT_EQ(h.app.currentDetailRow(), Row{"r|2"});
      break;
    }
    h.key("k");
  }
  EXPECT_TRUE(sawFirstTail);
  EXPECT_EQ(h.app.currentDetailRow(), Row{"r|2"});
  EXPECT_TRUE(h.shows("▌ row 2"));
}

// A source of lines that counts the lines it builds.
struct countedLines final : LineSource {
  mutable std::atomic<int> built{0};
  std::string Line(std::size_t n) const override {
    ++built;
    return "\x1b[1mrow-" + std::to_string(n) + "\x1b[0m";
  }
};

// A thousand rows whose lines are built when drawn: a frame builds the rows
// in its window once, the filter and the row keys reach every row.
TEST(FilterTest, LazyLinesAreBuiltForTheWindowOnly) {
  auto lines = std::make_shared<countedLines>();
  Resource r{.Name = "Many", .Key = "many", .Tree = [lines](int, int) -> rt::Result<std::vector<TreeItem>> {
               std::vector<TreeItem> items;
               for (std::size_t n = 0; n < 1000; ++n) {
                 const std::string id = std::to_string(n);
                 items.push_back({.Plain = "row-" + id, .Key = "k|" + id, .Selectable = true, .Lines = lines,
                                  .LineRow = n});
               }
               return items;
             }};
  Harness h({r});
  h.start(80, 24);
  EXPECT_TRUE(h.shows("▌ row-0"));
  EXPECT_TRUE(h.shows("row-1"));
  const int first = lines->built;
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 24);
  EXPECT_TRUE(h.shows("row-2"));
  EXPECT_EQ(lines->built, first);  // kept: the next frame builds nothing
  // The filter matches rows never drawn; the selection is the row's key.
  h.keys({"/", "r", "o", "w", "-", "9", "9", "9"});
  EXPECT_TRUE(h.shows("Many [1]"));
  EXPECT_TRUE(h.shows("▌ row-999"));
  EXPECT_EQ(h.app.currentDetailRow(), Row{"k|999"});
  EXPECT_EQ(lineOf(h.app.views[0].tree[999]), "\x1b[1mrow-999\x1b[0m");
}

struct Dyn {
  std::shared_ptr<DynamicData> data = std::make_shared<DynamicData>();
  Resource view(bool withID) const {
    Resource r{.Name = "Records", .Key = "rec", .Dynamic = [d = data]() -> rt::Result<DynamicData> { return *d; }};
    if (withID) r.RowID = [](const Row& row) { return row.at(0); };
    return r;
  }
  void columns(int n) {
    data->Columns.clear();
    for (int i = 0; i < n; ++i) data->Columns.push_back({"C" + std::to_string(i), "", 20});
  }
};

TEST(FilterTest, DynamicColumnsPageAndKeepTheirPlace) {
  Dyn d;
  d.columns(5);
  d.data->Rows = {{"k1", "a", "b", "c", "hidden-d"}, {"k2", "e", "f", "g", "h"}};
  Harness h({d.view(false)});
  h.start(80, 24);  // 78 inner cells: the first column and two more
  EXPECT_EQ(h.app.views[0].table.Columns().size(), 3u);
  for (int i = 0; i < 5; ++i) h.key("right");
  EXPECT_EQ(h.app.views[0].colStart, 3);  // the first and the last column
  EXPECT_EQ(h.app.views[0].table.Columns().back().Title, "C4");
  // The filter matches cells out of sight; the current row is the whole row.
  h.keys({"/", "h", "i", "d", "enter"});
  EXPECT_EQ(h.app.views[0].table.Rows().size(), 1u);
  EXPECT_EQ(h.app.currentDetailRow().size(), 5u);
  h.keys({"/", "esc"});
  // A reload that keeps five columns keeps the page; three move it back.
  h.run(h.app.loadCmd(0, true));
  EXPECT_EQ(h.app.views[0].colStart, 3);
  d.columns(3);
  h.run(h.app.loadCmd(0, true));
  EXPECT_EQ(h.app.views[0].colStart, 0);
  // "left" and "right" are taken even when the page cannot move.
  h.key("left");
  EXPECT_EQ(h.app.views[0].colStart, 0);
}

TEST(FilterTest, DynamicSelectionFollowsRowID) {
  for (bool withID : {true, false}) {
    Dyn d;
    d.columns(2);
    d.data->Rows = {{"k1", "a"}, {"k2", "b"}, {"k3", "c"}};
    Harness h({d.view(withID)});
    h.start();
    h.key("down");
    ASSERT_EQ(h.app.currentDetailRow().at(0), "k2");
    d.data->Rows = {{"k0", "new"}, {"k1", "a"}, {"k2", "b"}, {"k3", "c"}};
    h.run(h.app.loadCmd(0, true));
    // With RowID the same row stays selected; without, the same position.
    EXPECT_EQ(h.app.currentDetailRow().at(0), withID ? "k2" : "k1") << withID;
  }
}

TEST(FilterTest, WideFirstColumnStillShowsOnePagedColumn) {
  Dyn d;
  d.data->Columns = {{"Wide", "", 200}, {"Next", "", 5}, {"Last", "", 5}};
  d.data->Rows = {{"w", "n", "l"}};
  Harness h({d.view(false)});
  h.start(60, 20);
  ASSERT_EQ(h.app.views[0].table.Columns().size(), 2u);
  EXPECT_EQ(h.app.views[0].table.Columns()[1].Title, "NEXT");
}

TEST(FilterTest, RowMatching) {
  EXPECT_TRUE(rowMatches({"Orders", "x"}, "ord"));
  EXPECT_TRUE(rowMatches({"a", "PAY"}, "pay"));
  EXPECT_FALSE(rowMatches({"a b"}, "ab"));
  EXPECT_TRUE(rowMatches({"ÄBC"}, "Äbc"));  // only ASCII letters fold
  EXPECT_FALSE(rowMatches({}, "x"));
}

}  // namespace
}  // namespace shell
