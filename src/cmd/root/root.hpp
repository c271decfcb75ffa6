// The root command: the global options, the building of the command
// environment from them and the selected context, and the per-context
// rebuild of that environment.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/command.hpp"
#include "internal/cli/env.hpp"
#include "internal/config/config.hpp"
#include "internal/prompt/prompt.hpp"
#include "internal/session/session.hpp"
#include "rt/context.hpp"

namespace rootcmd {

/// The root record `CLI` (named RootCLI here: CLI11 owns the namespace CLI):
/// the global options, in the order of the help listing.
struct RootCLI {
  std::string BaseURL;
  std::string Username;
  std::string Password;
  std::string Output = "table";
  bool Insecure = false;
  std::string TenantID;
  std::string ConfigFile = "~/.qv/config.yaml";
  std::string Context;
  std::string Auth = "auto";
  bool Debug = false;
  int Limit = 0;
  std::string SortBy;
  std::vector<std::string> Filter;
  bool NoPager = false;
  bool NoWrap = false;
  std::string Theme;

  /// Declares the options on the root node.
  void Declare(cli::Node& root);
};

/// What the environment is built with besides the options.
struct EnvDeps {
  /// The REST client's token source for an auth mode.
  session::BearerSourceFunc Bearer = session::bearerSource;
  /// How commands ask questions.
  prompt::Asker Ask;
};

/// What BuildEnv binds into the command.
struct Bindings {
  cli::Env Env;
  config::Config Config;
  cli::ConfigFilePath File;
};

/// Runs after parsing, before the command: loads the configuration file,
/// resolves the context (a missing one is tolerated for `config` commands),
/// checks the output options, merges options over the context and builds the
/// Env.
rt::Result<Bindings> BuildEnv(const RootCLI& cli, const std::string& commandPath, const rt::Context& ctx,
                              const EnvDeps& deps = {});

/// The ForContext function of an Env built from `cli`.
std::function<rt::Result<cli::Env>(const std::string&)> envForContext(const RootCLI& cli, const EnvDeps& deps,
                                                                      const cli::Env& env);

/// The error line of a usage error or a failed BuildEnv: "qv: error: " and
/// the message without trailing newlines, its later lines indented under the
/// first, and a newline.
std::string errorLine(const std::string& message);

}  // namespace rootcmd
