/*
 * Orders YAML mapping keys for Encode: mostly by byte, but runs of digits compare by value, so
 * host9 sorts before host10. Letters, which here include every byte from 0x80 up, sort after
 * digits and punctuation. The exception is right after a number, where the shorter number wins, so
 * "x1a" comes before "x12".
 */
#include "internal/config/key_order.hpp"

#include <algorithm>
#include <cstdint>

namespace config {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

}  // namespace

bool YAMLKeyLess(std::string_view a, std::string_view b) {
  bool digits = false;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) {
      digits = isDigit(a[i]);
      continue;
    }
    bool al = isLetter(a[i]);
    bool bl = isLetter(b[i]);
    if (al && bl) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    if (al || bl) return digits ? al : bl;
    // Compare the runs of digits here as numbers (a run continuing one that
    // started with a non-zero digit counts its leading part too).
    std::uint64_t an = 0;
    std::uint64_t bn = 0;
    // When a zero follows earlier non-zero digits, those digits count as a leading 1 on both
    // sides, so "a101" against "a19" compares 101 with 19 instead of 1 with 9.
    if (a[i] == '0' || b[i] == '0') {
      for (std::size_t j = i; j-- > 0 && isDigit(a[j]);) {
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    std::size_t ai = i;
    std::size_t bi = i;
    for (; ai < a.size() && isDigit(a[ai]); ++ai) an = an * 10 + static_cast<std::uint64_t>(a[ai] - '0');
    for (; bi < b.size() && isDigit(b[bi]); ++bi) bn = bn * 10 + static_cast<std::uint64_t>(b[bi] - '0');
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace config
