// `qv platform user` and `qv platform mutation`: the signed-in user's
// profile, the mutations they made and their scheduled mutations.
#pragma once

#include "internal/cli/command.hpp"

namespace usercmd {

/// Declares the commands of `qv platform user` under `node`.
void Mount(cli::Node& node);

/// Declares the commands of `qv platform mutation` under `node`.
void MountMutation(cli::Node& node);

}  // namespace usercmd
