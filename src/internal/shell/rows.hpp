#pragma once
// Turning a table view's JSON reply into rows of cell texts.

#include <string>
#include <string_view>
#include <vector>

#include "internal/shell/view.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace shell {

/// The rows of the array under `envelope` in the JSON object `bytes`, one
/// cell per column (cellString of the member named by its Field, "" when
/// absent), in the array's order. A null envelope gives no rows.
rt::Result<std::vector<Row>> parseRows(std::string_view bytes, const std::string& envelope,
                                       const std::vector<Column>& columns);

/// A cell's text: "" for null or absent; integers exactly as sent (also
/// beyond 2^53 and beyond 64 bits); other whole numbers as integers when
/// they fit 64 bits; other numbers in their shortest form (exponent below
/// 1e-4 and from 1e6); strings as they are; booleans "true"/"false";
/// objects and arrays as compact JSON with sorted keys.
std::string cellString(const jsonv::Value* v);

}  // namespace shell
