// Sign-in for the command shell: where tokens are kept, the bearer-token
// source of the REST client, and the `auth login` command.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/client/client.hpp"
#include "internal/config/config.hpp"
#include "internal/kongctx/command.hpp"
#include "internal/oidc/oidc.hpp"
#include "rt/context.hpp"

/// tokens.yaml in the directory of the configuration file.
std::string tokenStorePath(const std::string& configPath);

/// The deployment's key in the token store: the base URL without trailing
/// slashes, else `fallback` without them.
std::string tokenKey(const config::Config& cfg, const std::string& fallback);

/// The REST client's token source for an auth mode, or none.
client::TokenSource bearerSource(const std::string& authMode, const std::string& configPath,
                                 const config::Config& cfg);

/// A REST client for `cfg`, sending a bearer token when one is stored.
client::Client apiClient(const std::string& configPath, const config::Config& cfg);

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

  rt::Status Run(const rt::Context& processCtx, kongctx::ConfigFilePath& file, const config::Config& cfg);
  rt::Status ensureDefaults(const rt::Context& ctx, kongctx::ConfigFilePath& file, const config::Config& cfg) const;
};

/// "Signed in as ... — access token ..." on standard output.
void printIdentity(const oidc::Token& tok);

namespace auth {
/// Declares `qv auth login` under the `auth` node.
void Mount(kongctx::Node& node);
}  // namespace auth
