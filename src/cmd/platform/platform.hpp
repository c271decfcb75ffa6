// `qv platform` (hidden from the root help): the user's profile, mutation
// history and scheduled mutations, and temporary access policies.
#pragma once

#include "internal/kongctx/command.hpp"

namespace platform {

/// Declares the groups of `qv platform` under `node`.
void Mount(kongctx::Node& node);

}  // namespace platform
