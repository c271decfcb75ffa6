// One-line previews of Transit values for the channel log.
#pragma once

#include <cstdint>
#include <string>

#include "transit/value.hpp"

namespace ws {

/// A bounded one-line text of `v`. `budget` is a byte count shared by all the
/// nested calls of one preview: scalar texts lower it by their length
/// (brackets and separators are free). It is a soft limit: a text once begun
/// is written whole, and containers stop only between elements, with "…".
/// Strings longer than 48 bytes are cut to 48 bytes and "…"; sets show only
/// their size.
std::string preview(const transit::Value& v, std::int64_t& budget);

}  // namespace ws
