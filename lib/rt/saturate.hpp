// Integer arithmetic that stops at the ends of the type instead of
// overflowing. For sums of numbers that come from outside (a server's counts
// and sizes), where two large values must not wrap to a negative total nor be
// undefined behaviour.
#pragma once

#include <cstdint>
#include <limits>

namespace rt {

/// a + b, or the nearest end of the int64 range when the sum is beyond it.
constexpr std::int64_t AddSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  return r;
}

/// a - b, or the nearest end of the int64 range when the difference is beyond it.
constexpr std::int64_t SubSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace rt
