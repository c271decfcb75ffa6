// Abbreviated product words: `qv k ...` runs `qv kafka ...`.
#pragma once

#include <string>
#include <vector>

#include "rt/error.hpp"

namespace rootcmd {

/// The arguments (without the program name) with a first argument that is a
/// prefix of exactly one product word replaced by that word.
rt::Result<std::vector<std::string>> expandProduct(const std::vector<std::string>& args);

}  // namespace rootcmd
