// `qv kafka topic`: topics, their configuration, partitions and assignments.
#pragma once

#include "internal/kongctx/command.hpp"

namespace topic {

/// Declares the commands of `qv kafka topic` under `node`.
void Mount(kongctx::Node& node);

}  // namespace topic
