// The root command: the global options, the root hook that turns them and
// the selected context into the command environment, and the per-context
// rebuild of that environment.
#pragma once

#include <string>
#include <vector>

#include "internal/config/config.hpp"
#include "internal/kongctx/command.hpp"
#include "internal/kongctx/env.hpp"
#include "rt/context.hpp"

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
  void Declare(kongctx::Node& root);
};

/// What the root hook binds into the command.
struct Bindings {
  kongctx::Env Env;
  config::Config Config;
  kongctx::ConfigFilePath File;
};

/// The root hook: loads the configuration file, resolves the context
/// (a missing one is tolerated for `config` commands), checks the output
/// options, merges options over the context and builds the Env.
rt::Result<Bindings> AfterApply(const RootCLI& cli, const std::string& commandPath, const rt::Context& ctx);

/// The ForContext function of an Env built from `cli`.
std::function<rt::Result<kongctx::Env>(const std::string&)> envForContext(const RootCLI& cli, const kongctx::Env& env);

/// The error line of a usage error or a failed root hook: "qv: error: " and
/// the message without trailing newlines, its later lines indented under the
/// first, and a newline.
std::string errorLine(const std::string& message);
