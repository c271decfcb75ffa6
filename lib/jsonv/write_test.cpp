/*
 * Tests for the JSON and YAML writers: each case parses JSON text, writes it back with ToJSON,
 * WriteJSON or ToYAML, and compares the result with the exact expected text. The cases cover key
 * order, HTML escaping, number normalisation, YAML quoting and key sorting, sink chunking and time
 * formatting.
 */
#include "jsonv/write.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "jsonv/parse.hpp"

namespace jsonv {
namespace {

// A parse failure is recorded against the input text, and a default Value is returned so the
// remaining cases still run.
Value parse(std::string_view s) {
  auto v = Parse(s);
  EXPECT_TRUE(v) << s;
  return v ? *v : Value();
}

TEST(WriteJSON, PrettySortedAndEscaped) {
  Value v = parse(R"({"z":[1,{"b":true,"a":null}],"a":"<b>&</b>","e":{},"f":[],"u":"\u2028é\u0001"})");
  EXPECT_EQ(ToJSON(v), R"({
  "a": "\u003cb\u003e\u0026\u003c/b\u003e",
  "e": {},
  "f": [],
  "u": "\u2028é\u0001",
  "z": [
    1,
    {
      "a": null,
      "b": true
    }
  ]
})");
  EXPECT_EQ(ToJSON(v, {.indent = 0, .sort_keys = false}),
            R"({"z":[1,{"b":true,"a":null}],"a":"\u003cb\u003e\u0026\u003c/b\u003e","e":{},"f":[],"u":"\u2028é\u0001"})");
}

// 9007199254740993 is 2^53+1, which a double would round to ...992, so the expected text shows
// that integers come from their digits. 9223372036854775808 is one past the int64 maximum. 1e400
// overflows a double and becomes a quoted string, while 1e-400 is written as 0.
TEST(WriteJSON, NumberForms) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"50", "50"},
      {"-0", "0"},
      {"9007199254740993", "9007199254740993"},  // beyond 2^53: every digit
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      {"12345678901234567891", "12345678901234567891"},  // beyond 64 bits: the digits sent, never a rounded double
      {"-99999999999999999999", "-99999999999999999999"},
      {"1.50", "1.5"},
      {"1E3", "1000"},
      {"1234567.5", "1234567.5"},
      {"0.000001", "0.000001"},
      {"0.0000001", "1e-7"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"-2.5e-10", "-2.5e-10"},
      {"1e400", "\"1e400\""},  // beyond double range: kept, as text
      {"-1e400", "\"-1e400\""},
      {"1e-400", "0"},
  };
  // Each failure message carries the input text, so a failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(ToJSON(parse(c.in)), c.want) << c.in;
  }
  // With normalisation off, the trailing zero in "1.50" survives.
  EXPECT_EQ(ToJSON(parse("1.50"), {.normalize_numbers = false}), "1.50");
  // Control characters, C0 and C1, never go out raw.
  EXPECT_EQ(ToJSON(parse(R"("\u001b[2J\u009b")")), R"("\u001b[2J\u009b")");
}

// 20000 objects give output far larger than one 64 KiB piece, so the sink must be called several
// times. The joined pieces must equal ToJSON's text byte for byte.
TEST(WriteJSON, SinkGetsTheSameTextInPieces) {
  Value v = Value::Array();
  for (int i = 0; i < 20000; ++i) v.Push(Value::Object({{"name", Value("topic-" + std::to_string(i))}, {"n", i}}));
  std::string pieces;
  int calls = 0;
  WriteJSON(
      [&](std::string_view s) {
        pieces += s;
        ++calls;
      },
      v);
  EXPECT_EQ(pieces, ToJSON(v));
  EXPECT_GT(calls, 1);
}

TEST(WriteYAML, BlockStyleFourSpaces) {
  Value v = parse(R"({"name":"orders","partitions":3,"configs":{"b":"x","a":1.5},
    "replicas":[1,2],"owners":[{"team":"core","id":7}],"empty":{},"none":[],"nested":[[1,2],"a"],"nil":null})");
  // Nested mappings move in by 4 spaces. A sequence's "- " sits 4 spaces in, and the following
  // lines of an item line up after the "- ". Empty containers are written as {} and [].
  EXPECT_EQ(ToYAML(v), R"(configs:
    a: 1.5
    b: x
empty: {}
name: orders
nested:
    - - 1
      - 2
    - a
nil: null
none: []
owners:
    - id: 7
      team: core
partitions: 3
replicas:
    - 1
    - 2
)");
  // The item content starts at column 2, so the mapping under "a:" is at 2+4 = 6 spaces.
  EXPECT_EQ(ToYAML(parse("[1,{\"a\":{\"b\":1}}]")), "- 1\n- a:\n      b: 1\n");
  EXPECT_EQ(ToYAML(parse("\"x\"")), "x\n");
  EXPECT_EQ(ToYAML(parse("{}")), "{}\n");
  // Insertion order is kept when sorting is off.
  EXPECT_EQ(ToYAML(parse(R"({"b":1,"a":2})"), {.sort_keys = false}), "b: 1\na: 2\n");
}

// A string that starts with a quote is quoted and escaped, but inner quotes alone leave it plain.
// ESC is written as \x1b. 1234567.5 becomes 1.2345675e+06 because the YAML writer switches to an
// exponent from 1e6 up, where JSON keeps 1234567.5.
TEST(WriteYAML, ScalarsThatWouldReadBackAsSomethingElseAreQuoted) {
  struct Case {
    std::string json, yaml;
  } cases[] = {
      {R"("123")", "\"123\""},
      {R"("1e400")", "\"1e400\""},
      {R"("0x1F")", "\"0x1F\""},
      {R"("1_000")", "\"1_000\""},
      {R"("12:30")", "\"12:30\""},
      {R"("2026-12-14")", "\"2026-12-14\""},
      {R"("true")", "\"true\""},
      {R"("No")", "\"No\""},
      {R"("null")", "\"null\""},
      {R"("~")", "\"~\""},
      {R"(".inf")", "\".inf\""},
      {R"("")", "\"\""},
      {R"(" lead")", "\" lead\""},
      {R"("- item")", "\"- item\""},
      {R"("a: b")", "\"a: b\""},
      {R"("x #y")", "\"x #y\""},
      {R"("*ref")", "\"*ref\""},
      {R"("two\nlines")", "\"two\\nlines\""},
      {R"("say \"hi\"")", "say \"hi\""},
      {R"("\"quoted\"")", "\"\\\"quoted\\\"\""},
      {R"("n")", "\"n\""},
      {R"("esc\u001b[31m")", "\"esc\\x1b[31m\""},
      {R"("plain text")", "plain text"},
      {R"("v1.2.3")", "v1.2.3"},
      {R"("http://host:8080/x")", "http://host:8080/x"},
      {R"("naïve")", "naïve"},
      {"1e400", "\"1e400\""},
      {"1234567.5", "1.2345675e+06"},
      {"1E3", "1000"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"9007199254740993", "9007199254740993"},
      {"12345678901234567891", "12345678901234567891"},
      {"true", "true"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToYAML(parse(c.json)), c.yaml + "\n") << c.json;
  }
  // Keys follow the same quoting rules, and "" sorts before "123".
  EXPECT_EQ(ToYAML(parse(R"({"123":1,"":2})")), "\"\": 2\n\"123\": 1\n");
}

TEST(WriteYAML, KeysSortNumbersByValue) {
  // "B" precedes "b" by byte order. h:80 precedes h:443 because 80 < 443. x7 precedes x007 because
  // the values are equal and x7 has fewer leading zeros.
  EXPECT_EQ(ToYAML(parse(R"({"port10":1,"port9":2,"b":3,"B":4,"h:443":5,"h:80":6,"x007":7,"x7":8})")),
            "B: 4\nb: 3\nh:80: 6\nh:443: 5\nport9: 2\nport10: 1\nx7: 8\nx007: 7\n");
  std::string keys[] = {"a10b", "a9c", "a", "a01", "a1", "z", "0", "00"};
  std::sort(std::begin(keys), std::end(keys), YAMLKeyLess);
  // A prefix sorts first ("a" before "a1"), "0" comes before "00", and a9c comes before a10b.
  EXPECT_EQ(fmt::format("{}", fmt::join(keys, " ")), "0 00 a a1 a01 a9c a10b z");
}

TEST(WriteYAML, TimesPlainOnRequest) {
  // A time string is quoted by default and written plain only with plain_times.
  Value t("2026-12-14T10:04:05.25+01:00");
  EXPECT_EQ(ToYAML(t), "\"2026-12-14T10:04:05.25+01:00\"\n");
  EXPECT_EQ(ToYAML(t, {.plain_times = true}), "2026-12-14T10:04:05.25+01:00\n");
}

TEST(FormatTime, FractionAndZone) {
  // Under UTC the offset is written as "Z". 1700000000250 ms gives seconds .250, which is written
  // as .25.
  setenv("TZ", "UTC", 1);
  tzset();
  auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'250));
  EXPECT_EQ(FormatTime(t), "2023-11-14T22:13:20.25Z");
  // POSIX TZ signs are inverted, so "XST-2" means UTC+2: 22:13 becomes 00:13 on the next day.
  setenv("TZ", "XST-2", 1);  // two hours east of UTC, no rules
  tzset();
  EXPECT_EQ(FormatTime(t), "2023-11-15T00:13:20.25+02:00");
  // A whole second gets no fractional part.
  EXPECT_EQ(FormatTime(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))),
            "2023-11-15T00:13:20+02:00");
  // TZ is restored so later tests see the default zone.
  unsetenv("TZ");
  tzset();
}

// A NaN Value still reports itself as a number, but its text is not valid JSON number text.
TEST(Value, NonFiniteDoublesAreNotSilentlyNull) {
  Value nan(std::nan(""));
  EXPECT_TRUE(nan.IsNumber());
  EXPECT_FALSE(IsNumberText(nan.Text()));
  EXPECT_EQ(Value(2.5).Text(), "2.5");
  EXPECT_EQ(Value(50).Text(), "50");
}

}  // namespace
}  // namespace jsonv
