/*
 * Tests the ACL table's width split, header alignment, sorting with stable row keys, DENY
 * highlighting and name matching. Records come from the testdata helpers. Operation is stored as a
 * keyword, not a string, yet it still shows as READ in the Plain text.
 */
#include "internal/views/acl_table.hpp"

#include <gtest/gtest.h>

#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using namespace testdata;

Value acl(const char* resource, const char* principal, const char* permission, const char* pattern) {
  return M({{"resource", S(resource)},
            {"principal", S(principal)},
            {"permission", S(permission)},
            {"operation", Value::Keyword("READ")},
            {"pattern", S(pattern)},
            {"pattern-type", S("LITERAL")}});
}

TEST(ACLTableTest, PatternColumnTakesTheRest) {
  struct Case {
    int width;
    bool withResource;
    int pattern;
  };
  // Worked: 120-94=26 and 120-83=37. At 100 with Resource, 100-94=6 is raised to 12, and
  // 100-83=17. At 0, the result is the floor of 12.
  const Case cases[] = {{120, true, 26}, {120, false, 37}, {100, true, 12}, {100, false, 17}, {0, false, 12}};
  for (const auto& c : cases) {
    auto w = aclWidths(c.width, c.withResource);
    EXPECT_EQ(w[c.withResource ? 4 : 3], c.pattern) << c.width << " " << c.withResource;
  }
  // The header is as wide as the rows: two blanks, the columns, one blank between them.
  auto header = aclHeaderLine(120, true, shell::SortState{});
  // The columns are 10+28+6+16+26+9+15 = 110 cells wide.
  EXPECT_EQ(style::StringWidth(header), 2 + 110 + 6);
  EXPECT_EQ(stripANSI(header).substr(0, 26), "  RESOURCE ▲ PRINCIPAL  ");
}

TEST(ACLTableTest, RowsSortKeepTheirKeysAndMarkDeny) {
  // The positions skip 1, as for a list element that is counted but is not one of these records.
  std::vector<aclRow> rows = {
      {0, acl("TOPIC", "User:zed", "ALLOW", "orders")},
      {2, acl("TOPIC", "User:amy", "DENY", "pay")},
      {3, acl("GROUP", "User:bob", "deny", "g1")},
  };
  live::rowIndex index;
  auto items = aclItems(rows, 100, false, "tacl", index, shell::SortState{});
  ASSERT_EQ(items.size(), 3u);
  // With no state chosen, the rows sort on the first column, which is Principal here because
  // Resource is hidden.
  EXPECT_EQ(items[0].Key, "tacl|2");  // by Principal ascending, keys keep the list positions
  EXPECT_EQ(items[1].Key, "tacl|3");
  EXPECT_EQ(items[2].Key, "tacl|0");
  EXPECT_EQ(live::strOf(live::kw(index.at("tacl|0"), "principal")), "User:zed");
  EXPECT_EQ(items[0].Plain, "User:amy DENY READ pay TOPIC");  // the resource is searchable while hidden
  EXPECT_TRUE(items[0].Selectable);
  const auto st = viewStyles();
  EXPECT_NE(items[0].Line.find(st->err.Render("DENY  ")), std::string::npos);
  // The lower-case "deny" finds no error-styled cell, because only the exact "DENY" is
  // highlighted.
  EXPECT_EQ(items[1].Line.find(st->err.Render("deny  ")), std::string::npos);
  EXPECT_EQ(stripANSI(items[1].Line).substr(0, 36), "User:bob                     deny   ");

  // Sorting by Access descending: DENY/deny are equal ignoring case, the
  // principal then breaks the tie.
  live::rowIndex index2;
  auto byAccess = aclItems(rows, 100, true, "acl", index2, shell::SortState{.Name = "Access", .Desc = true});
  EXPECT_EQ(byAccess[0].Key, "acl|3");
  EXPECT_EQ(byAccess[1].Key, "acl|2");
  EXPECT_EQ(byAccess[2].Key, "acl|0");
}

TEST(ACLTableTest, MatchesName) {
  struct Case {
    const char *pattern, *type, *name;
    bool want;
  };
  // "MATCH" is neither "*" nor PREFIXED, so it falls back to exact comparison. The "Orders" case
  // shows that the name is compared case-sensitively.
  const Case cases[] = {
      {"*", "LITERAL", "anything", true},   {"*", "", "x", true},
      {"ord", "PREFIXED", "orders", true},  {"ord", "prefixed", "orders", true},
      {"ord", "LITERAL", "orders", false},  {"orders", "LITERAL", "orders", true},
      {"orders", "LITERAL", "Orders", false}, {"orders", "MATCH", "orders", true},
      {"pay", "PREFIXED", "orders", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aclMatchesName(c.pattern, c.type, c.name), c.want) << c.pattern << " " << c.type << " " << c.name;
  }
}

}  // namespace
}  // namespace views
