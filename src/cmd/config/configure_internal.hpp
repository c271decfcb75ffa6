// The connection set-up, declared for the config group's Mount.
#pragma once

#include "internal/cli/command.hpp"
#include "rt/error.hpp"

namespace configcmd {

/// `qv config configure`: forms on a terminal, lines from standard input otherwise.
rt::Status runConfigure(const cli::Bound& b);

}  // namespace configcmd
