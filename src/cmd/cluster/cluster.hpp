// `qv kafka cluster`: clusters, the KRaft quorum and partition reassignments.
#pragma once

#include "internal/kongctx/command.hpp"

namespace cluster {

/// Declares the commands of `qv kafka cluster` under `node`.
void Mount(kongctx::Node& node);

}  // namespace cluster
