// `qv platform` (hidden from the root help): the user's profile, mutation
// history and scheduled mutations, and temporary access policies.
#pragma once

#include "internal/cli/command.hpp"

namespace platformcmd {

/// Declares the groups of `qv platform` under `node`.
void Mount(cli::Node& node);

}  // namespace platformcmd
