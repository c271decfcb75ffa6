// `qv kafka`: the Kafka resource commands, one group per kind of resource.
#pragma once

#include "internal/kongctx/command.hpp"

namespace kafka {

/// Declares the groups of `qv kafka` under `node`, in the order of its help.
void Mount(kongctx::Node& node);

}  // namespace kafka
