// Pieces of the JSON and YAML writers shared with the writers that work on
// raw JSON text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jsonv/write.hpp"

namespace jsonv {

// How a number's text is written once normalised: an integer within 64
// bits, an integer beyond them (its digits, as they were sent), a float, or
// text (beyond double range).
struct NumberForm {
  enum class Kind { Int, Digits, Float, Text } kind;
  std::int64_t i = 0;
  double d = 0;
};
NumberForm classify(std::string_view text);

void appendJSONString(std::string& out, std::string_view s, bool escapeHTML);
void appendJSONNumber(std::string& out, std::string_view text, const JSONOptions& opts);
void appendYAMLString(std::string& out, std::string_view s, bool plainTimes);
void appendYAMLNumber(std::string& out, std::string_view text);

}  // namespace jsonv
