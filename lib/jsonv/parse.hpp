// Reading JSON into a Value. Numbers keep their exact text (an integer beyond
// 2^53 keeps every digit, a float beyond double range stays as it is);
// strings are decoded to UTF-8 with invalid bytes and lone surrogates replaced
// by U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace jsonv {

struct ParseOptions {
  /// Deeper nesting is refused rather than risking the stack.
  std::size_t max_depth = 1000;
  /// Whether anything but white space may follow the first value. When true
  /// (the default) the first value is read and the rest ignored, as a
  /// streaming decoder does.
  bool allow_trailing = true;
};

/// Parses the first JSON value of `text`. Errors read like
/// "unexpected end of JSON input" or
/// "invalid character 'x' looking for beginning of value".
rt::Result<Value> Parse(std::string_view text, const ParseOptions& opts = {});

/// Where the first value of a text lies, as Validate found it.
struct Validated {
  std::size_t begin = 0;  // offset of its first character
  std::size_t end = 0;    // offset just past it
  std::size_t depth = 0;  // deepest nesting of arrays and objects (0: a scalar)
};

/// Checks the first JSON value of `text` without building it: the same
/// grammar and errors as Parse, at a fraction of the cost.
rt::Result<Validated> Validate(std::string_view text, const ParseOptions& opts = {});

/// The decoded contents of a JSON string token (quotes included), with the
/// repairs Parse makes; empty when the token is not a valid string.
std::string DecodeString(std::string_view token);

}  // namespace jsonv
