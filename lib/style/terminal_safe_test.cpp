#include "style/terminal_safe.hpp"

#include <gtest/gtest.h>

#include "rt/strconv.hpp"

namespace style {
namespace {

#define RED "\x1b[31m"
#define RESET "\x1b[0m"

TEST(TerminalSafe, KeepsColoursAndDropsWhatActsOnTheTerminal) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain text · ünïcode 表", "plain text · ünïcode 表"},
      {RED "red" RESET " \x1b[38;2;1;2;3m\x1b[38:5:9mx\x1b[m", RED "red" RESET " \x1b[38;2;1;2;3m\x1b[38:5:9mx\x1b[m"},
      {"a\x1b]0;title\x07" "b", "ab"},                    // window title
      {"a\x1b]52;c;cHduZWQ=\x1b\\b", "ab"},            // clipboard write, ST-terminated
      {"a\x1b" "cb", "ab"},                            // full reset
      {"a\x1b[2J\x1b[5;5Hb\x1b[?1049l", "ab"},         // clear, cursor move, leave the alternate screen
      {"a\x1b[>4;1m\x1b[1 mb", "ab"},                  // CSI ... m that is not SGR
      {"a\x1bPq#0\x1b\\b", "ab"},                      // DCS
      {"a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "alink"},
      {"a\x1b]0;no end", "a"},                         // unterminated: it runs to the end
      {"a\x1b[31", "a"},                               // cut off
      {"a\x1b", "a"},
      {std::string_view("a\0b\x07" "c\x7f" "d\re\x08" "f", 11), "abcdef"},
      {"a\xc2\x9b" "2Jb\xc2\x85" "c", "a2Jbc"},        // C1 controls (CSI, NEL) as code points
      {"a\x9b" "2Jb", "a\xEF\xBF\xBD" "2Jb"},          // ... and as a stray byte
      {"a\nb", "ab"},
      {"a\tb", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalSafe(c.in), c.want) << rt::Quote(c.in);
    EXPECT_EQ(IsTerminalSafe(c.in), c.in == c.want) << rt::Quote(c.in);
  }
  EXPECT_EQ(TerminalSafe("a\x1b[2J\nb\tc", true), "a\nbc");
  EXPECT_TRUE(IsTerminalSafe("a\nb", true));
}

}  // namespace
}  // namespace style
