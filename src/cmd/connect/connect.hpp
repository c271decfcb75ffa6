// `qv kafka connect`: Kafka Connect clusters, plugins, connectors and tasks.
// (The namespace is not `connect`, which would clash with the socket call.)
#pragma once

#include "internal/cli/command.hpp"

namespace connectcmd {

/// Declares the commands of `qv kafka connect` under `node`.
void Mount(cli::Node& node);

}  // namespace connectcmd
