/*
 * Table-checks AddSat and SubSat at small values and at both ends of the int64 range.
 */
#include "rt/saturate.hpp"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Saturate, StopsAtTheEndsOfTheRange) {
  struct Case {
    std::int64_t a, b, sum, diff;
  } cases[] = {
      {2, 3, 5, -1},
      {kMax, kMax, kMax, 0},
      {kMax, 1, kMax, kMax - 1},
      {kMin, -1, kMin, kMin + 1},
      {kMin, 1, kMin + 1, kMin},
      {kMax, -1, kMax - 1, kMax},
      {-1, kMin, kMin, kMax},
      {0, kMin, kMin, kMax},
  };
  // Near the edges: -1 - kMin is exactly kMax, while 0 - kMin is one past it and saturates to
  // kMax.
  for (const auto& c : cases) {
    EXPECT_EQ(rt::AddSat(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(rt::SubSat(c.a, c.b), c.diff) << c.a << " - " << c.b;
  }
}

}  // namespace
