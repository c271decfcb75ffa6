// The wordmark shown above the program's help, `qv version` and the
// interactive set-up.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace banner {

/// The six art lines, each ending in "\n", then the subtitle and "\n" when it
/// is not empty.
std::string Render(std::string_view subtitle);

/// Writes Render(subtitle) and an empty line to `f`, only when `f` is a terminal.
void WriteIfTerminal(std::FILE* f, std::string_view subtitle);

}  // namespace banner
