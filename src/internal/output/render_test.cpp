/*
 * Tests the output package through Render and through the internal steps of table rendering. The
 * helpers render and renderErr call Render into a string. renderErr fills that string first, so it
 * can check that a failed render appends nothing. Tables are compared as whole box-drawn texts.
 * rowsOf shows extracted rows as "key=cell" lists, so the extraction rules can be checked without
 * drawing.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "internal/output/output.hpp"
#include "internal/output/output_internal.hpp"
#include "jsonv/parse.hpp"

namespace output {
namespace {

// The expectation reports the error text and lets the test go on, comparing whatever `out` holds.
std::string render(std::string_view body, std::string_view format, const RenderOptions* opts = nullptr) {
  std::string out;
  auto st = Render(out, body, format, opts);
  EXPECT_TRUE(st) << st.error().Text();
  return out;
}

// The "untouched" prefill proves a failed Render leaves `out` as it was; an unexpected success
// returns "".
std::string renderErr(std::string_view body, std::string_view format, const RenderOptions* opts = nullptr) {
  std::string out = "untouched";
  auto st = Render(out, body, format, opts);
  EXPECT_FALSE(st) << body;
  EXPECT_EQ(out, "untouched") << "nothing is written on error";
  return st ? "" : st.error().Text();
}

// Matching ignores case; the error quotes the name as given, keeping "Xml" capitalised.
TEST(ParseFormat, CanonicalNamesAndError) {
  EXPECT_EQ(ParseFormat("TABLE").value(), "table");
  EXPECT_EQ(ParseFormat("Json").value(), "json");
  EXPECT_EQ(ParseFormat("yaml").value(), "yaml");
  auto bad = ParseFormat("Xml");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "unknown output format \"Xml\": must be one of table, json, yaml");
}

// The reply has trailing text after the object, yet both renders succeed. It also holds integers
// beyond 2^53 and beyond 64 bits, a number beyond double range, a trailing zero (1.50) and an
// exponent (1E3).
constexpr std::string_view kNumbers =
    R"({"big":9007199254740993,"beyond64":12345678901234567891,"huge":1e400,"ratio":1.50,"k":1E3,"html":"<a&b>","list":[1234567.5,null]} tail)";

TEST(Render, JSONKeepsNumbersExact) {
  EXPECT_EQ(render(kNumbers, "json"), R"({
  "beyond64": 12345678901234567891,
  "big": 9007199254740993,
  "html": "\u003ca\u0026b\u003e",
  "huge": "1e400",
  "k": 1000,
  "list": [
    1234567.5,
    null
  ],
  "ratio": 1.5
}
)");
}

// YAML keeps the same integers and sorted keys, but it writes 1234567.5 in exponent form and
// leaves the html string unescaped.
TEST(Render, YAMLKeepsNumbersExact) {
  EXPECT_EQ(render(kNumbers, "yaml"), R"(beyond64: 12345678901234567891
big: 9007199254740993
html: <a&b>
huge: "1e400"
k: 1000
list:
    - 1.2345675e+06
    - null
ratio: 1.5
)");
}

// Under table rules this envelope key would fail and the limit would cut the list; JSON output
// uses neither.
TEST(Render, JSONAndYAMLIgnoreTableOptions) {
  RenderOptions opts{.EnvelopeKey = "missing", .Rows = RowOptions{.Limit = 1}};
  EXPECT_EQ(render(R"([1,2,3])", "json", &opts), "[\n  1,\n  2,\n  3\n]\n");
}

// The ostream overload flushes and gives the same text as the string overload.
TEST(Render, WritesToStreams) {
  std::ostringstream os;
  ASSERT_TRUE(Render(os, R"({"a":1})", "json"));
  EXPECT_EQ(os.str(), "{\n  \"a\": 1\n}\n");
}

// Each case names its exact message, which shows the order of checks: kind first, then the key,
// then the value's kind.
TEST(Render, Errors) {
  RenderOptions env{.EnvelopeKey = "topics"};
  RenderOptions single{.SingleRow = true};
  RenderOptions asMap{.EnvelopeKey = "configs", .MapToRows = true};
  struct Case {
    std::string body, format;
    const RenderOptions* opts;
    std::string err;
  } cases[] = {
      {"", "json", nullptr, "invalid JSON: unexpected end of JSON input"},
      {"<html>", "yaml", nullptr, "invalid JSON: invalid character '<' looking for beginning of value"},
      {"<html>", "table", &env, "cannot parse response: invalid character '<' looking for beginning of value"},
      {"[{}]", "table", &env, "cannot parse response: expected a JSON object, got array"},
      {"[{}]", "table", &single, "cannot parse response: expected a JSON object, got array"},
      {R"({"brokers":[]})", "table", &env, "response has no \"topics\" key"},
      {R"({"topics":"x"})", "table", &env, "expected array, got string"},
      {R"({"topics":3})", "table", &env, "expected array, got number"},
      {R"({"configs":[1]})", "table", &asMap, "expected map, got array"},
      {"<html>", "table", nullptr, "cannot render as table: invalid character '<' looking for beginning of value"},
      {"42", "table", nullptr, "cannot render as table: expected a JSON object or a list of objects, got number"},
      {"[1,2]", "table", nullptr,
       "cannot render as table: expected a JSON object or a list of objects, got a list with other values"},
  };
  // renderErr also checks that nothing was appended to the output.
  for (const Case& c : cases) EXPECT_EQ(renderErr(c.body, c.format, c.opts), c.err) << c.body;
}

// Column titles are the keys upper-cased with underscores shown as spaces, sorted by key.
// "metadata" is skipped, and "topics" is the only list, so it supplies the rows.
TEST(Render, TableLook) {
  EXPECT_EQ(render(R"({"topics":[{"topic_name":"orders","partitions":12,"is_internal":false},
                                 {"topic_name":"payments","partitions":3,"is_internal":true}],
                      "metadata":{"next":null}})",
                   "table"),
            "┌─────────────┬────────────┬────────────┐\n"
            "│ IS INTERNAL │ PARTITIONS │ TOPIC NAME │\n"
            "├─────────────┼────────────┼────────────┤\n"
            "│ false       │ 12         │ orders     │\n"
            "│ true        │ 3          │ payments   │\n"
            "└─────────────┴────────────┴────────────┘\n");
}

// Which rows a reply gives, as "key=cell" lists, one per row.
std::vector<std::string> rowsOf(std::string_view body, const RenderOptions& opts) {
  // This mirrors the first steps of the table path (extract, take, flatten, cellString) without
  // row options, columns or masks.
  auto set = extractRows(body, opts);
  EXPECT_TRUE(set) << body << ": " << set.error().Text();
  std::vector<std::string> out;
  if (!set) return out;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < set->size(); ++i) rows.push_back(set->take(i));
  flattenRows(rows, opts.FlattenFields);
  for (const Row& r : rows) {
    std::string line;
    for (const jsonv::Member& m : r.Members()) line += (line.empty() ? "" : " ") + m.key + "=" + cellString(&m.value);
    out.push_back(line);
  }
  return out;
}

TEST(ExtractRows, Rules) {
  using V = std::vector<std::string>;
  // "topics" is the only top-level list; the list inside "metadata" is nested, so it is never
  // considered.
  EXPECT_EQ(rowsOf(R"({"topics":[{"n":"a"},{"n":"b"}],"metadata":{"x":[1]}})", {}), (V{"n=a", "n=b"}));
  // "brokers" sorts before "topics" in byte order, so its list is used.
  EXPECT_EQ(rowsOf(R"({"topics":[{"n":"t"}],"brokers":[{"id":1}]})", {}), (V{"id=1"}));
  EXPECT_EQ(rowsOf(R"({"items":[{"n":"first"}],"items":[{"n":"last"}]})", {}), (V{"n=last"}));
  // With no list-valued key, the object minus "metadata" is one row.
  EXPECT_EQ(rowsOf(R"({"name":"x","metadata":{"self":"u"}})", {}), (V{"name=x"}));
  EXPECT_EQ(rowsOf(R"([{"a":1},null])", {}), (V{"a=1", ""}));
  // Under a key, items that are not objects are dropped, null included.
  EXPECT_EQ(rowsOf(R"({"data":[{"a":1},"text",2,null,[3],{"a":4}]})", {}), (V{"a=1", "a=4"}));
  EXPECT_EQ(rowsOf(R"({"one":{"a":1},"x":2})", {.EnvelopeKey = "one"}), (V{"a=1"}));
  // SingleRow wins over a missing EnvelopeKey and keeps "metadata" in the row.
  EXPECT_EQ(rowsOf(R"({"a":1,"metadata":{}})", {.EnvelopeKey = "topics", .SingleRow = true}),
            (V{"a=1 metadata={}"}));
  // The entries come back sorted as a, b, c; b's own "name" field replaces its key, and c's null
  // value shows empty.
  EXPECT_EQ(rowsOf(R"({"configs":{"b":{"name":"over","value":"1"},"a":5,"c":null}})",
                   {.EnvelopeKey = "configs", .MapToRows = true}),
            (V{"name=a value=5", "name=over value=1", "name=c value="}));
  // spec's id 2 overwrites the row's id 1, and meta, being a string, is left in place.
  EXPECT_EQ(rowsOf(R"([{"id":1,"spec":{"id":2,"size":3},"meta":"x"}])", {.FlattenFields = {"spec", "meta"}}),
            (V{"id=2 meta=x size=3"}));
}

TEST(CellString, Forms) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {"3", "3"},
      {"3.0", "3"},
      {"-0", "0"},
      {"2.5", "2.5"},
      {"0.001", "0.001"},
      {"0.00001", "1e-05"},
      {"1234567.5", "1.2345675e+06"},
      {"1500000.5", "1.5000005e+06"},
      {"1e20", "1e+20"},
      {"9007199254740993", "9007199254740992"},  // rounded through a double
      {"1e400", "1e400"},                        // beyond double range: shown as written
      {"true", "true"},
      {"null", ""},
      {R"("text")", "text"},
      {"[]", ""},
      {"[1,null,2]", "1, , 2"},
      {R"(["a",true])", "a, true"},
      {R"([{"b":1,"a":2},{"c":"<"}])", "{\"a\":2,\"b\":1}\n{\"c\":\"\\u003c\"}"},
      {"[[1],[2]]", "[[1],[2]]"},
      {R"([1,{"a":1}])", "[1,{\"a\":1}]"},
      {R"({"z":1,"a":[true]})", "{\"a\":[true],\"z\":1}"},
  };
  for (const Case& c : cases) {
    auto v = jsonv::Parse(c.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(cellString(&*v), c.want) << c.json;
  }
  // A missing cell, given as a null pointer, shows as empty text.
  EXPECT_EQ(cellString(nullptr), "");
}

TEST(Render, MaskHidesSensitiveValues) {
  RenderOptions opts{.EnvelopeKey = "configs",
                     .Columns = {"name", "value"},
                     .Mask = Mask{.Column = "value", .When = "is_sensitive"}};
  // Only a boolean true masks: row b is masked although it has no value, and row d's string "true"
  // is not.
  EXPECT_EQ(render(R"({"configs":[{"name":"a","value":"secret","is_sensitive":true},
                                  {"name":"b","is_sensitive":true},
                                  {"name":"c","value":"open","is_sensitive":false},
                                  {"name":"d","value":"kept","is_sensitive":"true"}]})",
                   "table", &opts),
            "┌──────┬───────┐\n"
            "│ NAME │ VALUE │\n"
            "├──────┼───────┤\n"
            "│ a    │ ••••  │\n"
            "│ b    │ ••••  │\n"
            "│ c    │ open  │\n"
            "│ d    │ kept  │\n"
            "└──────┴───────┘\n");
}

TEST(Render, NoResults) {
  RenderOptions filtered{.Rows = RowOptions{.Filters = {{"name", "zzz"}}}};
  // Three ways to an empty table: an empty list, no rows before filtering, and a filter that drops
  // every row.
  EXPECT_EQ(render("[]", "table"), "(no results)\n");
  // With no rows, the filter column "name" is never checked against row keys.
  EXPECT_EQ(render(R"({"items":[]})", "table", &filtered), "(no results)\n");
  EXPECT_EQ(render(R"({"items":[{"name":"a"}]})", "table", &filtered), "(no results)\n");
}

TEST(Render, FitsANarrowWidth) {
  std::string desc = "a long description without any commas in it at all here";
  std::string body = R"([{"id":1,"state":"ok","description":")" + desc + R"("}])";
  RenderOptions opts{.MaxWidth = 40};
  // The natural widths are 56, 2 and 5; only a cap of 23 or less keeps 2+5+cap within 30.
  std::string got = render(body, "table", &opts);
  // Budget 40 - (3*3+1) = 30; ID 2 and STATE 5 stay, the description gets 23.
  EXPECT_EQ(got,
            "┌─────────────────────────┬────┬───────┐\n"
            "│       DESCRIPTION       │ ID │ STATE │\n"
            "├─────────────────────────┼────┼───────┤\n"
            "│ a long description wit↩ │ 1  │ ok    │\n"
            "│ hout any commas in it ↩ │    │       │\n"
            "│ at all here             │    │       │\n"
            "└─────────────────────────┴────┴───────┘\n");

  // The cell is 54 wide. Breaking at commas leaves lines of 9 and a last line of 27, which is
  // still cut at the cap of 15.
  std::string listBody = R"([{"id":1,"brokers":"broker-1,broker-2,broker-3,a-really-long-broker-name-4"}])";
  RenderOptions narrow{.MaxWidth = 24};
  // Budget 24 - 7 = 17: the list gets 15; it breaks after commas, then cuts.
  EXPECT_EQ(render(listBody, "table", &narrow),
            "┌─────────────────┬────┐\n"
            "│     BROKERS     │ ID │\n"
            "├─────────────────┼────┤\n"
            "│ broker-1,       │ 1  │\n"
            "│ broker-2,       │    │\n"
            "│ broker-3,       │    │\n"
            "│ a-really-long-↩ │    │\n"
            "│ broker-name-4   │    │\n"
            "└─────────────────┴────┘\n");
  // Without a width nothing is cut.
  EXPECT_EQ(render(listBody, "table").find("↩"), std::string::npos);
}

// Group b has no "lag", which tests missing cells in sorting and in choosing columns.
constexpr std::string_view kGroups =
    R"({"groups":[{"group":"a","lag":10,"state":"STABLE"},{"group":"b","state":"EMPTY"},
                  {"group":"c","lag":9,"state":"STABLE"}],"metadata":{}})";

TEST(Render, RowOptionsShapeTheTable) {
  // In descending order b, whose lag is missing and so sorts first, goes last and is cut by the
  // limit of 2.
  RenderOptions sorted{.Rows = RowOptions{.Limit = 2, .SortBy = "lag", .SortDesc = true}};
  EXPECT_EQ(render(kGroups, "table", &sorted),
            "┌───────┬─────┬────────┐\n"
            "│ GROUP │ LAG │ STATE  │\n"
            "├───────┼─────┼────────┤\n"
            "│ a     │ 10  │ STABLE │\n"
            "│ c     │ 9   │ STABLE │\n"
            "└───────┴─────┴────────┘\n");
  // Columns come from the rows that are left: no LAG once b alone remains.
  RenderOptions empty{.Rows = RowOptions{.Filters = {{"state", "EMPTY"}}}};
  EXPECT_EQ(render(kGroups, "table", &empty),
            "┌───────┬───────┐\n"
            "│ GROUP │ STATE │\n"
            "├───────┼───────┤\n"
            "│ b     │ EMPTY │\n"
            "└───────┴───────┘\n");
  // In ascending order, c's lag of 9 comes before a's 10.
  RenderOptions asc{.Rows = RowOptions{.SortBy = "lag", .Filters = {{"state", "STABLE"}}}};
  std::string got = render(kGroups, "table", &asc);
  EXPECT_LT(got.find("│ c "), got.find("│ a "));
  RenderOptions unknown{.Rows = RowOptions{.Filters = {{"status", "x"}}}};
  // The available columns listed are the sorted keys of the rows.
  EXPECT_EQ(renderErr(kGroups, "table", &unknown), "unknown column \"status\" (available: group, lag, state)");
  RenderOptions unknownSort{.Rows = RowOptions{.SortBy = "name"}};
  EXPECT_EQ(renderErr(kGroups, "table", &unknownSort), "unknown column \"name\" (available: group, lag, state)");
  // With no rows, an unknown filter column is not an error.
  EXPECT_EQ(render(R"({"groups":[]})", "table", &unknown), "(no results)\n");
}

TEST(Render, RowsAsTheReplyWroteThem) {
  RenderOptions flat{.FlattenFields = {"spec"}};
  // Escaped keys are decoded, a repeated key keeps its last value, nested
  // objects are lifted, and a mask adds its column where it applies.
  RenderOptions masked{.Mask = Mask{.Column = "secret", .When = "hidden"}};
  EXPECT_EQ(render(R"([{"n\u0061me":"x","n":1,"n":2,"spec":{"size":3}}])", "table", &flat),
            "┌───┬──────┬──────┐\n"
            "│ N │ NAME │ SIZE │\n"
            "├───┼──────┼──────┤\n"
            "│ 2 │ x    │ 3    │\n"
            "└───┴──────┴──────┘\n");
  // The SECRET column appears although no row has it. The row with hidden true is masked, and the
  // row without "hidden" shows empty.
  EXPECT_EQ(render(R"([{"id":1,"hidden":true},{"id":2}])", "table", &masked),
            "┌────────┬────┬────────┐\n"
            "│ HIDDEN │ ID │ SECRET │\n"
            "├────────┼────┼────────┤\n"
            "│ true   │ 1  │ ••••   │\n"
            "│        │ 2  │        │\n"
            "└────────┴────┴────────┘\n");
}

TEST(FitColumns, BinarySearchForTheCap) {
  std::vector<std::string> t3(3, "x");
  using Caps = std::optional<std::vector<int>>;
  EXPECT_EQ(fitColumns(t3, {5, 5, 5}, 80), Caps());                 // fits
  // The budget is 80-10=70; the cap c must satisfy 5+5+min(200,c) ≤ 70, giving 60, and only the
  // third column exceeds it.
  EXPECT_EQ(fitColumns(t3, {5, 5, 200}, 80), (Caps{{0, 0, 60}}));   // 80-10=70 budget
  EXPECT_EQ(fitColumns(t3, {30, 40, 50}, 80), (Caps{{23, 23, 23}}));  // 69 <= 70 < 72
  // The budget is 20-10=10, so no cap fits and the search leaves best at 8; every column is wider
  // than 8, so all three are capped.
  EXPECT_EQ(fitColumns(t3, {9, 50, 50}, 20), (Caps{{8, 8, 8}}));  // never below 8, even if too wide
  // The budget is 0 and the sum is 24, but no column exceeds the cap of 8, so nullopt.
  EXPECT_EQ(fitColumns(t3, {8, 8, 8}, 10), Caps());                 // none wider than 8
  EXPECT_EQ(fitColumns(t3, {5, 5, 200}, 0), Caps());
}

TEST(BreakAtCommas, OnlyLongSingleLineCellsWithCommas) {
  EXPECT_EQ(breakAtCommas("a,b,c,d,e,f,g", 8), "a,\nb,\nc,\nd,\ne,\nf,\ng");
  EXPECT_EQ(breakAtCommas("a,b", 8), "a,b");
  EXPECT_EQ(breakAtCommas("a,b\nccccccccccc,d", 8), "a,b\nccccccccccc,d");
  EXPECT_EQ(breakAtCommas("abcdefghijkl", 8), "abcdefghijkl");
}

TEST(EncodeBody, CompactSortedShortest) {
  jsonv::Value body = jsonv::Value::Object({{"partitions", 50},
                                            {"name", "orders<1>"},
                                            {"ratio", 0.5},
                                            {"configs", jsonv::Value::Object({{"b", "2"}, {"a", true}})}});
  EXPECT_EQ(EncodeBody(body).value(),
            R"({"configs":{"a":true,"b":"2"},"name":"orders\u003c1\u003e","partitions":50,"ratio":0.5})");
  // Each bad number sits in an array inside an object, so the stack walk must reach it.
  for (jsonv::Value bad : {jsonv::Value(std::nan("")), jsonv::Value(HUGE_VAL), jsonv::Value::Number("1e400")}) {
    auto r = EncodeBody(jsonv::Value::Object({{"x", jsonv::Value::Array({bad})}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text().rfind("encode request body: unsupported number", 0), 0u) << r.error().Text();
  }
}

}  // namespace
}  // namespace output
