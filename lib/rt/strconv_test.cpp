/*
 * Tests for the text forms: quoting, durations both ways, shortest floats, integers with prefixes
 * and base64. Each table is checked row by row. The failing input is streamed into the message, so
 * a failed row names itself.
 */
#include "rt/strconv.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace rt {
namespace {

// The last two rows separate the two kinds of escape. "\xff" is not valid UTF-8, so it comes out
// as a byte escape. The no-break space is valid UTF-8 but not printable, so it comes out as a
// code-point escape.
TEST(Quote, Escapes) {
  struct Case { std::string in, want; } cases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there\n", R"("tab\there\n")"},
      {"\x1b[31m", R"("\x1b[31m")"},
      {"héllo • ↩", "\"héllo • ↩\""},
      {"\xff", R"("\xff")"},
      {"\xc2\xa0", R"("\u00a0")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// A negative duration keeps its sign on the shortest unit. Hour forms keep a zero minute, so 2h +
// 5s reads "2h0m5s" and not "2h5s".
TEST(FormatDuration, Forms) {
  struct Case { std::chrono::nanoseconds d; const char* want; } cases[] = {
      {0ns, "0s"}, {850ns, "850ns"}, {1500ns, "1.5µs"}, {250ms, "250ms"},
      {1500ms, "1.5s"}, {90s, "1m30s"}, {2h + 5s, "2h0m5s"}, {-3ms, "-3ms"},
      {12ms, "12ms"}, {1s, "1s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

TEST(ParseDuration, Forms) {
  EXPECT_EQ(*ParseDuration("5m"), 5min);
  EXPECT_EQ(*ParseDuration("1h30m"), 90min);
  EXPECT_EQ(*ParseDuration("1.5s"), 1500ms);
  EXPECT_EQ(*ParseDuration("0"), 0s);
  // Only a bare "0" may omit the unit, so "5" is refused. The exact error text is pinned on the
  // next line.
  for (const char* bad : {"", "5", "1x", "h", "1..5s"}) EXPECT_FALSE(ParseDuration(bad)) << bad;
  EXPECT_EQ(ParseDuration("5").error().Text(), "time: missing unit in duration \"5\"");
}

// With the default threshold of 21, 1e21 (exponent 21) switches to exponent form while 1e20 stays
// fixed. 1.5e-7 has exponent -7, which is below -4, so it uses exponent form. 0.0001 has exponent
// -4 and stays fixed.
TEST(FormatFloat, Shortest) {
  struct Case { double v; const char* want; } cases[] = {
      {50, "50"}, {0.1, "0.1"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-07"}, {0.0001, "0.0001"}, {-2.5, "-2.5"}, {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.v), c.want);
  // Lowering the threshold to 6 moves 1e6, exponent 6, into exponent form.
  EXPECT_EQ(FormatFloat(1e6, 'g', -1, 6), "1e+06");
  EXPECT_EQ(FormatFloat(3.14159, 'f', 2), "3.14");
}

TEST(ParseInt, Prefixes) {
  struct Case { const char* in; std::int64_t want; } ok[] = {
      {"42", 42}, {"-7", -7}, {"0x1F", 31}, {"0o17", 15}, {"017", 15},
      {"0b101", 5}, {"1_000_000", 1000000}, {"0", 0}, {"0x_ff", 255},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : ok) {
    auto r = ParseInt(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().Text();
    EXPECT_EQ(*r, c.want) << c.in;
  }
  // "08" fails because a bare leading 0 means octal and 8 is not an octal digit.
  // "9223372036854775808" is one past INT64_MAX and must be an error rather than clamped.
  for (const char* in : {"", "abc", "1__0", "_1", "1_", "08", "0x", "9223372036854775808", "1.5"}) {
    EXPECT_FALSE(ParseInt(in)) << in;
  }
  EXPECT_EQ(ParseInt("9223372036854775808").error().Text(), "integer \"9223372036854775808\" out of range");
}

// The test vectors of RFC 4648 section 10, and what decoding refuses.
TEST(Base64, RoundTripAndRefusals) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), coded) << plain;
    EXPECT_EQ(Base64Decode(coded), std::optional<std::string>(plain)) << coded;
  }
  // The length argument keeps the embedded NUL byte, which a plain C string would cut off.
  EXPECT_EQ(Base64Encode(std::string("\xff\x00\xfe", 3)), "/wD+");
  EXPECT_EQ(Base64Decode("Zm8"), std::optional<std::string>("fo"));  // padding is optional
  // A lone "Z" carries 6 bits, too few for a byte. "!" and "-" are outside the standard alphabet.
  for (const char* bad : {"Z", "Zm9v!", "Zm-v"}) EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace rt
