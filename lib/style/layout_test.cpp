/*
 * Tests of block joining, placement and word wrapping. Expected strings spell out the padding
 * blanks exactly.
 */
#include "style/layout.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace style {
namespace {

// The added newlines put each side of a failing comparison on its own lines.
std::string show(const std::string& s) { return "\n" + Sanitize(s, true) + "\n"; }

TEST(LayoutTest, Join) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // In "horizontal ignores escapes", the bold "a" counts as one cell, so it gets two blanks to
  // match "bcd". "日本" is four cells wide, so "e" right-aligned gets three blanks.
  const Case cases[] = {
      {"horizontal top", JoinHorizontal(Position::Top, {"a\nbb\nc", "X", "yy\nz"}),
       "a Xyy\nbb z \nc    "},
      {"horizontal centre", JoinHorizontal(Position::Center, {"a\nb\nc", "X"}), "a \nbX\nc "},
      {"horizontal bottom", JoinHorizontal(Position::Bottom, {"a\nb", "X"}), "a \nbX"},
      {"horizontal ignores escapes", JoinHorizontal(Position::Top, {"\x1b[1ma\x1b[0m\nbcd", "|"}),
       "\x1b[1ma\x1b[0m  |\nbcd "},
      {"vertical left", JoinVertical(Position::Left, {"abc", "d\ne"}), "abc\nd  \ne  "},
      {"vertical centre", JoinVertical(Position::Center, {"abcd", "e"}), "abcd\n e  "},
      {"vertical right", JoinVertical(Position::Right, {"日本", "e"}), "日本\n   e"},
      {"dangling escape dropped", JoinHorizontal(Position::Top, {"a\x1b\nbc", "|"}), "a |\nbc "},
      {"single block unchanged", JoinVertical(Position::Left, {"a\nbcd"}), "a\nbcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.got), show(c.want)) << c.name;
}

TEST(LayoutTest, Place) {
  EXPECT_EQ(show(Place(5, 4, Position::Center, Position::Center, "ab\nc")), show("     \n ab  \n c   \n     "));
  EXPECT_EQ(show(Place(4, 2, Position::Right, Position::Bottom, "x")), show("    \n   x"));
  // A block larger than the area is left as it is, in each dimension.
  EXPECT_EQ(Place(2, 1, Position::Center, Position::Center, "abc\nd"), "abc\nd");
  // The width is already exceeded, but the height is still padded, with blank rows as wide as
  // "abc".
  EXPECT_EQ(show(Place(2, 3, Position::Center, Position::Center, "abc")), show("   \nabc\n   "));
}

TEST(LayoutTest, Wrap) {
  struct Case {
    std::string in;
    int width;
    std::string want;
  };
  // For "a  b   c" at width 4, "a" plus 2 blanks plus "b" exactly fills the line. The 3 blanks
  // before "c" fall at the break. For "x abcdefgh" at width 3, the long word first moves to a new
  // line and is then cut per character.
  const Case cases[] = {
      {"short", 10, "short"},
      {"one two three", 7, "one two\nthree"},
      {"a  b   c", 4, "a  b\nc"},              // blanks inside a line kept, dropped at a break
      {"  indented text", 10, "  indented\ntext"},  // leading indentation kept when it fits
      {"abcdefgh ij", 3, "abc\ndef\ngh\nij"},
      {"x abcdefgh", 3, "x\nabc\ndef\ngh"},
      {"日本語です", 5, "日本\n語で\nす"},
      {"keep\nlines here", 5, "keep\nlines\nhere"},
      {"\x1b[1mbold words\x1b[0m end", 5, "\x1b[1mbold\x1b[0m\n\x1b[1mwords\x1b[0m\nend"},
      {"any", 0, "any"},
  };
  for (const auto& c : cases) {
    auto got = Wrap(c.in, c.width);
    EXPECT_EQ(show(got), show(c.want)) << Sanitize(c.in) << " @" << c.width;
    if (c.width > 0) {
      // Every positive-width case must also stay within the width, measured with escapes left out.
      EXPECT_LE(Width(got), c.width);
    }
  }
}

}  // namespace
}  // namespace style
