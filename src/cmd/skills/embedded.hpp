// The agent skills bundle carried inside the program.
#pragma once

#include "cmd/skills/skills.hpp"
#include "internal/cli/command.hpp"

namespace skillscmd {

/// The skills bundle over the embedded "skills" folder. That folder is always
/// part of the build; its absence is a build fault and stops the program.
Bundle embeddedBundle();

/// Declares `qv skills` with the embedded bundle.
void Mount(cli::Node& node);

}  // namespace skillscmd
