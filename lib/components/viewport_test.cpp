/*
 * Tests for Viewport. One test checks that View always has Height rows fitted to Width, one drives
 * the default key bindings, and one checks how new content or a new height moves the offset.
 */
#include "components/viewport.hpp"

#include <gtest/gtest.h>

namespace components {
namespace {

// Builds "line0\nline1..." with no trailing newline, so the text splits into exactly n lines.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string("line") + std::to_string(i);
  return s;
}

TEST(Viewport, ViewIsExactlyHeightLinesOfWidth) {
  Viewport v(6, 3);
  v.SetContent("short\r\na line too long\n\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\nhidden");
  // CRLF loses its CR, the long line is cut to six cells, and the fourth line does not show at
  // height 3.
  EXPECT_EQ(v.View(), "short \na line\n\xe4\xb8\xad\xe4\xb8\xad\xe2\x80\xa6 ");
  v.SetContent("one");
  // One line of content still gives three rows of six blanks.
  EXPECT_EQ(v.View(), "one   \n      \n      ");
  EXPECT_EQ(Viewport(5, 0).View(), "");
}

TEST(Viewport, Keys) {
  struct Case {
    std::vector<std::string> keys;
    int offset;
  };
  // 20 lines at height 4: a page is 4, half a page 2, and the last offset is 16. Example: "f f u
  // ctrl+u" goes 4, 8, 6, 4.
  const Case cases[] = {
      {{"down", "j"}, 2},
      {{"down", "up", "k"}, 0},
      {{"pgdown"}, 4},
      {{"space", "f"}, 8},
      {{"f", "f", "f", "f"}, 16},  // stops at the last page
      {{"f", "b", "pgup"}, 0},
      {{"d", "d", "ctrl+d"}, 6},
      {{"f", "f", "u", "ctrl+u"}, 4},
      {{"x", "G", "enter"}, 0},
  };
  for (const auto& c : cases) {
    Viewport v(10, 4);
    v.SetContent(lines(20));
    for (const auto& k : c.keys) v.Update(tea::KeyFromString(k));
    EXPECT_EQ(v.YOffset(), c.offset) << ::testing::PrintToString(c.keys);
  }
}

TEST(Viewport, SetContentKeepsTheOffsetWhileItFits) {
  Viewport v(10, 4);
  v.SetContent(lines(20));
  v.ScrollDown(10);
  v.SetContent(lines(30));
  EXPECT_EQ(v.YOffset(), 10);
  // Eight lines at height 4 allow an offset of at most 4, so the offset drops from 10 to the
  // bottom.
  v.SetContent(lines(8));
  EXPECT_EQ(v.YOffset(), 4);
  EXPECT_TRUE(v.AtBottom());
  // Empty content is one line, so the only offset is 0.
  v.SetContent("");
  EXPECT_EQ(v.YOffset(), 0);
  v.SetContent(lines(20));
  v.GotoBottom();
  EXPECT_EQ(v.YOffset(), 16);
  // With height 10, 20 lines allow offset 10 at most.
  v.SetHeight(10);
  EXPECT_EQ(v.YOffset(), 10);
}

}  // namespace
}  // namespace components
