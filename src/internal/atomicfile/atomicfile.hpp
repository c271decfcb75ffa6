// Replacing a file so that readers see either the old file or the whole new one.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "rt/error.hpp"

namespace atomicfile {

/// Writes `data` to a hidden temporary file beside `path` (created with mode
/// 0600, so the content is never readable by others, even for a moment),
/// gives it `mode`, flushes it to disk and renames it over `path`. On any
/// failure the temporary file is removed and `path` is left as it was.
rt::Status Write(const std::string& path, std::string_view data, mode_t mode);

}  // namespace atomicfile
