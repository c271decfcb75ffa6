// `qv config`: the contexts of the configuration file, single settings, the
// switch commands, and the connection set-up.
#pragma once

#include "internal/cli/command.hpp"

namespace configcmd {

/// Declares the commands of `qv config` under `node`.
void Mount(cli::Node& node);

}  // namespace configcmd
