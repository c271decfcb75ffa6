/*
 * Checks cell texts for each JSON kind and number form. Also checks that parseRows maps objects to
 * column cells and reports each malformed reply with its exact message.
 */
#include "internal/shell/rows.hpp"

#include <gtest/gtest.h>

#include "jsonv/parse.hpp"

namespace shell {
namespace {

TEST(RowsTest, CellString) {
  struct Case {
    // json is parsed with jsonv::Parse and fed to cellString; want is the exact cell text
    // expected.
    std::string json, want;
  } cases[] = {
      {"3", "3"},
      {"3.0", "3"},
      {"2.5", "2.5"},
      {"1234567.5", "1.2345675e+06"},
      {"0.00001", "1e-05"},
      {"-0.5", "-0.5"},
      {"true", "true"},
      {"null", ""},
      {R"("a<b")", "a<b"},
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"([1,"x&y",{"k":null}])", R"([1,"x\u0026y",{"k":null}])"},
      // Integers keep every digit: past 2^53 and past 64 bits.
      {"9007199254740993", "9007199254740993"},
      {"12345678901234567891", "12345678901234567891"},
      // Whole numbers beyond the 64-bit range are not cast (undefined).
      {"1e300", "1e+300"},
      {"-9.3e18", "-9.3e+18"},
      {"1e5", "100000"},
      {"1e400", "1e400"},
  };
  for (const auto& c : cases) {
    auto v = jsonv::Parse(c.json);
    ASSERT_TRUE(v) << c.json;
    EXPECT_EQ(cellString(&*v), c.want) << c.json;
  }
  EXPECT_EQ(cellString(nullptr), "");
}

TEST(RowsTest, ParseRows) {
  const std::vector<Column> cols{{"Name", "name", 10}, {"Size", "size", 6}};
  // The first item's extra member "x" is ignored, and the second item lacks "name", which gives it
  // an empty first cell.
  auto rows = parseRows(R"({"items":[{"name":"a","size":1,"x":9},{"size":2.5}]})", "items", cols);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<Row>{{"a", "1"}, {"", "2.5"}}));

  // A null envelope succeeds with no rows rather than failing.
  auto none = parseRows(R"({"items":null})", "items", cols);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  struct Bad {
    std::string json, want;
  } bad[] = {
      {R"({"other":[]})", R"(response has no "items" field)"},
      {R"({"items":{"a":1}})", R"(response field "items" is not an array of objects)"},
      {R"({"items":["a"]})", R"(response field "items" is not an array of objects)"},
      {R"([1])", "response is not a JSON object"},
  };
  for (const auto& b : bad) {
    auto r = parseRows(b.json, "items", cols);
    ASSERT_FALSE(r) << b.json;
    EXPECT_EQ(r.error().Text(), b.want);
  }
  // Truncated JSON fails in the parser, before any envelope check.
  EXPECT_FALSE(parseRows("{", "items", cols));
}

}  // namespace
}  // namespace shell
