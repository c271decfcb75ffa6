#include "style/width.hpp"

#include <gtest/gtest.h>

#include <string>

namespace style {
namespace {

// Shows escape sequences and controls readably in failure messages.
std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

TEST(WidthTest, DisplayWidth) {
  struct Case {
    std::string in;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"\x1b[1;38;5;42mhi\x1b[0m", 2},
      {"\x1b]8;;http://x\x07link\x1b]8;;\x1b\\", 4},  // OSC hyperlink, both terminators
      {"日本", 4},
      {"e\xcc\x81", 1},  // e + combining acute
      {"●…▼▲▌▏█─│‹›✓○⇧←→↑↓↔↕◀▶", 22},
      {"🔎", 2},
      {"a\tb", 2},             // controls take no cell
      {"ab\ncdef\nx", 4},      // widest line
      {"\x1b[31", 0},          // unterminated CSI swallows the rest
      {"\xff\xfe" "a", 3},     // invalid bytes are one replacement cell each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Width(c.in), c.width) << visible(c.in);
  }
  EXPECT_EQ(Height("a\nb\n"), 3);
  EXPECT_EQ(Height(""), 1);
}

TEST(WidthTest, StripANSI) {
  EXPECT_EQ(StripANSI("\x1b[1m\x1b[38;2;1;2;3mbold\x1b[0m \x1b]8;;u\x1b\\x\x1b[m"), "bold x");
  // A malformed CSI ends at the first byte that cannot belong to it.
  EXPECT_EQ(StripANSI("\x1b[12\nnext"), "\nnext");
}

TEST(WidthTest, TrimIncompleteEscape) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"ab", "ab"},
      {"ab\x1b", "ab"},
      {"ab\x1b\x1b\x1b", "ab"},
      {"ab\x1b[12", "ab"},
      {"ab\x1b]8;;http://x", "ab"},
      {"ab\x1b]8;;u\x1b", "ab"},
      {"ab\x1b[1m", "ab\x1b[1m"},
      {"ab\x1b]8;;u\x07", "ab\x1b]8;;u\x07"},
      {"ab\x1b]8;;u\x1b\\", "ab\x1b]8;;u\x1b\\"},
      {"\x1b[12x\x1b", "\x1b[12x"},
  };
  for (const auto& c : cases) EXPECT_EQ(visible(std::string(TrimIncompleteEscape(c.in))), visible(c.want));
}

TEST(WidthTest, TruncateKeepsEscapes) {
  struct Case {
    std::string in;
    int width;
    std::string plain;
    std::string tail;
  };
  const Case cases[] = {
      {"hello", 10, "hello", "hello"},
      {"hello", 5, "hello", "hello"},
      {"hello", 3, "hel", "he…"},
      {"hello", 1, "h", "…"},
      {"hello", 0, "", ""},
      {"\x1b[31mhello\x1b[0m", 3, "\x1b[31mhel\x1b[0m", "\x1b[31mhe…\x1b[0m"},
      {"\x1b[31mab\x1b[0m\x1b[32mcd\x1b[0m", 2, "\x1b[31mab\x1b[0m\x1b[32m\x1b[0m",
       "\x1b[31ma…\x1b[0m\x1b[32m\x1b[0m"},
      // A wide character never straddles the limit.
      {"日本語", 3, "日", "日…"},
      {"a日本", 2, "a", "a…"},
      // A combining mark stays with the character it follows.
      {"e\xcc\x81x", 1, "e\xcc\x81", "…"},
      {"ab\ncdef", 3, "ab\ncde", "ab\ncd…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(Truncate(c.in, c.width)), visible(c.plain)) << visible(c.in) << " @" << c.width;
    EXPECT_EQ(visible(TruncateWithTail(c.in, c.width)), visible(c.tail)) << visible(c.in) << " @" << c.width;
    EXPECT_LE(Width(TruncateWithTail(c.in, c.width)), c.width);
  }
  EXPECT_EQ(TruncateWithTail("abcdef", 4, "..."), "a...");
  EXPECT_EQ(TruncateWithTail("abcdef", 2, "..."), "..");
}

TEST(WidthTest, AppendTruncatedAddsToTheBufferAndCountsCells) {
  struct Case {
    std::string in;
    int width;
    std::string cut;
    int cells;
  };
  const Case cases[] = {
      {"\x1b[31mhello\x1b[0m", 3, "\x1b[31mhel\x1b[0m", 3},
      {"a日本", 2, "a", 1},  // the dropped wide character leaves a cell free
      {"ab\ncd", 3, "ab\nc", 3},  // no line break here: "\n" takes no cell
      {"e\xcc\x81", 1, "e\xcc\x81", 1},
      {"abc", -1, "", 0},
  };
  for (const auto& c : cases) {
    std::string out = "kept|";
    EXPECT_EQ(AppendTruncated(out, c.in, c.width), c.cells) << visible(c.in) << " @" << c.width;
    EXPECT_EQ(visible(out), visible("kept|" + c.cut)) << visible(c.in) << " @" << c.width;
  }
}

TEST(WidthTest, TruncateMarkedNeverLeavesAPartOfAWordStanding) {
  struct Case {
    std::string in;
    int width;
    std::string want;
  };
  const Case cases[] = {
      // A number cut inside reads as cut, never as a smaller number.
      {"disk 3.3GB", 6, "disk …"},
      {"disk 3.3GB", 8, "disk 3.…"},
      {"lag 11.72K", 9, "lag 11.7…"},
      {"\x1b[1m1234\x1b[0m", 2, "\x1b[1m1…\x1b[0m"},
      {"日本語", 5, "日本…"},  // a wide character is never halved
      // A cut at a blank, or through a frame or a chart, is left plain.
      {"3.3GB  1.1GB", 6, "3.3GB "},
      {"3.3GB  1.1GB", 7, "3.3GB  "},
      {"ab  ", 3, "ab "},
      {"╭────────╮", 4, "╭───"},
      {"x ⣿⣿⣿⣿", 4, "x ⣿⣿"},
      {"12│", 2, "12"},
      // Fits: unchanged; nothing left: nothing.
      {"3.3GB", 5, "3.3GB"},
      {"3.3GB", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(TruncateMarked(c.in, c.width)), visible(c.want)) << visible(c.in) << " @" << c.width;
    std::string out = "kept|";
    EXPECT_EQ(AppendTruncatedMarked(out, c.in, c.width), StringWidth(c.want)) << visible(c.in) << " @" << c.width;
    EXPECT_EQ(visible(out), visible("kept|" + c.want)) << visible(c.in) << " @" << c.width;
  }
}

TEST(WidthTest, SanitizeMakesControlsVisible) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain é 日本", "plain é 日本"},
      {"\x1b[2J\x1b]0;title\x07", "␛[2J␛]0;title␇"},
      {"a\tb\r\nc\x7f", "a␉b␍␊c␡"},
      {"\xc2\x9b" "31m", "\\u009b31m"},  // C1 CSI
      {"bad\xff\xc3", "bad\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("nul\0x", 5), "nul␀x"},
  };
  for (const auto& c : cases) {
    auto got = Sanitize(c.in);
    EXPECT_EQ(got, c.out) << visible(c.in);
    EXPECT_EQ(got.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(Sanitize("a\nb\x1b", true), "a\nb␛");
}

}  // namespace
}  // namespace style
