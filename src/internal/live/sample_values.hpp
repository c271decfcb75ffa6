// Stand-ins for the store's Transit value helpers, used until they land.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "rt/strconv.hpp"
#include "transit/value.hpp"

namespace live {

inline std::span<const transit::Value> asList(const transit::Value& v) { return v.Items(); }

// Ints pass through; floats truncate toward zero, NaN gives 0 and values beyond ±9.2e18 clamp to
// the int64 limits before the cast, and every other kind gives 0.
inline std::int64_t i64(const transit::Value& v) {
  if (v.IsInt()) return v.AsInt();
  if (v.IsFloat()) {
    double f = v.AsFloat();
    if (std::isnan(f)) return 0;
    if (f >= 9.2e18) return INT64_MAX;
    if (f <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(f);
  }
  return 0;
}

inline double f64(const transit::Value& v) {
  if (v.IsInt()) return static_cast<double>(v.AsInt());
  if (v.IsFloat()) return v.AsFloat();
  return 0;
}

// Whole floats below 1e15 in magnitude print without a fraction, so 4.0 gives 4; other floats use
// the default format.
inline std::string display(const transit::Value& v) {
  switch (v.kind()) {
    case transit::Kind::Nil: return "";
    case transit::Kind::String:
    case transit::Kind::Keyword: return std::string(v.Text());
    case transit::Kind::Int: return std::to_string(v.AsInt());
    case transit::Kind::Bool: return v.AsBool() ? "true" : "false";
    case transit::Kind::Float: {
      double f = v.AsFloat();
      if (std::isfinite(f) && f == std::trunc(f) && std::fabs(f) < 1e15) return rt::FormatFloat(f, 'f', 0);
      return rt::FormatFloat(f);
    }
    default: return transit::ToString(v);
  }
}

// Keyword and string keys compare by their text, other keys by display, and the first match wins;
// a miss returns a static nil, so the returned reference stays valid.
inline const transit::Value& valueByName(const transit::Value& m, std::string_view name) {
  static const transit::Value nil;
  for (const transit::Entry& e : m.Entries()) {
    std::string k = e.key.IsKeyword() || e.key.IsString() ? std::string(e.key.Text()) : display(e.key);
    if (k == name) return e.value;
  }
  return nil;
}

// ms is milliseconds since the epoch; zero or less gives empty text and future times count as 0 s.
// Minutes from 5 on round down to fives, so 7 minutes gives ~5m and 130 gives ~2h.
inline std::string relativeAge(std::int64_t ms, std::chrono::system_clock::time_point now) {
  if (ms <= 0) return "";
  std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::int64_t s = std::max<std::int64_t>(0, (nowMs - ms) / 1000);
  if (s < 60) return "~" + std::to_string(s) + "s";
  std::int64_t m = s / 60;
  if (m < 5) return "~" + std::to_string(m) + "m";
  if (m < 60) return "~" + std::to_string(m / 5 * 5) + "m";
  if (m < 1440) return "~" + std::to_string(m / 60) + "h";
  return "~" + std::to_string(m / 1440) + "d";
}

}  // namespace live
