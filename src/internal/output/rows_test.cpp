/*
 * Tests row options end to end: ParseRowOptions against its accepted forms and each error text,
 * and applyRowOptions against a five-row table built to hit missing, null, tied and mixed-type
 * cells. It also covers the unknown-column errors, compareCells ordering and normalizeColumn.
 */
#include <gtest/gtest.h>

#include "internal/output/output_internal.hpp"
#include "internal/output/rows.hpp"
#include "jsonv/parse.hpp"

namespace output {
namespace {

TEST(ParseRowOptions, Accepts) {
  // " Group Id =a=b" checks that the column is trimmed and normalised while the value keeps
  // everything after the first "=". "x=" checks that an empty value is allowed.
  auto o = ParseRowOptions(5, "Topic Name:DESC", {"state=RUNNING", " Group Id =a=b", "x="});
  ASSERT_TRUE(o) << o.error().Text();
  EXPECT_EQ(o->Limit, 5);
  EXPECT_EQ(o->SortBy, "topic_name");
  EXPECT_TRUE(o->SortDesc);
  ASSERT_EQ(o->Filters.size(), 3u);
  EXPECT_EQ(o->Filters[0].Column, "state");
  EXPECT_EQ(o->Filters[0].Value, "RUNNING");
  EXPECT_EQ(o->Filters[1].Column, "group_id");
  EXPECT_EQ(o->Filters[1].Value, "a=b");
  EXPECT_EQ(o->Filters[2].Value, "");
  auto asc = ParseRowOptions(0, "lag:asc", {});
  ASSERT_TRUE(asc);
  EXPECT_FALSE(asc->SortDesc);
  EXPECT_TRUE(ParseRowOptions(0, "", {})->IsZero());
  // SortDesc without a sort column still counts as no options.
  EXPECT_TRUE((RowOptions{.SortDesc = true}.IsZero()));
}

TEST(ParseRowOptions, Errors) {
  struct Case {
    int limit;
    std::string sort;
    std::vector<std::string> filters;
    std::string err;
  } cases[] = {
      {-1, "", {}, "--limit must be 0 or greater"},
      {0, "lag: desc", {}, "--sort-by \"lag: desc\": direction must be asc or desc"},
      {0, "lag:down", {}, "--sort-by \"lag:down\": direction must be asc or desc"},
      {0, " :oops", {}, "--sort-by \" :oops\": direction must be asc or desc"},  // direction checked first
      {0, ":desc", {}, "--sort-by \":desc\": missing column"},
      {0, "  ", {}, "--sort-by \"  \": missing column"},
      {0, "", {"state"}, "--filter \"state\": expected column=value"},
      {0, "", {"ok=1", " =x"}, "--filter \" =x\": expected column=value"},
  };
  // Each case must fail with exactly its text, with the sort or filter value quoted as given,
  // spaces included.
  for (const Case& c : cases) {
    auto o = ParseRowOptions(c.limit, c.sort, c.filters);
    ASSERT_FALSE(o) << c.err;
    EXPECT_EQ(o.error().Text(), c.err);
  }
}

// Parses a JSON array into one Row per element.
std::vector<Row> rows(std::string_view json) {
  auto v = jsonv::Parse(json);
  EXPECT_TRUE(v);
  std::vector<Row> out(v->Items().begin(), v->Items().end());
  return out;
}

// The "n" cells of the rows, comma-joined, to compare order at a glance.
std::string names(const std::vector<Row>& rs) {
  std::string out;
  for (const Row& r : rs) out += (out.empty() ? "" : ",") + cellString(r.Find("n"));
  return out;
}

// c lacks lag and d has a null lag, b and e tie at lag 9, b's state differs only by case, and mix
// holds a number beside texts.
constexpr std::string_view kRows = R"([
  {"n":"a","lag":10,"state":"RUNNING","mix":"abc"},
  {"n":"b","lag":9,"state":"running","mix":10},
  {"n":"c","state":"RUNNING"},
  {"n":"d","lag":null,"state":"","mix":"9"},
  {"n":"e","lag":9,"state":"RUNNING"}
])";

// Sorting by lag ascending puts empty c and d first in input order, then b and e tied at 9 in
// input order, then a at 10, giving "c,d,b,e,a". Descending gives "a,b,e,c,d".
TEST(ApplyRowOptions, FilterSortLimit) {
  struct Case {
    RowOptions opts;
    std::string want;
  } cases[] = {
      {{}, "a,b,c,d,e"},
      {{.Filters = {{"state", "RUNNING"}}}, "a,c,e"},
      {{.Filters = {{"state", "RUNNING"}, {"lag", "9"}}}, "e"},
      {{.Filters = {{"lag", ""}}}, "c,d"},  // missing and null match the empty text
      {{.SortBy = "lag"}, "c,d,b,e,a"},       // empty first, 9 before 10, stable
      {{.SortBy = "lag", .SortDesc = true}, "a,b,e,c,d"},
      {{.SortBy = "mix"}, "c,e,b,d,a"},  // a number against a text compares as texts: "10" < "9" < "abc"
      {{.Limit = 2, .SortBy = "n", .SortDesc = true}, "e,d"},
      {{.Limit = 9}, "a,b,c,d,e"},
  };
  for (const Case& c : cases) {
    std::vector<Row> rs = rows(kRows);
    auto st = applyRowOptions(rs, &c.opts);
    ASSERT_TRUE(st) << st.error().Text();
    EXPECT_EQ(names(rs), c.want) << c.want;
  }
}

// The first filter column missing from every row is reported ahead of the sort column. The list
// names each key seen in any row, sorted, including c whose value is null.
TEST(ApplyRowOptions, UnknownColumns) {
  std::vector<Row> rs = rows(R"([{"b":1},{"a":2,"c":null}])");
  RowOptions filter{.SortBy = "zz", .Filters = {{"a", "x"}, {"nope", "1"}}};
  auto st = applyRowOptions(rs, &filter);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "unknown column \"nope\" (available: a, b, c)");
  RowOptions sort{.SortBy = "zz"};
  st = applyRowOptions(rs, &sort);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "unknown column \"zz\" (available: a, b, c)");
  std::vector<Row> none;
  EXPECT_TRUE(applyRowOptions(none, &sort));  // nothing to check against
}

// Checks the empty-first rule, numeric order between numbers, and text order once a text is
// involved.
TEST(CompareCells, Order) {
  auto v = [](std::string_view s) { return *jsonv::Parse(s); };
  jsonv::Value nul = v("null"), nine = v("9"), ten = v("10"), sTen = v("\"10\""), t = v("true");
  EXPECT_EQ(compareCells(nullptr, &nul), 0);
  EXPECT_LT(compareCells(nullptr, &nine), 0);
  EXPECT_GT(compareCells(&nine, &nul), 0);
  EXPECT_LT(compareCells(&nine, &ten), 0);
  EXPECT_GT(compareCells(&nine, &sTen), 0);  // as texts
  EXPECT_LT(compareCells(&sTen, &t), 0);
}

TEST(NormalizeColumn, Forms) {
  EXPECT_EQ(normalizeColumn(" Topic Name "), "topic_name");
  EXPECT_EQ(normalizeColumn("LAG"), "lag");
}

}  // namespace
}  // namespace output
