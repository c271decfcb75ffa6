/*
 * Sorts mixed keys with config::YAMLKeyLess: uppercase before lowercase, "a9" before the
 * zero-padded "a09", and digit runs by value.
 */
#include "internal/config/key_order.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(KeyOrder, DigitRunsCompareAsNumbers) {
  std::vector<std::string> keys = {"http://h:10", "http://h:9", "b", "a10", "a9", "A", "a09"};
  std::sort(keys.begin(), keys.end(), config::YAMLKeyLess);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "a9", "a09", "a10", "b", "http://h:9", "http://h:10"}));
}

}  // namespace
