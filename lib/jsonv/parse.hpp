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

}  // namespace jsonv
