/*
 * Tests for Parse: numbers keep their exact text while their numeric conversions are checked,
 * object members keep their order when a key repeats, string escapes are decoded and bad bytes are
 * repaired, text after the first value is ignored, each kind of syntax error gives its message,
 * and nesting is limited in depth.
 */
#include "jsonv/parse.hpp"

#include <gtest/gtest.h>

#include "jsonv/write.hpp"

namespace jsonv {
namespace {

// 9007199254740993 is 2^53+1, which no double can hold, so AsInt64 returning it exactly shows the
// digits are kept. 1e400 overflows to infinity and 1E-400 underflows to 0.0 only when converted.
// The 30-digit integer is beyond int64, so AsInt64 yields nothing.
TEST(Parse, NumbersKeepTheirText) {
  auto v = Parse(R"({"big":9007199254740993,"huge":1e400,"neg":-0.000,"tiny":1E-400,"i":123456789012345678901234567890})");
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(v->Find("big")->Text(), "9007199254740993");
  EXPECT_EQ(v->Find("big")->AsInt64(), 9007199254740993);
  EXPECT_EQ(v->Find("huge")->Text(), "1e400");
  EXPECT_EQ(v->Find("huge")->AsDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(v->Find("tiny")->AsDouble(), 0.0);
  EXPECT_EQ(v->Find("neg")->Text(), "-0.000");
  EXPECT_EQ(v->Find("i")->Text(), "123456789012345678901234567890");
  EXPECT_FALSE(v->Find("i")->AsInt64());
}

// The repeated "b" stays at its first position but carries its last value 3, which leaves two
// members.
TEST(Parse, KeepsInsertionOrderAndLastDuplicateWins) {
  auto v = Parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->Size(), 2u);
  EXPECT_EQ(v->Members()[0].key, "b");
  EXPECT_EQ(v->Members()[0].value.Text(), "3");
  EXPECT_EQ(v->Members()[1].key, "a");
}

// A valid surrogate pair joins into one code point. A lone surrogate or an invalid byte becomes EF
// BF BD, the UTF-8 for U+FFFD. The overlong pair C0 AF gives one replacement per byte.
TEST(Parse, StringsDecodeEscapesAndRepairBadText) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
      {R"("\u00e9\u4e2d")", "é中"},
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud800x")", "\xEF\xBF\xBDx"},          // lone high surrogate
      {R"("\udc00")", "\xEF\xBF\xBD"},            // lone low surrogate
      {"\"a\xff" "b\"", "a\xEF\xBF\xBD" "b"},     // invalid byte
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\"caf\xC3\xA9\"", "café"},
  };
  for (const Case& c : cases) {
    auto v = Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().Text();
    EXPECT_EQ(v->Text(), c.want) << c.in;
  }
}

// Each input reads only as far as its first complete value. "1.5.3" stops at the second '.', and
// "\"s\"\"t\"" stops after the first string. With allow_trailing off, the same leftover text is an
// error.
TEST(Parse, ReadsTheFirstValueAndIgnoresTheRest) {
  struct Case {
    std::string in, json;
  } cases[] = {
      {"{\"a\":1} trailing", R"({"a":1})"},
      {"[1]]", "[1]"},
      {"123abc", "123"},
      {"1.5.3", "1.5"},
      {"  null x", "null"},
      {"\"s\"\"t\"", R"("s")"},
  };
  for (const Case& c : cases) {
    auto v = Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().Text();
    EXPECT_EQ(ToJSON(*v, {.indent = 0}), c.json) << c.in;
  }
  EXPECT_FALSE(Parse("{} x", {.allow_trailing = false}));
}

// "[01]" shows that a number ends after a leading zero, so the '1' is reported after an array
// element. Inputs that are cut short, such as "1e+" or "tru", all report end of input rather than
// a bad character.
TEST(Parse, Errors) {
  struct Case {
    std::string in, err;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"<html>", "invalid character '<' looking for beginning of value"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[01]", "invalid character '1' after array element"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"\\q\"", "invalid character 'q' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"[,]", "invalid character ',' looking for beginning of value"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
  };
  for (const Case& c : cases) {
    auto v = Parse(c.in);
    ASSERT_FALSE(v) << c.in;
    EXPECT_EQ(v.error().Text(), c.err) << c.in;
  }
}

// A depth of 1000 is accepted and anything deeper is refused with a message, so the limit is
// inclusive.
TEST(Parse, DeepNestingIsRefusedNotACrash) {
  std::string deep(100000, '[');
  auto v = Parse(deep);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Text(), "exceeded max depth of 1000");
  std::string ok = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(Parse(ok));
}

}  // namespace
}  // namespace jsonv
