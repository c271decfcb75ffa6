/*
 * Tests colour parsing, profile reduction, palette round trips, profile detection and in-text SGR
 * rewriting. Every conversion expectation follows from the nearest-colour arithmetic in
 * PaletteRGB, RGBTo256 and IndexTo16.
 */
#include "style/color.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace style {
namespace {

// "256" is out of range, "+1" and " 12" fail to parse, "1234" is too long, "#12345" is short and
// "#12345g" has a non-hex digit. Mixed-case hex is accepted. Text() must equal the input in every
// row.
TEST(ColorTest, ParsesTextForms) {
  struct Case {
    const char* text;
    Color::Kind kind;
  };
  const Case cases[] = {
      {"", Color::Kind::None},       {"0", Color::Kind::Index},      {"255", Color::Kind::Index},
      {"256", Color::Kind::None},    {"-1", Color::Kind::None},      {"+1", Color::Kind::None},
      {"red", Color::Kind::None},    {"#1E1e2E", Color::Kind::RGB},  {"#12345", Color::Kind::None},
      {"#12345g", Color::Kind::None}, {" 12", Color::Kind::None},    {"1234", Color::Kind::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Color(c.text).kind(), c.kind) << c.text;
    EXPECT_EQ(Color(c.text).Text(), c.text);
  }
  EXPECT_EQ(Color("#1E1e2E").ToRGB(), (RGB{0x1e, 0x1e, 0x2e}));
}

TEST(ColorTest, ReducesToProfile) {
  struct Case {
    const char* color;
    Profile profile;
    bool bg;
    const char* params;
  };
  // For #808080 under ANSI, (128,128,128) is exactly grey step 244, and IndexTo16 finds basic
  // colour 8 at distance 0, giving "90". #000000 and #ffffff are exact cube corners 16 and 231, so
  // the cube beats the grey ramp.
  const Case cases[] = {
      {"#ff8000", Profile::TrueColor, false, "38;2;255;128;0"},
      {"#ff8000", Profile::ANSI256, false, "38;5;208"},
      {"#ff8000", Profile::ANSI, false, "93"},
      {"#ff8000", Profile::NoColor, false, ""},
      {"33", Profile::TrueColor, true, "48;5;33"},
      {"33", Profile::ANSI256, true, "48;5;33"},
      {"33", Profile::ANSI, true, "106"},  // 0,135,255 lies nearer bright cyan than blue
      {"1", Profile::ANSI, false, "31"},
      {"9", Profile::ANSI, true, "101"},
      {"#1e1e2e", Profile::ANSI256, true, "48;5;235"},  // a near-grey goes to the grey ramp
      {"#000000", Profile::ANSI256, false, "38;5;16"},
      {"#ffffff", Profile::ANSI256, false, "38;5;231"},
      {"#808080", Profile::ANSI, false, "90"},
      {"", Profile::TrueColor, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Color(c.color).SGRParams(c.profile, c.bg), c.params)
        << c.color << " profile " << static_cast<int>(c.profile);
  }
}

// This only holds because the (avg-3)/10 rounding in RGBTo256 lands each grey step on itself, and
// the cube wins its own exact entries at distance 0.
TEST(ColorTest, PaletteRoundTrips) {
  // Every cube and grey entry maps back to itself.
  for (int i = 16; i < 256; ++i) EXPECT_EQ(RGBTo256(PaletteRGB(i)), i) << i;
}

// Rows pin the priority order: NO_COLOR, then "dumb", then COLORTERM, then "256color". The fourth
// row is an unknown but non-empty term, which falls to ANSI.
TEST(ColorTest, DetectProfile) {
  EXPECT_EQ(DetectProfile("xterm-256color", "truecolor", false), Profile::TrueColor);
  EXPECT_EQ(DetectProfile("xterm-256color", "", false), Profile::ANSI256);
  EXPECT_EQ(DetectProfile("screen", "", false), Profile::ANSI);
  EXPECT_EQ(DetectProfile("linux", "", false), Profile::ANSI);
  EXPECT_EQ(DetectProfile("dumb", "truecolor", false), Profile::NoColor);
  EXPECT_EQ(DetectProfile("", "", false), Profile::NoColor);
  EXPECT_EQ(DetectProfile("xterm-256color", "truecolor", true), Profile::NoColor);
}

TEST(ColorTest, ReduceSGRRewritesOnlyColours) {
  struct Case {
    const char* in;
    Profile profile;
    const char* out;
  };
  // Row 1 turns the black 24-bit background into cube entry 16. Row 2 keeps bold and underline
  // around the rewritten red. Row 4 leaves colon sub-parameters, clear-screen and OSC sequences
  // untouched. Row 5 shows TrueColor copies unchanged.
  const Case cases[] = {
      {"\x1b[48;2;0;0;0m\x1b[38;5;231mx\x1b[0m", Profile::ANSI256, "\x1b[48;5;16m\x1b[38;5;231mx\x1b[0m"},
      {"\x1b[1;38;2;255;0;0;4mx\x1b[m", Profile::ANSI, "\x1b[1;91;4mx\x1b[m"},
      // Colour-only sequences vanish rather than becoming a reset.
      {"\x1b[38;5;1m\x1b[1;31mx\x1b[0m", Profile::NoColor, "\x1b[1mx\x1b[0m"},
      {"\x1b[2J\x1b]8;;u\x07y\x1b[38:2::1:2:3m", Profile::ANSI, "\x1b[2J\x1b]8;;u\x07y\x1b[38:2::1:2:3m"},
      {"\x1b[38;2;1;2;3mz", Profile::TrueColor, "\x1b[38;2;1;2;3mz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReduceSGR(c.in, c.profile), c.out) << Sanitize(c.in);
  }
}

}  // namespace
}  // namespace style
