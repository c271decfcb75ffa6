// `qv kafka connect`: Kafka Connect clusters, plugins, connectors and tasks.
#pragma once

#include "internal/kongctx/command.hpp"

namespace connect {

/// Declares the commands of `qv kafka connect` under `node`.
void Mount(kongctx::Node& node);

}  // namespace connect
