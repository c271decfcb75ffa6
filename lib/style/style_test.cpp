/*
 * Tests Style by rendering inputs and comparing the results through shown(), which makes escapes
 * visible in failure output. The cases cover SGR output under each colour profile, resets from
 * nested fragments, a table of block layouts, border colour, a Renderer that fixes the profile,
 * copies left unchanged by setters, and Inherit taking only unset properties.
 */
#include "style/style.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace style {
namespace {

// Failure output shows escapes as ␛ and keeps line breaks.
std::string shown(const std::string& s) { return "\n" + Sanitize(s, true) + "\n"; }

// The do-while makes the macro a single statement, and got_ keeps its name apart from the caller's
// variables.
#define EXPECT_RENDER(style, in, want)                    \
  do {                                                    \
    std::string got_ = (style).Render(in);                \
    EXPECT_EQ(shown(got_), shown(want)) << "input: " << in; \
  } while (0)

TEST(StyleTest, RendersAttributesAndColours) {
  const Style base(Profile::TrueColor);
  EXPECT_RENDER(base, "plain", "plain");
  EXPECT_RENDER(base.Bold(), "hi", "\x1b[1mhi\x1b[0m");
  EXPECT_RENDER(base.Bold().Underline().Foreground("208"), "k", "\x1b[1;4;38;5;208mk\x1b[0m");
  EXPECT_RENDER(base.Reverse().Foreground("33"), "c", "\x1b[7;38;5;33mc\x1b[0m");
  EXPECT_RENDER(base.Foreground("#4c4f69").Background("#eff1f5"), "x",
                "\x1b[38;2;76;79;105;48;2;239;241;245mx\x1b[0m");
  // Switching the profile after setting the colour changes the output, which shows the profile is
  // applied when rendering, not when the colour is set.
  EXPECT_RENDER(base.Foreground("#4c4f69").ColorProfile(Profile::ANSI256), "x", "\x1b[38;5;240mx\x1b[0m");
  // NoColor removes the colour parameters but keeps the bold attribute.
  EXPECT_RENDER(base.Bold().Foreground("1").ColorProfile(Profile::NoColor), "x", "\x1b[1mx\x1b[0m");
  // A colour that cannot be parsed adds no parameters, and with no prefix the text comes back as
  // it is.
  EXPECT_RENDER(base.Foreground("not a colour"), "x", "x");
  // Every line is closed on its own, so a line can be drawn alone.
  EXPECT_RENDER(base.Bold(), "a\nb", "\x1b[1ma\x1b[0m\n\x1b[1mb\x1b[0m");
  // Padding and alignment blanks carry the background only.
  EXPECT_RENDER(base.Foreground("231").Background("33").Padding(0, 1), "x",
                "\x1b[48;5;33m \x1b[0m\x1b[38;5;231;48;5;33mx\x1b[0m\x1b[48;5;33m \x1b[0m");
}

TEST(StyleTest, NestedFragmentsKeepTheirSequences) {
  const Style outer = Style().Bold();
  const Style inner = Style().Foreground("1");
  // After the inner reset the outer ESC[1m is written again, so "c" is still bold.
  EXPECT_RENDER(outer, "a" + inner.Render("b") + "c", "\x1b[1ma\x1b[38;5;1mb\x1b[0m\x1b[1mc\x1b[0m");
  // A reset closing the text is not followed by a useless prefix.
  EXPECT_RENDER(outer, "a" + inner.Render("b"), "\x1b[1ma\x1b[38;5;1mb\x1b[0m\x1b[0m");
}

TEST(StyleTest, BlockLayout) {
  struct Case {
    const char* name;
    Style style;
    std::string in;
    std::string want;
  };
  // Each case renders with no colours, so the expected strings show only layout. In "wide
  // characters" each CJK character takes two cells: "日本 " fills 5, and "語" takes 2 plus 3 blanks.
  const Case cases[] = {
      {"lines padded to widest", Style(), "a\nbcd", "a  \nbcd"},
      {"tabs become blanks", Style(), "a\tb", "a    b"},
      {"width wraps inside padding", Style().Width(8).Padding(0, 1), "hello big world",
       " hello  \n big    \n world  "},
      {"long word broken", Style().Width(4), "abcdefghij", "abcd\nefgh\nij  "},
      {"centred", Style().Width(5).Align(Position::Center), "ab", " ab  "},
      {"right", Style().Width(5).Align(Position::Right), "ab\nc", "   ab\n    c"},
      {"padding all sides", Style().Padding(1, 2, 1, 2), "x", "     \n  x  \n     "},
      {"height pads below", Style().Height(3), "x", "x\n \n "},
      {"height centres", Style().Width(3).Height(4).AlignVertical(Position::Center), "x", "   \nx  \n   \n   "},
      {"height never cuts", Style().Height(1), "a\nb", "a\nb"},
      {"max width cuts", Style().Width(10).MaxWidth(4), "abcdef", "abcd"},
      {"rounded border", Style().Border(RoundedBorder()), "hi", "╭──╮\n│hi│\n╰──╯"},
      {"width excludes border", Style().Border(RoundedBorder()).Width(4), "ab", "╭────╮\n│ab  │\n╰────╯"},
      {"no top: no top corners", Style().Border(NormalBorder(), false, true, true, true), "ab\nc",
       "│ab│\n│c │\n└──┘"},
      {"bottom only", Style().Border(NormalBorder(), false, false, true, false).Padding(0, 0, 0, 1), "ab",
       " ab\n───"},
      {"side without border style is normal", Style().BorderLeft(true).BorderTop(true), "a", "┌─\n│a"},
      {"dialog", Style().Border(RoundedBorder()).Padding(1, 2), "ok",
       "╭──────╮\n│      │\n│  ok  │\n│      │\n╰──────╯"},
      {"wide characters", Style().Width(5), "日本 語", "日本 \n語   "},
      // A cut-off escape at a line's end would swallow the padding after it.
      {"dangling escape dropped", Style().Width(3), "a\x1b\nb\x1b[3", "a  \nb  "},
  };
  // The case name is printed when a case fails, since one test runs the whole table.
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.style.Render(c.in)), shown(c.want)) << c.name;
  }
}

// Corners, edges and side glyphs each carry their own colour and reset, while the content between
// them stays uncoloured.
TEST(StyleTest, BorderColourAndWrapCarryColour) {
  EXPECT_RENDER(Style().Border(NormalBorder()).BorderForeground("33"), "x",
                "\x1b[38;5;33m┌─┐\x1b[0m\n"
                "\x1b[38;5;33m│\x1b[0mx\x1b[38;5;33m│\x1b[0m\n"
                "\x1b[38;5;33m└─┘\x1b[0m");
  // A colour running across a wrap is closed and reopened.
  EXPECT_RENDER(Style().Width(5), "\x1b[31mab cd ef\x1b[0m", "\x1b[31mab cd\x1b[0m\n\x1b[31mef\x1b[0m   ");
}

TEST(StyleTest, RendererPinsProfile) {
  const Renderer r(Profile::ANSI);
  // With the ANSI profile both the truecolour foreground and the 256-colour background come out as
  // 16-colour codes.
  EXPECT_RENDER(r.NewStyle().Foreground("#ff0000").Background("21"), "x", "\x1b[91;104mx\x1b[0m");
  // Sequences made without the renderer (a theme's own line prefix) are reduced too.
  EXPECT_EQ(r.Reduce("\x1b[48;2;0;0;0m\x1b[38;5;231mx"), "\x1b[40m\x1b[97mx");
}

// The copy is changed through chained setters on its own value; each check on base confirms the
// original did not change.
TEST(StyleTest, CopyThenSetLeavesOriginal) {
  const Style base = Style().Bold().Width(5).Border(RoundedBorder());
  Style copy = base;
  copy = copy.Width(10).Bold(false).BorderTop(false).Foreground("1");
  EXPECT_EQ(base.GetWidth(), 5);
  EXPECT_TRUE(base.GetBold());
  EXPECT_TRUE(base.GetBorderTop());
  EXPECT_TRUE(base.GetForeground().IsNone());
  EXPECT_NE(base, copy);
  // The same setter chain gives an equal style, because equality compares the set_ flags as well
  // as the values.
  EXPECT_EQ(base, Style().Bold().Width(5).Border(RoundedBorder()));
}

// Bold(false) counts as set, so the parent's bold is not taken. Width is never inherited, so the
// child's stays 0.
TEST(StyleTest, InheritFillsOnlyUnset) {
  const Style parent = Style().Foreground("1").Bold().Background("2").Width(9);
  const Style child = Style().Foreground("3").Bold(false).Inherit(parent);
  EXPECT_EQ(child.GetForeground(), Color("3"));
  EXPECT_FALSE(child.GetBold());
  EXPECT_EQ(child.GetBackground(), Color("2"));
  EXPECT_EQ(child.GetWidth(), 0);
}

}  // namespace
}  // namespace style
