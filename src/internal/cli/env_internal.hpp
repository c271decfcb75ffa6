// Helpers of the command environment, exposed for its tests.
#pragma once

#include <cstdio>
#include <string_view>

namespace cli {

/// Whether a reply is {"metadata": {"is_staged": true, ...}, ...}.
bool isStaged(std::string_view body);

/// The terminal's width in columns, or 0 when `f` is not a terminal.
int terminalWidth(std::FILE* f);

}  // namespace cli
