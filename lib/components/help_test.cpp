/*
 * Checks the help bar's short and full forms, its styling and width cuts, and key matching,
 * against a key map whose short list holds one disabled binding that must never show.
 */
#include "components/help.hpp"

#include <gtest/gtest.h>

namespace components {
namespace {

struct Keys : KeyMap {
  std::vector<Binding> ShortHelp() const override {
    return {{{"?"}, "?", "help"}, {{"/"}, "/", "filter"}, {{"x"}, "x", "hidden", false}, {{"ctrl+c"}, "ctrl+c", "quit"}};
  }
  std::vector<std::vector<Binding>> FullHelp() const override {
    return {{{{"1"}, "1-9", "view"}, {{"shift+right"}, "⇧→", "next view"}}, {{{"enter"}, "enter", "details"}}};
  }
};

TEST(Help, ShortHelp) {
  Help h;
  EXPECT_EQ(h.View(Keys()), "? help • / filter • ctrl+c quit");
  // Width 20: the first two items take 17 cells and the third would reach 31, so only " …"
  // follows, ending at 19.
  h.Width = 20;
  EXPECT_EQ(h.View(Keys()), "? help • / filter …");
  h.Width = 8;
  EXPECT_EQ(h.View(Keys()), "? help …");
  h.Width = 2;
  EXPECT_EQ(h.View(Keys()), " …");
  // Width 1: the first item does not fit and neither does the 2-cell ellipsis, so nothing is
  // drawn.
  h.Width = 1;
  EXPECT_EQ(h.View(Keys()), "");
}

TEST(Help, StylesApplyToKeyDescriptionAndSeparator) {
  Help h;
  h.Style.ShortKey = style::Style().Bold();
  h.Style.ShortSeparator = style::Style().Underline();
  EXPECT_EQ(h.ShortHelpView({{{"a"}, "a", "one"}, {{"b"}, "b", "two"}}),
            "\x1b[1ma\x1b[0m one\x1b[4m • \x1b[0m\x1b[1mb\x1b[0m two");
}

TEST(Help, FullHelpColumns) {
  Help h;
  h.ShowAll = true;
  // The first column is 13 cells wide (3 of keys, a blank, 9 of descriptions), then comes the
  // 4-blank separator; shorter lines are padded.
  EXPECT_EQ(h.View(Keys()),
            "1-9 view         enter details\n"
            "⇧→  next view                 ");
}

TEST(Help, Matches) {
  Binding quit{{"ctrl+c", "q"}, "q", "quit"};
  EXPECT_TRUE(Matches(tea::KeyFromString("ctrl+c"), quit));
  EXPECT_TRUE(Matches(tea::KeyFromString("q"), quit));
  EXPECT_FALSE(Matches(tea::KeyFromString("alt+q"), quit));
  quit.enabled = false;
  EXPECT_FALSE(Matches(tea::KeyFromString("q"), quit));
  Binding space{{"space"}, "space", "toggle"};
  EXPECT_TRUE(MatchesAny(tea::KeyFromString("space"), quit, space));
}

}  // namespace
}  // namespace components
