// `qv kafka producer`: idempotent producers and transactions.
#pragma once

#include "internal/kongctx/command.hpp"

namespace producer {

/// Declares the commands of `qv kafka producer` under `node`.
void Mount(kongctx::Node& node);

}  // namespace producer
