// Request bodies named by a flag value.
#pragma once

#include <istream>
#include <string>

#include "rt/error.hpp"

namespace payload {

/// "@path": the file's bytes; "-": all of `in` (standard input); anything
/// else: the value's own bytes.
rt::Result<std::string> ReadRaw(const std::string& value, std::istream& in);

}  // namespace payload
