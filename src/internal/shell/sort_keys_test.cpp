#include "internal/shell/sort_keys.hpp"

#include <gtest/gtest.h>

#include "style/width.hpp"

namespace shell {
namespace {

TEST(SortKeysTest, InitialsFirstThenInnerLetters) {
  struct Case {
    std::vector<std::string> names;
    std::string reserved;
    std::string want;  // one letter per name, '.' for none
  } cases[] = {
      {{"Topic", "Parts", "RF", "Size", "Messages", "Write/s", "Last write", "Status"}, "p", "tarsmwlu"},
      {{"Write/s", "Wait"}, "", "wa"},   // the second word's initial before inner letters
      {{"Write/s", "W"}, "w", "s."},     // nothing left for the second
      {{"Partitions"}, "p", "a"},        // "p" is never given
      {{"Größe", "x1y"}, "", "gx"},      // non-ASCII letters and digits separate words
  };
  for (const auto& c : cases) {
    auto keys = SortKeys(c.names, c.reserved);
    std::string got;
    for (char k : keys) got += k ? k : '.';
    EXPECT_EQ(got, c.want) << c.names.front();
  }
}

TEST(SortKeysTest, SortHeaderCutsAndMarks) {
  SortState desc{.Col = 0, .Desc = true, .Keys = {'m'}, .ShowKeys = true};
  struct Case {
    std::string title;
    int index, width;
    SortState state;
    std::string plain;
  } cases[] = {
      {"MESSAGES", 0, 6, desc, "MES… ▼"},
      {"MESSAGES", 0, 2, desc, "M…"},  // no room for the arrow
      {"TOPIC", 1, 8, desc, "TOPIC   "},
      {"TOPIC", 1, 1, desc, "…"},
  };
  for (const auto& c : cases) {
    const std::string got = SortHeader(c.title, c.index, c.width, c.state, style::Style());
    EXPECT_EQ(style::StripANSI(got), c.plain) << c.title << " " << c.width;
    EXPECT_EQ(style::StringWidth(got), c.width);
  }
}

TEST(SortKeysTest, SortHeaderUnderlinesOnlyTheFirstKeyLetter) {
  SortState st{.Col = 5, .Keys = {'s'}, .ShowKeys = true};
  const std::string got = SortHeader("SSD", 0, 3, st, style::Style());
  // One underlined run ("4" in the SGR) for the first S; the rest plain.
  EXPECT_EQ(got.find("4"), got.rfind("4"));
  EXPECT_NE(got.find("SD"), std::string::npos);
  // A key letter that was cut away is not drawn.
  const std::string cut = SortHeader("ABCDS", 0, 3, st, style::Style());
  EXPECT_EQ(cut.find(";4"), std::string::npos);
  EXPECT_EQ(style::StripANSI(cut), "AB…");
}

}  // namespace
}  // namespace shell
