// The `tui` command: flags and run operation of `qv tui`, and one UI session.
#pragma once

#include <string>

#include "internal/kongctx/command.hpp"
#include "internal/tui/theme.hpp"
#include "rt/error.hpp"

namespace kongctx {
struct Env;
}

namespace tuicmd {

struct Cmd {
  std::string ClusterID;
  bool WSInsecure = false;
  bool Future = false;

  /// Runs terminal UI sessions over the environment's deployment: one per
  /// context the user picks, until the user quits or something fails.
  rt::Status Run(const kongctx::Env& env) const;
  /// One UI session; a non-empty result names the context to switch to.
  rt::Result<std::string> session(const kongctx::Env& env, const std::string& clusterFlag) const;
};

/// Restyles the views for `t` and saves its name as the theme of the
/// configuration file; a file that cannot be read or written is left alone.
void onThemeChange(const std::string& configPath, const tui::Theme& t);

/// The error of a failed first dial: "websocket connect: <err>", followed by
/// " — run `qv auth login`" when only a new sign-in can help and the error
/// does not say so already.
rt::Error connectError(const rt::Error& err);

/// Declares the flags of `qv tui` on its node and binds Run.
void Mount(kongctx::Node& node);

}  // namespace tuicmd
