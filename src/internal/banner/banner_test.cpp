/*
 * Checks the banner's shape: six lines of at most 74 columns, then the subtitle. Also checks that
 * a temporary file, which is not a terminal, receives nothing.
 */
#include "internal/banner/banner.hpp"

#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(Banner, SixLinesAtMost74ColumnsThenSubtitle) {
  std::string plain = banner::Render("");
  int lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\n') {
      EXPECT_LE(i - start, 74u);
      ++lines;
      start = i + 1;
    }
  }
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(banner::Render("v1 — connection setup"), plain + "v1 — connection setup\n");
}

TEST(Banner, NothingWrittenToAFile) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  banner::WriteIfTerminal(f, "x");
  // A position of zero means no byte was written.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

}  // namespace
