#pragma once
// Text functions every view uses to cut text to a width and to format
// numbers, byte sizes, states and cards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transit/value.hpp"

namespace views {

/// `s` cut to `width` display cells: unchanged when it fits; otherwise the
/// visible characters that fit in width - 1 cells followed by "…" (one cell
/// and no "…" when width is 1; "" below 1). Escape sequences (ESC up to the
/// next "m") are kept in place and not counted, also after the cut, so a
/// colour switched off after the cut is still switched off. A wide character
/// that does not fit whole is dropped, so the result is never wider than asked.
std::string fit(std::string_view s, int width);

/// An integer as a float, a float unchanged, anything else 0.
double f64(const transit::Value& v);

/// `x` with two decimals (rounded), then trailing zeros and a trailing point
/// removed: 1.5, 2, 1234.57, 0, -0.
std::string trimFloat(double x);

/// 2M, 1.5K, 999: millions and thousands get a suffix (never negatives).
std::string formatCount(double x);

/// "0" for 0 or less, "%dB" below 1024, else one decimal and KB, MB, GB, TB
/// or PB in powers of 1024 (PB the largest unit).
std::string humanBytes(std::int64_t n);

/// `total + n` for summing counts read from the deployment (messages, bytes,
/// lag): a negative `n` adds nothing and the sum stops at the largest
/// 64-bit value instead of overflowing, so a total is never negative.
std::int64_t addCount(std::int64_t total, std::int64_t n);

/// `x` truncated toward zero to a whole number; NaN gives 0 and values
/// beyond the 64-bit range the nearest end of it.
std::int64_t truncToInt64(double x);

/// "● " and the state padded to five columns, in the warn style for "warn",
/// the error style for "error" and the OK style otherwise.
std::string statusPill(std::string_view state);

/// One line of a card; both empty draws a blank line.
struct cardItem {
  std::string label;
  std::string value;
};

/// A bordered card `width` columns wide (at least 12): the title, then one
/// line per item with the muted label on the left and the value ending one
/// column before the right border. A line never outgrows the card: the label
/// is cut (with "…", down to nothing) before the value is.
std::string renderCard(std::string_view title, const std::vector<cardItem>& items, int width);

/// Cards side by side, top-aligned, one blank column between neighbours.
std::string cardRow(const std::vector<std::string>& cards);

}  // namespace views
