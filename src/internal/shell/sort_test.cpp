#include <gtest/gtest.h>

#include "internal/shell/app.hpp"

namespace shell {
namespace {

TEST(SortTest, NumbersBeforeTextsAndCaseIgnored) {
  const std::vector<Row> rows{{"10"}, {" 9 "}, {"abc"}, {"Abd"}, {""}, {"1e3"}};
  std::vector<std::string> asc, desc;
  for (const auto& r : sortRows(rows, 0, false)) asc.push_back(r[0]);
  for (const auto& r : sortRows(rows, 0, true)) desc.push_back(r[0]);
  EXPECT_EQ(asc, (std::vector<std::string>{" 9 ", "10", "1e3", "", "abc", "Abd"}));
  EXPECT_EQ(desc, (std::vector<std::string>{"Abd", "abc", "", "1e3", "10", " 9 "}));
  // Equal cells keep their load order both ways; a missing cell is empty.
  const std::vector<Row> ties{{"b", "1"}, {"a", "2"}, {"b", "3"}, {}};
  std::vector<std::string> order;
  for (const auto& r : sortRows(ties, 0, true)) order.push_back(r.empty() ? "-" : r[1]);
  EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2", "-"}));
  EXPECT_EQ(compareCells("NaN", "5"), 0);
}

}  // namespace
}  // namespace shell

#include "internal/shell/sort_keys.hpp"
#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

TEST(SortTest, CapitalLettersFlipAndStartDescending) {
  Resource r = testing::tableView("Topics", "topics", {{"b", "1"}, {"a", "3"}, {"c", "2"}});
  r.Columns = {{"Topic", "a", 8}, {"Messages", "b", 8}};
  Harness h({r});
  h.start();
  struct Step {
    std::string key, label, first;
  } steps[] = {
      {"T", "by topic ▼", "c"},  // the first column, in force: flips
      {"T", "", "a"},            // back to ascending: no label
      {"M", "by messages ▼", "a"},
      {"M", "by messages ▲", "b"},
      {"T", "", "a"},            // another column: the first starts ascending
      {"<", "by messages ▲", "b"},
  };
  for (const auto& s : steps) {
    h.key(s.key);
    EXPECT_EQ(h.app.sortLabel(0), s.label) << s.key;
    EXPECT_EQ(h.app.views[0].table.Rows()[0][0], s.first) << s.key;
  }
  // The header marks the hot keys and the arrow on the sorted column.
  EXPECT_TRUE(h.shows("TOPIC"));
  EXPECT_TRUE(h.shows("MESSA… ▲"));  // cut to its 8 cells
}

// Tree and dynamic views sort their own rows: the shell hands them the
// choice (per inner tab) before each load and reloads after a change.
TEST(SortTest, DelegatedSortPerTabAndForgottenOnSwitch) {
  auto applied = std::make_shared<std::vector<std::string>>();
  auto tab = std::make_shared<int>(0);
  auto view = [applied, tab] {
    return Resource{
        .Name = "Groups",
        .Key = "groups",
        .Tree = [](int, int) -> rt::Result<std::vector<TreeItem>> {
          return std::vector<TreeItem>{{.Line = "g", .Plain = "g", .Key = "g", .Selectable = true}};
        },
        .Sort = SortSpec{.Tab = [tab] { return *tab; },
                         .TabColumns = [](int t) {
                           return t == 0 ? std::vector<std::string>{"Group", "Lag"}
                                         : std::vector<std::string>{"Member", "Host", "Lag"};
                         },
                         .Apply = [applied](const SortState& s) {
                           applied->push_back(std::to_string(s.Tab) + ":" + s.Name + (s.Desc ? "▼" : "▲"));
                         }}};
  };
  struct Rebind : Switcher {
    std::function<Resource()> make;
    std::vector<Resource> Bind(const std::string&, const std::string&) override { return {make()}; }
    rt::Result<std::vector<Option>> Clusters(const std::string&) override { return std::vector<Option>{}; }
    rt::Result<std::vector<std::string>> Tenants() override { return std::vector<std::string>{}; }
  };
  auto sw = std::make_shared<Rebind>();
  sw->make = view;
  Harness h({view()}, sw);
  h.start();
  // Installed, then before the first load: the first column, ascending.
  EXPECT_EQ(*applied, (std::vector<std::string>{"0:Group▲", "0:Group▲"}));
  applied->clear();
  h.key("L");  // Lag: pushed by the silent reload that follows
  EXPECT_EQ(*applied, (std::vector<std::string>{"0:Lag▼"}));
  *tab = 1;  // another inner tab has its own choice
  h.key("H");
  EXPECT_EQ(applied->back(), "1:Host▼");
  *tab = 0;
  EXPECT_EQ(h.app.sortLabel(0), "by lag ▼");
  // A switch forgets every choice.
  applied->clear();
  h.run(h.app.applySwitch("t", "c"));
  EXPECT_EQ(applied->front(), "0:Group▲");
  EXPECT_EQ(h.app.sortLabel(0), "");
}

TEST(SortTest, SortHeaderCutsByCells) {
  Harness keepProfile({testing::tableView("T", "t", {})});
  const SortState desc{.Col = 0, .Desc = true, .Keys = {'m'}, .ShowKeys = true};
  struct Case {
    std::string title;
    int width;
    SortState state;
    std::string want;
  } cases[] = {
      {"MESSAGES", 6, desc, "MES… ▼"},
      {"MESSAGES", 2, desc, "M…"},
      {"MESSAGES", 12, desc, "MESSAGES ▼  "},
      {"主题名称", 6, desc, "主… ▼ "},  // two cells each: "主题" would not leave room for "…"
      {"主题", 4, SortState{.Col = 1}, "主题"},
  };
  for (const auto& c : cases) {
    const std::string got = style::StripANSI(SortHeader(c.title, 0, c.width, c.state, style::Style()));
    EXPECT_EQ(got, c.want) << c.title << "@" << c.width;
    EXPECT_EQ(style::StringWidth(got), c.width) << c.title << "@" << c.width;
  }
}

}  // namespace
}  // namespace shell
