// `qv auth`: the browser sign-in and the state of the stored token.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/cli/command.hpp"
#include "internal/config/config.hpp"
#include "internal/oidc/oidc.hpp"
#include "internal/prompt/prompt.hpp"
#include "rt/context.hpp"

namespace authcmd {

/// `qv auth login`.
struct LoginCmd {
  std::string Issuer;
  std::string ClientID;
  std::vector<std::string> Scopes;
  std::string Audience;
  std::int64_t CallbackPort = 0;
  std::chrono::nanoseconds Timeout = std::chrono::minutes(5);
  bool Status = false;
  /// Set by the interactive set-up, which chooses tenant and cluster itself.
  bool skipDefaults = false;
  /// How the follow-up choice of tenant and cluster asks.
  prompt::Asker Ask;

  rt::Status Run(const rt::Context& processCtx, cli::ConfigFilePath& file, const config::Config& cfg);
  rt::Status ensureDefaults(const rt::Context& ctx, cli::ConfigFilePath& file, const config::Config& cfg) const;
};

/// "Signed in as ... — access token ..." on standard output.
void printIdentity(const oidc::Token& tok);

/// Declares `qv auth login` under the `auth` node.
void Mount(cli::Node& node);

}  // namespace authcmd
