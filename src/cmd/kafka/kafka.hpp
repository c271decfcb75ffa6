// `qv kafka`: the Kafka resource commands, one group per kind of resource.
#pragma once

#include "internal/cli/command.hpp"

namespace kafkacmd {

/// Declares the groups of `qv kafka` under `node`, in the order of its help.
void Mount(cli::Node& node);

}  // namespace kafkacmd
