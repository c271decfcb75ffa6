// `qv platform policy`: the deployment's temporary access policies.
#pragma once

#include "internal/cli/command.hpp"

namespace policycmd {

/// Declares the commands of `qv platform policy` under `node`.
void Mount(cli::Node& node);

}  // namespace policycmd
