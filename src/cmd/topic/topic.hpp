// `qv kafka topic`: topics, their configuration, partitions and assignments.
#pragma once

#include "internal/cli/command.hpp"

namespace topiccmd {

/// Declares the commands of `qv kafka topic` under `node`.
void Mount(cli::Node& node);

}  // namespace topiccmd
