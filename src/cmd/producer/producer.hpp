// `qv kafka producer`: idempotent producers and transactions.
#pragma once

#include "internal/cli/command.hpp"

namespace producercmd {

/// Declares the commands of `qv kafka producer` under `node`.
void Mount(cli::Node& node);

}  // namespace producercmd
