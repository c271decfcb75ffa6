// `qv kafka quota`: client quotas and IP quotas.
#pragma once

#include "internal/kongctx/command.hpp"

namespace quota {

/// Declares the commands of `qv kafka quota` under `node`.
void Mount(kongctx::Node& node);

}  // namespace quota
