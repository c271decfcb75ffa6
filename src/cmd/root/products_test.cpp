/*
 * Checks expandProduct over a table of inputs. Each must succeed, and only a first argument that
 * shortens exactly one product word may be rewritten.
 */
#include "cmd/root/products.hpp"

#include <gtest/gtest.h>

namespace rootcmd {
namespace {

TEST(ExpandProduct, FirstArgumentOnly) {
  using V = std::vector<std::string>;
  // Covers flags before the word, unknown words, an empty string and a word longer than any
  // product, all left as given.
  const std::pair<V, V> cases[] = {
      {{}, {}},
      {{"k", "topic", "list"}, {"kafka", "topic", "list"}},
      {{"kaf"}, {"kafka"}},
      {{"kafka"}, {"kafka"}},
      {{"p", "user"}, {"platform", "user"}},
      {{"plat"}, {"platform"}},
      {{"--debug", "k"}, {"--debug", "k"}},
      {{"conf"}, {"conf"}},
      {{""}, {""}},
      {{"kafkas"}, {"kafkas"}},
  };
  for (const auto& [in, want] : cases) {
    auto got = expandProduct(in);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want);
  }
}

}  // namespace
}  // namespace rootcmd
