// `qv kafka cluster`: clusters, the KRaft quorum and partition reassignments.
#pragma once

#include "internal/cli/command.hpp"

namespace clustercmd {

/// Declares the commands of `qv kafka cluster` under `node`.
void Mount(cli::Node& node);

}  // namespace clustercmd
