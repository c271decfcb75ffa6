// `qv kafka quota`: client quotas and IP quotas.
#pragma once

#include "internal/cli/command.hpp"

namespace quotacmd {

/// Declares the commands of `qv kafka quota` under `node`.
void Mount(cli::Node& node);

}  // namespace quotacmd
