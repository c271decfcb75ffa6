// Writing a Value as JSON or YAML.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "jsonv/value.hpp"

namespace jsonv {

struct JSONOptions {
  /// Spaces per nesting level; 0 writes compact JSON on one line.
  int indent = 2;
  /// Object keys in ascending byte order instead of insertion order.
  bool sort_keys = true;
  /// Write "<", ">" and "&" as \u003c, \u003e, \u0026 so the text is safe
  /// to embed in HTML.
  bool escape_html = true;
  /// Rewrite numbers: a base-10 integer is written as that integer (its
  /// digits as sent when beyond 64 bits), anything else that reads as a
  /// double in its shortest form (exponent only below 1e-6 or from 1e21 up: 1.50 gives 1.5,
  /// 1E3 gives 1000), and a number beyond double range as a JSON string.
  /// When false the number text is written as it is.
  bool normalize_numbers = true;
};

/// Appends `v` as JSON to `out`. Nothing is appended after the value (no
/// final newline).
void AppendJSON(std::string& out, const Value& v, const JSONOptions& opts = {});
std::string ToJSON(const Value& v, const JSONOptions& opts = {});

/// Receives written text in pieces of about 64 KiB, so a large document
/// need not be held in memory twice.
using Sink = std::function<void(std::string_view)>;
void WriteJSON(const Sink& sink, const Value& v, const JSONOptions& opts = {});

struct YAMLOptions {
  /// Spaces per nesting level of mappings (a sequence item's "- " sits at
  /// its parent's indentation plus this).
  int indent = 4;
  /// Mapping keys in ascending order (YAMLKeyLess) instead of insertion
  /// order.
  bool sort_keys = true;
  /// Strings that are RFC 3339 times are written plain (as a YAML timestamp)
  /// instead of quoted.
  bool plain_times = false;
};

/// Appends `v` as a YAML document (block style) to `out`, ending with a line
/// break. Strings are double-quoted whenever a YAML reader would take them
/// for something else ("123", "true", "null", "1e400", "", " x", "a: b"...).
/// Base-10 integers are written as integers (every digit), other
/// numbers in their shortest %g form (1e+06, 0.0001, 1.5), numbers beyond
/// double range as quoted strings.
void AppendYAML(std::string& out, const Value& v, const YAMLOptions& opts = {});
std::string ToYAML(const Value& v, const YAMLOptions& opts = {});
void WriteYAML(const Sink& sink, const Value& v, const YAMLOptions& opts = {});

/// The order of sorted YAML mapping keys: byte order, except that runs of
/// digits compare as numbers ("port9" before "port10", "host:80" before
/// "host:443"); of two equal numbers the one with fewer leading zeros
/// comes first.
bool YAMLKeyLess(std::string_view a, std::string_view b);

/// Shortest round-trip text of a finite double in %g style: exponent form
/// when the decimal exponent is below -4 or at least `exp_from` (6 gives
/// 1e+06, 1.5000005e+06, 0.0001, 1e-05). An `exp_from` of 21 or more gives
/// the JSON style instead: exponents only below 1e-6 or from 1e21 up, and
/// e-7 rather than e-07. Non-finite values give "NaN", "+Inf", "-Inf".
std::string FormatFloat(double v, int exp_from = 6);

/// RFC 3339 with fractional seconds (trailing zeros dropped) and the local
/// zone offset: "2026-12-14T10:04:05.25+01:00".
std::string FormatTime(std::chrono::system_clock::time_point t);

}  // namespace jsonv
