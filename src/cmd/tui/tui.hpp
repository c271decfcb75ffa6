// The `tui` command: flags and run operation of `qv tui`.
#pragma once

#include <string>

#include "internal/cli/command.hpp"
#include "rt/error.hpp"

namespace cli {
struct Env;
}

namespace tuicmd {

struct Cmd {
  std::string ClusterID;
  bool WSInsecure = false;
  bool Future = false;

  /// Runs terminal UI sessions over the environment's deployment.
  rt::Status Run(const cli::Env& env) const;
};

/// Declares the flags of `qv tui` on its node and binds Run.
void Mount(cli::Node& node);

}  // namespace tuicmd
