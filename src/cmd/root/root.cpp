/*
 * Builds the command environment after parsing. RootCLI declares the global options. BuildEnv
 * loads the configuration file, resolves the chosen context, checks the output and row options,
 * merges the options over the context and fills an Env whose client comes from makeClient.
 * envForContext attaches a function that rebuilds that Env for another context by reading the file
 * again, and errorLine formats the failures from parsing or BuildEnv.
 */
#include "cmd/root/root.hpp"

#include <cstdio>
#include <cstdlib>

#include "internal/output/output.hpp"
#include "internal/pager/pager.hpp"

namespace rootcmd {

void RootCLI::Declare(cli::Node& root) {
  // Options bind straight into RootCLI fields, whose initializers supply the defaults.
  root.Text("--base-url", &BaseURL, {.help = "Trevisk API URL", .env = {"QV_BASE_URL"}});
  root.Text("--username", &Username, {.help = "Username for authentication", .env = {"QV_USERNAME"}});
  root.Text("--password", &Password, {.help = "Password for authentication", .env = {"QV_PASSWORD"}});
  root.Text("-o,--output", &Output, {.help = "Output format: table, json, yaml", .env = {"QV_OUTPUT"}});
  root.Bool("--insecure", &Insecure, {.help = "Disable TLS certificate verification"});
  // Two spellings of the flag and two environment variables all bind to the one TenantID.
  root.Text("--tenant,--tenant-id", &TenantID,
            {.help = "Zarvo tenant ID (sets x-tenant-id header)", .env = {"QV_TENANT", "QV_TENANT_ID"}});
  root.Path("--config", &ConfigFile, {.help = "Path to config file", .env = {"QV_CONFIG"}});
  root.Text("--context", &Context,
            {.help = "Named context to use for this command (default: the current context)", .env = {"QV_CONTEXT"}});
  // choices limits --auth to the three modes; makeClient hands the chosen mode to the bearer
  // source.
  root.Text("--auth", &Auth,
            {.help = "REST auth mode: auto (bearer when logged in via qv login, else basic), basic, or bearer",
             .env = {"QV_AUTH"},
             .choices = {"auto", "basic", "bearer"}});
  root.Bool("--debug", &Debug, {.help = "Print requests to stderr"});
  // Passed with --sort-by and --filter to output::ParseRowOptions in BuildEnv, which can reject
  // them before any request.
  root.Int("--limit", &Limit, {.help = "Show at most N table rows (0 = all)"});
  root.Text("--sort-by", &SortBy, {.help = "Sort table rows by a column, e.g. lag or lag:desc"});
  root.TextList("--filter", &Filter,
                {.help = "Keep only table rows where column=value (repeatable)", .sep = '\0', .placeholder = "COLUMN=VALUE"});
  root.Bool("--no-pager", &NoPager, {.help = "Never pipe table output through a pager"});
  root.Bool("--no-wrap", &NoWrap, {.help = "Never wrap table cells to fit the terminal width"});
  root.Text("--theme", &Theme,
            {.help = "TUI colour theme (qv-dark, qv-light, catppuccin-latte/frappe/macchiato/mocha)", .env = {"QV_THEME"}});
}

namespace {

// Flushed at once so that each debug line appears as soon as it is written.
void debugToStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A REST client for `cfg` with the token source and debug writer of the
// global options.
client::Client makeClient(const RootCLI& cli, const EnvDeps& deps, const config::Config& cfg) {
  // The bearer source replaces the client's default only when a Bearer function exists and returns
  // a non-empty source; otherwise the client keeps what client::New gave it.
  client::Client c = client::New(cfg);
  if (deps.Bearer) {
    if (auto src = deps.Bearer(cli.Auth, cli.ConfigFile, cfg)) c.Bearer = std::move(src);
  }
  // Without --debug, Debug is left as client::New set it.
  if (cli.Debug) c.Debug = debugToStderr;
  return c;
}

}  // namespace

std::function<rt::Result<cli::Env>(const std::string&)> envForContext(const RootCLI& cli, const EnvDeps& deps,
                                                                      const cli::Env& env) {
  // Copies: the function may outlive the caller's values. The copy drops its
  // own ForContext so that repeated switches do not chain old environments.
  cli::Env base = env;
  base.ForContext = nullptr;
  // Each call reads the file afresh, so a switch sees the context as it is stored now, not as it
  // was at startup.
  return [cli, deps, base = std::move(base)](const std::string& name) -> rt::Result<cli::Env> {
    auto file = config::Load(cli.ConfigFile);
    if (!file) return rt::Fail(file.error());
    auto ctxCfg = file->Resolve(name);
    if (!ctxCfg) return rt::Fail(ctxCfg.error());
    config::Config cfg = *ctxCfg;
    // The theme stays that of the starting Env, whatever the new context stores.
    cfg.Theme = base.Theme;
    cli::Env next = base;
    next.Client = makeClient(cli, deps, cfg);
    next.ClusterID = cfg.ClusterID;
    next.ContextName = name;
    // The new Env gets its own ForContext built from itself, so it can switch again, and because
    // base had ForContext cleared each step starts clean.
    next.ForContext = envForContext(cli, deps, next);
    return next;
  };
}

rt::Result<Bindings> BuildEnv(const RootCLI& cli, const std::string& commandPath, const rt::Context& ctx,
                              const EnvDeps& deps) {
  // Without a home directory "~/.qv/config.yaml" has no place; a file in the
  // working directory instead would scatter passwords and tokens around.
  if (::cli::NeedsHome(cli.ConfigFile)) {
    return rt::Fail(rt::Errorf("no home directory for {} (HOME is unset, empty or relative): pass --config <file> "
                               "or set QV_CONFIG",
                               cli.ConfigFile));
  }
  auto file = config::Load(cli.ConfigFile);
  if (!file) return rt::Fail(file.error());

  auto resolved = file->Resolve(cli.Context);
  config::Config ctxCfg;
  if (resolved) {
    ctxCfg = *resolved;
  } else if (commandPath == "config" || commandPath.starts_with("config ")) {
    ctxCfg.Theme = file->Theme;
  } else {
    return rt::Fail(resolved.error());
  }
  // The name reported in the Env and File bindings: the option if it is given, otherwise the
  // file's current context.
  std::string contextName = !cli.Context.empty() ? cli.Context : file->CurrentContext;

  // Render checks the format again; a bad one is reported before any request.
  if (auto format = output::ParseFormat(cli.Output); !format) return rt::Fail(format.error());
  auto rows = output::ParseRowOptions(cli.Limit, cli.SortBy, cli.Filter);
  if (!rows) return rt::Fail(rows.error());

  // An option set to an empty value never clears a stored setting.
  auto pick = [](const std::string& opt, const std::string& stored) { return opt.empty() ? stored : opt; };
  config::Config eff;
  // --username "" therefore keeps the stored username; pick prefers the option only when it is
  // non-empty.
  eff.BaseURL = pick(cli.BaseURL, ctxCfg.BaseURL);
  eff.Username = pick(cli.Username, ctxCfg.Username);
  eff.Password = pick(cli.Password, ctxCfg.Password);
  eff.TenantID = pick(cli.TenantID, ctxCfg.TenantID);
  // Either source can turn TLS checking off, and the flag cannot turn a stored true back off.
  eff.Insecure = cli.Insecure || ctxCfg.Insecure;
  eff.Theme = pick(cli.Theme, ctxCfg.Theme);
  // The cluster ID and OIDC settings come only from the context; no option overrides them.
  eff.ClusterID = ctxCfg.ClusterID;
  eff.OIDCClientID = ctxCfg.OIDCClientID;
  eff.OIDCCallbackPort = ctxCfg.OIDCCallbackPort;

  Bindings b;
  b.Env.Ctx = ctx;
  b.Env.Client = makeClient(cli, deps, eff);
  b.Env.Output = cli.Output;
  b.Env.ClusterID = eff.ClusterID;
  b.Env.Theme = eff.Theme;
  b.Env.ConfigPath = cli.ConfigFile;
  b.Env.ContextName = contextName;
  b.Env.Debug = cli.Debug;
  b.Env.Rows = *rows;
  b.Env.Pager = pager::Resolve(cli.NoPager, pager::ProcessEnv);
  b.Env.NoWrap = cli.NoWrap;
  b.Env.Ask = deps.Ask;
  // Built last, from the finished Env, so a context switch keeps these output settings.
  b.Env.ForContext = envForContext(cli, deps, b.Env);
  b.Config = eff;
  b.File = {cli.ConfigFile, contextName};
  return b;
}

// With "bad\nvalue\n" the trailing newline is dropped and the result is "qv: error: bad\n", then
// eleven spaces and "value\n", so the second line starts under the first line's text.
std::string errorLine(const std::string& message) {
  std::string msg = message;
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  const std::string prefix = "qv: error: ";
  std::string out = prefix;
  for (char c : msg) {
    out += c;
    // A newline inside the message is followed by as many spaces as the prefix is long.
    if (c == '\n') out += std::string(prefix.size(), ' ');
  }
  out += '\n';
  return out;
}

}  // namespace rootcmd
