/*
 * Tests drawn tables as whole strings (borders, centred headers, padding, multi-line, wide, capped
 * and control-character cells), Layout's line count and streamed output, and the HeaderTitle,
 * CutLine and WrapWords helpers. Because the expected text is compared exactly, any change to
 * border characters, padding or alignment shows up here first.
 */
#include "table/table.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace table {
namespace {

// Every cell goes through Add, so the grid owns copies and the vector argument may die when the
// call ends; the views still point into the grid's chunks after the grid is returned by move.
Grid grid(std::size_t cols, std::vector<std::string> cells) {
  Grid g(cols);
  for (const std::string& c : cells) g.Add(c);
  return g;
}

TEST(Render, BoxDrawingLook) {
  // " payments\t" is trimmed to "payments", so both columns take their width from the titled
  // headers: 10 columns of text plus 2 of padding gives the 12 dashes.
  std::string got = Render({"topic_name", "partitions"}, grid(2, {"orders", "12", " payments\t", "3"}));
  EXPECT_EQ(got,
            "┌────────────┬────────────┐\n"
            "│ TOPIC NAME │ PARTITIONS │\n"
            "├────────────┼────────────┤\n"
            "│ orders     │ 12         │\n"
            "│ payments   │ 3          │\n"
            "└────────────┴────────────┘\n");
}

TEST(Render, CentredHeadersAndMultiLineCells) {
  // The first row is two lines high because of its two-line cell. "ID" is centred in 9 columns: 7
  // spare, 3 on the left and 4 on the right, plus the padding. The empty cell draws as blank.
  std::string got = Render({"id", "members"}, grid(2, {"a-long-id", "{\"a\":1}\n{\"b\":2}", "b", ""}));
  EXPECT_EQ(got,
            "┌───────────┬─────────┐\n"
            "│    ID     │ MEMBERS │\n"
            "├───────────┼─────────┤\n"
            "│ a-long-id │ {\"a\":1} │\n"
            "│           │ {\"b\":2} │\n"
            "│ b         │         │\n"
            "└───────────┴─────────┘\n");
}

TEST(Render, WideCharactersCountTwo) {
  // "中文" counts 4 columns, the same as "NAME", so "ab" is padded with two extra spaces.
  std::string got = Render({"name", "x"}, grid(2, {"中文", "1", "ab", "2"}));
  EXPECT_EQ(got,
            "┌──────┬───┐\n"
            "│ NAME │ X │\n"
            "├──────┼───┤\n"
            "│ 中文 │ 1 │\n"
            "│ ab   │ 2 │\n"
            "└──────┴───┘\n");
}

TEST(Render, CappedColumnCutsCellsAndWrapsHeader) {
  Options opts{.widths = {0, 8}};  // content cap 6
  // 15 letters become pieces of 5 plus "↩", the last 5 fit under the cap of 6 and stay unmarked.
  // "LONG DESCRIPTION" wraps to "LONG", then "DESCRIPTION" (11) is cut to "DESCRI" and "PTION".
  std::string got = Render({"id", "long_description"}, grid(2, {"1", "abcdefghijklmno", "2", "short"}), opts);
  // A header word wider than the cap is cut; cell pieces leave room for the mark.
  EXPECT_EQ(got,
            "┌────┬────────┐\n"
            "│ ID │  LONG  │\n"
            "│    │ DESCRI │\n"
            "│    │ PTION  │\n"
            "├────┼────────┤\n"
            "│ 1  │ abcde↩ │\n"
            "│    │ fghij↩ │\n"
            "│    │ klmno  │\n"
            "│ 2  │ short  │\n"
            "└────┴────────┘\n");
}

TEST(Render, ControlCharactersNeverReachTheTerminal) {
  // ESC, BEL and CR become ␛, ␇ and ␍; the "\n" after the CR still breaks the cell into two lines.
  std::string got = Render({"v"}, grid(1, {"red\x1b[31mX\x07", "a\r\nb"}));
  EXPECT_EQ(got.find('\x1b'), std::string::npos);
  EXPECT_EQ(got.find('\x07'), std::string::npos);
  EXPECT_EQ(got.find('\r'), std::string::npos);
  EXPECT_EQ(got,
            "┌────────────┐\n"
            "│     V      │\n"
            "├────────────┤\n"
            "│ red␛[31mX␇ │\n"
            "│ a␍         │\n"
            "│ b          │\n"
            "└────────────┘\n");
}

// Checks that the measured line count matches the drawn text, and that streamed pieces, the
// one-string Draw and Render all give the same output.
TEST(Layout, LinesAreKnownBeforeTheTextAndStreamingDrawsTheSame) {
  // Enough rows to stream in several pieces; cut, multi-line, wide and
  // unclean cells among them.
  Grid g(3);
  for (int i = 0; i < 3000; ++i) {
    g.Add(std::to_string(i));
    // Width 9 gives a cap of 7. The alphabet is cut into pieces of 6 plus a mark, the second kind
    // is three lines high, and the 7 wide characters (14 columns) must be cut without splitting a
    // character.
    g.Add(i % 3 == 0 ? "abcdefghijklmnopqrstuvwxyz" : i % 3 == 1 ? "one\ntwo\nthree" : "中文中文中文中");
    g.Add(i % 5 == 0 ? " tab\there " : "x");
  }
  Layout layout({"id", "text", "note"}, g, {.widths = {0, 9, 0}});
  std::string whole;
  layout.Draw(whole);
  // Each drawn line ends in "\n", so counting them checks Lines() against the text actually built.
  EXPECT_EQ(layout.Lines(), static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')));
  std::string streamed;
  int pieces = 0;
  layout.Draw([&](std::string_view s) {
    streamed += s;
    ++pieces;
  });
  EXPECT_EQ(streamed, whole);
  // 3000 rows exceed one streaming piece of about 64 KiB, so the sink must be called more than
  // once.
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(whole, Render({"id", "text", "note"}, g, {.widths = {0, 9, 0}}));
  // Row 0 shows the id padded to the widest id ("2999"), the first 6-column piece with its mark,
  // and " tab\there " trimmed with the tab shown as ␉.
  EXPECT_NE(whole.find("│ 0    │ abcdef↩ │ tab␉here │\n"), std::string::npos) << whole.substr(0, 600);
}

TEST(HeaderTitle, Words) {
  struct Case {
    std::string key, want;
  } cases[] = {
      {"topic_name", "TOPIC NAME"},
      {"is_read_only", "IS READ ONLY"},
      {"replicationFactor", "REPLICATION FACTOR"},
      {"HTTPServer", "HTTP SERVER"},
      {"p99Latency", "P 99 LATENCY"},
      {"partition2", "PARTITION 2"},
      {"_id", "ID"},
      {"a__b", "A    B"},  // "__" is a word of its own: kept, as spaces
      {"name", "NAME"},
      {"étéCount", "ÉTÉ COUNT"},
  };
  // "a__b" splits into "a", "__", "b". The "__" word is kept, and each "_" becomes a space, so the
  // join gives 1+2+1 = 4 spaces. A lone "_" word, as in "_id", is dropped.
  for (const Case& c : cases) EXPECT_EQ(HeaderTitle(c.key), c.want) << c.key;
}

TEST(CutLine, PiecesOneNarrowerWithMarks) {
  using V = std::vector<std::string>;
  // A line exactly as wide as the cut width is returned whole, unmarked.
  EXPECT_EQ(CutLine("abcdefgh", 8), V{"abcdefgh"});
  EXPECT_EQ(CutLine("abcdefghi", 8), (V{"abcdefg↩", "hi"}));
  // After the first 7-column piece the remaining 8 columns fit the width, so the last piece is 8
  // wide and unmarked.
  EXPECT_EQ(CutLine("abcdefghijklmno", 8), (V{"abcdefg↩", "hijklmno"}));
  // A wide character that would straddle the edge moves to the next piece.
  EXPECT_EQ(CutLine("abcdef中文", 8), (V{"abcdef↩", "中文"}));
  // At width 1 there is no room for a mark, so each piece is one column and none is marked.
  EXPECT_EQ(CutLine("abc", 1), (V{"a", "b", "c"}));
}

TEST(WrapWords, AtSpaces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(WrapWords("IS READ ONLY", 7), (V{"IS READ", "ONLY"}));
  // The 20-letter word is cut into 8-column pieces; its last piece "STIC" shares a line with the
  // next word.
  EXPECT_EQ(WrapWords("SUPERCALIFRAGILISTIC X", 8), (V{"SUPERCAL", "IFRAGILI", "STIC X"}));
  // "RETENTION" (9) is cut at 8, and its leftover "N" joins "MS" on the next line.
  EXPECT_EQ(WrapWords("RETENTION MS", 8), (V{"RETENTIO", "N MS"}));  // never wider than the cap
}

}  // namespace
}  // namespace table
