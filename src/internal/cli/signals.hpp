// Interrupt and terminate cancel the process context instead of ending the
// process, so a request in flight fails cleanly and the command reports it.
#pragma once

#include "rt/context.hpp"

namespace cli {

/// Installs the handlers (once per process) and returns the process context,
/// cancelled on the first SIGINT or SIGTERM. The handler only writes a byte to
/// a pipe; a watcher thread does the cancelling.
rt::Context NotifyContext();

/// Gives SIGINT its default effect back (used before interactive prompts, so
/// that Ctrl-C ends them).
void ResetInterrupt();

/// Restores the default handling of both signals and stops the watcher.
void StopNotify();

}  // namespace cli
