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

/// Creates `dir` and its missing parents, each with `mode` (the process's
/// file-creation mask applies); existing folders keep their mode. Errors read
/// "mkdir <folder>: <reason>".
rt::Status MkdirAll(const std::string& dir, mode_t mode);

/// The file a symbolic link (or a chain of them) at `path` finally names,
/// so that a write can replace that file instead of the link; `path` itself
/// when it is not a link or does not exist. The target need not exist.
rt::Result<std::string> ResolveLinks(const std::string& path);

}  // namespace atomicfile
