// The contexts offered by the terminal UI's context dialog.
#pragma once

#include <string>

#include "internal/shell/view.hpp"

namespace tuicmd {

/// The configured contexts in name order, each labelled "%-20s %s" with its
/// base URL (the bare name without one), and the current context: `current`,
/// else the file's. An unreadable file gives no options and `current`.
shell::Contexts contextOptions(const std::string& path, const std::string& current);

}  // namespace tuicmd
