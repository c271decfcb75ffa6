#pragma once
// The catalogue of topic configuration settings that can be edited from the
// terminal UI: what each takes, its bounds and choices, and the hint shown
// while a value is typed. A setting outside the catalogue is free text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"

namespace views {

/// The kind of value a setting takes; the first three are numeric.
enum class configKind {
  kindInt,     ///< a whole number that fits in 32 signed bits
  kindLong,    ///< a whole number of 64 signed bits
  kindDouble,  ///< a decimal number
  kindBool,    ///< "true" or "false"
  kindChoice,  ///< one of `options`, compared exactly
  kindText,    ///< any text that is not empty
};

/// One catalogue entry. Bounds are inclusive; 0 is a present bound.
struct configSpec {
  configKind kind = configKind::kindText;
  std::optional<double> min;
  std::optional<double> max;
  std::vector<std::string> options;
  std::string unit;  ///< "ms", "bytes" or ""
  std::string note;  ///< a short remark for the hint

  /// Checks a typed value (surrounding white space ignored). The error texts
  /// are bare ("must be at least 14"); the edit form names the setting.
  rt::Result<void> validate(std::string_view value) const;
  /// Checks a number against the bounds.
  rt::Result<void> inRange(double x) const;
  /// The editor hint: parts joined by " · ", ending with "now <value>" when
  /// the current value reads as milliseconds or bytes.
  std::string hint(std::string_view current) const;
};

/// The 35 settings, by name. Built on first use and only read afterwards.
const std::map<std::string, configSpec, std::less<>>& topicConfigCatalog();

/// The catalogue entry of a setting, or a bare kindText entry for a setting
/// the catalogue does not know.
configSpec configSpecFor(std::string_view setting);

/// A millisecond or byte value (a whole number of 0 or more, blanks ignored)
/// in human form for the unit "ms" or "bytes"; "" otherwise.
std::string humanConfigValue(std::string_view unit, std::string_view value);

/// 1d, 1.5h, 999ms: the largest unit (d, h, m, s) the value reaches, whole
/// when it divides exactly, else with one decimal.
std::string humanMillis(std::int64_t ms);

}  // namespace views
