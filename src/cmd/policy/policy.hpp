// `qv platform policy`: the deployment's temporary access policies.
#pragma once

#include "internal/kongctx/command.hpp"

namespace policy {

/// Declares the commands of `qv platform policy` under `node`.
void Mount(kongctx::Node& node);

}  // namespace policy
