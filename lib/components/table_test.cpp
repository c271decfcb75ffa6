#include "components/table.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace components {
namespace {

Table plainTable(int height) {
  Table t;
  t.SetStyles({.Header = style::Style().Padding(0, 1), .Cell = style::Style().Padding(0, 1), .Selected = style::Style()});
  t.SetColumns({{"NAME", 6}, {"PARTITIONS", 4}});
  t.SetHeight(height);
  t.Focus();
  return t;
}

std::vector<Row> numbered(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) rows.push_back({"t" + std::to_string(i), std::to_string(i)});
  return rows;
}

TEST(Table, ViewCutsAndPadsCells) {
  Table t = plainTable(5);
  t.SetRows({{"orders", "12"}, {"a-very-long-name", "123456"}, {"short"}, {"x", "1", "extra", "cells"}});
  EXPECT_EQ(t.View(),
            " NAME    PAR… \n"
            " orders  12   \n"
            " a-ver…  123… \n"
            " short        \n"
            " x       1    ");
}

TEST(Table, WidthCutsAndPadsLines) {
  Table t = plainTable(3);
  t.SetWidth(10);
  t.SetRows({{"a\nb", "1"}});
  // A title or value cut at the edge ends in "…": "P" alone would pass for
  // a word of its own.
  EXPECT_EQ(t.View(),
            " NAME    …\n"
            " a b     1\n"
            "          ");
  // A wide character that does not fit at the edge leaves a blank, not a
  // shorter line; a cut between words stays a plain cut.
  t.SetWidth(6);
  t.SetRows({{"a日本語", "1"}, {"日本 x", "1"}});
  EXPECT_EQ(t.View(),
            " NAME \n"
            " a日… \n"
            " 日本 ");
}

TEST(Table, SelectedRowTakesTheSelectedStyle) {
  Table t = plainTable(3);
  t.SetStyles({.Header = style::Style(), .Cell = style::Style(), .Selected = style::Style().Bold()});
  t.SetRows({{"a", "1"}, {"b", "2"}});
  t.SetCursor(1);
  EXPECT_EQ(t.View(), "NAME  PAR…\na     1   \n\x1b[1mb     2   \x1b[0m");
}

// Keys move the cursor; the window follows so the cursor is always shown.
TEST(Table, KeysAndScrolling) {
  struct Case {
    std::vector<std::string> keys;
    int cursor, offset;
  };
  const Case cases[] = {
      {{"down", "j"}, 2, 0},
      {{"down", "down", "down", "down"}, 4, 2},
      {{"G"}, 19, 17},
      {{"end", "up", "k"}, 17, 17},
      {{"end", "g"}, 0, 0},
      {{"pgdown"}, 3, 1},
      {{"f", "f", "b"}, 3, 3},
      {{"space"}, 3, 1},
      {{"d", "d"}, 2, 0},
      {{"ctrl+d", "ctrl+d", "ctrl+d", "u"}, 2, 1},
      {{"up"}, 0, 0},
      {{"end", "down"}, 19, 17},
      {{"x", "enter"}, 0, 0},
  };
  for (const auto& c : cases) {
    Table t = plainTable(4);  // three rows show
    t.SetRows(numbered(20));
    for (const auto& k : c.keys) t.Update(tea::KeyFromString(k));
    EXPECT_EQ(t.Cursor(), c.cursor) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(t.Offset(), c.offset) << ::testing::PrintToString(c.keys);
  }
}

TEST(Table, BlurredTableIgnoresKeys) {
  Table t = plainTable(4);
  t.SetRows(numbered(5));
  t.Blur();
  t.Update(tea::KeyFromString("down"));
  EXPECT_EQ(t.Cursor(), 0);
}

TEST(Table, SetRowsKeepsTheCursorInRange) {
  Table t = plainTable(4);
  t.SetRows(numbered(10));
  t.GotoBottom();
  t.SetRows(numbered(3));
  EXPECT_EQ(t.Cursor(), 2);
  EXPECT_EQ(t.Offset(), 0);
  ASSERT_NE(t.SelectedRow(), nullptr);
  EXPECT_EQ((*t.SelectedRow())[0], "t2");
  t.SetRows({});
  EXPECT_EQ(t.Cursor(), -1);
  EXPECT_EQ(t.SelectedRow(), nullptr);
  // Rows that come back are selectable again.
  t.SetRows(numbered(2));
  EXPECT_EQ(t.Cursor(), 0);
}

TEST(Table, ShrinkingHeightKeepsTheCursorShown) {
  Table t = plainTable(10);
  t.SetRows(numbered(20));
  t.SetCursor(8);
  t.SetHeight(4);
  EXPECT_EQ(t.Offset(), 6);
  EXPECT_NE(t.View().find(" t8 "), std::string::npos);
}

}  // namespace
}  // namespace components
