/*
 * Checks the text helpers against exact expected strings. It covers bar fill counts at the
 * rounding, clamping and overflow edges, tab strip styling including an out-of-range active tab,
 * side-by-side joining by display cells, colour stripping and invalid UTF-8, and cell cutting and
 * padding.
 */
#include "internal/views/text.hpp"

#include <gtest/gtest.h>

#include "internal/views/styles.hpp"
#include "style/width.hpp"

namespace views {
namespace {

const ViewStyles& sheet() { return *viewStyles(); }

// Both sides of each comparison go through style::Sanitize and are framed in newlines, so a
// mismatch prints each side on lines of its own.
std::string show(const std::string& s) { return "\n" + style::Sanitize(s, true) + "\n"; }

TEST(TextTest, TextBar) {
  struct Case {
    long long value, maximum;
    int width;
    int filled;  // -1: the empty text
  };
  // Each filled count follows the code: 1 of 1000 is raised from 0 to 1, 59 of 100 is cut from 5.9
  // to 5, and 150 of 100 is clamped to 10. A maximum or width of 0 gives the empty text.
  const Case cases[] = {
      {0, 100, 10, 0},    {1, 1000, 10, 1},
      {150, 100, 10, 10}, {50, 100, 10, 5},
      {59, 100, 10, 5},   {1, 0, 10, -1},
      {1, 100, 0, -1},    {INT64_MAX, INT64_MAX, 10, 10},  // no overflow in value × width
  };
  for (const auto& c : cases) {
    auto got = textBar(c.value, c.maximum, c.width);
    if (c.filled < 0) {
      EXPECT_EQ(got, "") << c.value << "/" << c.maximum;
      continue;
    }
    std::string full, empty;
    for (int i = 0; i < c.filled; ++i) full += "█";
    for (int i = c.filled; i < c.width; ++i) empty += "░";
    EXPECT_EQ(got, sheet().ok.Render(full) + sheet().muted.Render(empty)) << c.value << "/" << c.maximum;
  }
}

TEST(TextTest, SubTabStrip) {
  EXPECT_EQ(stripANSI(subTabStrip({"Overview", "Disk"}, 1)), "tabs ([ ]):  Overview  [Disk]");
  // An active index past the last tab puts brackets on none of them.
  EXPECT_EQ(stripANSI(subTabStrip({"Overview", "Disk"}, 5)), "tabs ([ ]):  Overview   Disk ");
  EXPECT_EQ(subTabStrip({"A", "B"}, 0),
            sheet().muted.Render("tabs ([ ]): ") + sheet().key.Render("[A]") + " " + sheet().accent.Render(" B "));
}

TEST(TextTest, JoinH) {
  EXPECT_EQ(show(joinH("ab\nc", "X\nY\nZ")), show("abX\nc Y\n  Z"));
  // Colour sequences take no room; wide characters take two cells.
  EXPECT_EQ(show(joinH("\x1b[31mab\x1b[0m\nc", "X\nY")), show("\x1b[31mab\x1b[0mX\nc Y"));
  // "日" is two cells wide, so "c" gets one blank before "Y".
  EXPECT_EQ(show(joinH("日\nc", "X\nY")), show("日X\nc Y"));
  EXPECT_EQ(show(joinH("ab\ncd\nef", "X")), show("abX\ncd\nef"));
}

TEST(TextTest, StripANSI) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a \x1b[1mword\x1b[0m b", "a word b"},     {"x\x1b[38;2;1;2;3my", "xy"},
      {"keep\x1b[2K and the rest", "keep"},  // no "m" until the end: the rest goes
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"}, {"日本", "日本"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(stripANSI(c.in)), show(c.want)) << show(c.in);
}

TEST(TextTest, PadCell) {
  struct Case {
    std::string in;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"abcdef", 4, "abc…"}, {"ab", 4, "ab  "},     {"", 3, "   "},
      {"ab", 0, ""},         {"日本語", 4, "日… "},  // cut and padded by display cells
  };
  for (const auto& c : cases) EXPECT_EQ(padCell(c.in, c.width), c.want) << c.in << " " << c.width;
}

}  // namespace
}  // namespace views
