/*
 * Runs the TUI command: it sets the theme, then runs one session after another, each connecting a
 * live feed to a cluster and either dumping the views as text or running the full-screen shell. A
 * session returns a context name to switch to, or an empty one to end the command. Run builds the
 * environment for that context and starts again, dropping the --cluster flag after the first
 * session. Each session shuts its store down through an atExit guard on every way out.
 */
#include "cmd/tui/tui.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cmd/tui/contexts.hpp"
#include "cmd/tui/dump.hpp"
#include "cmd/tui/registry.hpp"
#include "internal/config/config.hpp"
#include "internal/cli/env.hpp"
#include "internal/live/store.hpp"
#include "internal/live/token.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/styles.hpp"

namespace tuicmd {
namespace {

// Looked for in the error text so that the login hint is not added twice.
constexpr std::string_view kLoginHint = "run `qv auth login`";

// Runs a function when the scope ends, on every way out.
template <class F>
struct atExit {
  F f;
  // The destructor runs f, so the guard's work happens however the enclosing scope is left.
  ~atExit() { f(); }
};
template <class F>
atExit(F) -> atExit<F>;

std::optional<std::string> getenvOpt(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

rt::Error connectError(const rt::Error& err) {
  // The hint is added only when the error calls for re-authentication and its text does not
  // already contain the hint.
  const bool hint = live::needsWSReauth(err) && err.Text().find(kLoginHint) == std::string::npos;
  return rt::Error::Wrapping(fmt::format("websocket connect: {}{}", err.Text(), hint ? " — run `qv auth login`" : ""),
                             err);
}

void onThemeChange(const std::string& configPath, const tui::Theme& t) {
  views::applyTheme(t);
  auto cfg = config::LoadFile(configPath);
  // If the config cannot be loaded, the theme still applies to this run but is not saved; a failed
  // write is ignored too.
  if (!cfg) return;
  cfg->Theme = t.Name;
  (void)config::WriteContext(configPath, "", *cfg);
}

rt::Status Cmd::Run(const cli::Env& env) const {
  auto theme = tui::ThemeByName(env.Theme);
  if (!theme) return rt::Fail(theme.error());
  tui::SetTheme(*theme);
  views::applyTheme(*theme);

  cli::Env cur = env;
  std::string cluster = ClusterID;
  for (;;) {
    auto name = session(cur, cluster);
    if (!name) return rt::Fail(name.error());
    // An empty name means the user quit without choosing a context: the command ends successfully.
    if (name->empty()) return {};
    // A switch was asked for, but this environment cannot build another context.
    if (!cur.ForContext) return rt::Fail("context switching is not available here");
    auto next = cur.ForContext(*name);
    if (!next) return rt::Fail(next.error());
    cur = std::move(*next);
    cluster.clear();  // the flag applies to the first session only
  }
}

rt::Result<std::string> Cmd::session(const cli::Env& env, const std::string& clusterFlag) const {
  auto clusterID = env.ResolveClusterID(clusterFlag);
  if (!clusterID) return rt::Fail(clusterID.error());

  auto sw = std::make_shared<switcher>();
  sw->root = env.Ctx;
  sw->base = env.Client;
  sw->debug = env.Debug;
  sw->future = Future;
  // One queue serves both the feed's notify and the shell's refresh option, so feed updates reach
  // the shell.
  auto refresh = std::make_shared<shell::RefreshQueue>(1);

  const std::string configPath = env.ConfigPath;
  const std::string baseURL = env.Client.BaseURL;
  // Copies of the path and URL are captured so the token source does not depend on env outliving
  // it.
  live::tokenSource tokens = [configPath, baseURL](bool force, const std::function<void(const std::string&)>& log) {
    return live::wsBearerToken(configPath, baseURL, force, log);
  };

  // The first dial can take a while (up to its 30-second deadline against a
  // peer that does not answer): say what is going on, and that ctrl+c ends it.
  const bool tty = ::isatty(STDERR_FILENO) == 1;
  if (tty) std::fputs("Connecting to the live channel… (ctrl+c to stop)", stderr);
  auto store = live::startWSFeed({
      .baseURL = baseURL,
      .username = env.Client.Username,
      .password = env.Client.Password,
      .tokens = tokens,
      .tenantID = env.Client.TenantID,
      .clusterID = *clusterID,
      .insecure = WSInsecure,
      .debug = env.Debug,
      .notify = refresh,
      .ctx = env.Ctx,
  });
  // A carriage return and erase-line remove the prompt whether the dial worked or failed.
  if (tty) std::fputs("\r\x1b[K", stderr);
  if (!store) return rt::Fail(connectError(store.error()));
  std::shared_ptr<live::wsStore> s = *store;
  sw->wsStore = s;

  const bool debugLog = env.Debug && !s->logPath.empty();
  // The guard prints the debug log path and shuts the store down on every return below, including
  // the dump and the shell.
  atExit done{[s, debugLog] {
    if (debugLog) std::fprintf(stderr, "debug log: %s\n", s->logPath.c_str());
    s->shutdown();
  }};
  if (debugLog) {
    // The switcher's REST calls log their request lines into the same file.
    sw->base.Debug = [weak = std::weak_ptr<live::wsStore>(s)](const std::string& line) {
      if (auto st = weak.lock()) st->writeLogLine(line);
    };
  }

  std::string contextName = env.ContextName;
  if (contextName.empty()) {
    // When the environment names no context, the config's current one is used; a failed load
    // leaves the name empty.
    if (auto f = config::Load(configPath)) contextName = f->CurrentContext;
  }

  std::vector<shell::RunOption> options = {
      shell::WithRefresh(refresh),
      shell::WithLoadStatus([s] { return s->loadStatus(); }),
      shell::WithConnection([s] { return s->connStatus(); }),
  };
  for (auto& o : focusOptions(s)) options.push_back(std::move(o));
  options.push_back(shell::WithDebug([s](const std::string& line) { s->logQuietf("render", "{}", line); }));
  // The context picker is offered only when switching can actually be carried out.
  if (env.ForContext) {
    options.push_back(shell::WithContexts([configPath, contextName] { return contextOptions(configPath, contextName); }));
  }
  options.push_back(shell::WithThemeChange([configPath](const tui::Theme& t) { onThemeChange(configPath, t); }));

  auto resources = sw->resources();
  // When the dump is wanted, the session prints the views and returns an empty name, so Run ends
  // after it.
  if (dumpWanted(getenvOpt("QV_TUI_DUMP"))) {
    dumpViews(resources, {.Out = stdout,
                          .Getenv = getenvOpt,
                          // An interrupt ends the waits: the dump prints what has arrived.
                          .Sleep = [ctx = env.Ctx](rt::Duration d) { (void)ctx.WaitFor(d); },
                          .DomainNames = [s] { return s->domainNames(); }});
    return std::string();
  }
  // shell::Run's result is the next context's name, which Run uses for the following session.
  return shell::Run(std::move(resources), sw, std::move(options), contextName, *clusterID, env.Client.TenantID,
                    env.Client.Username);
}

void Mount(cli::Node& node) {
  auto& cmd = node.Keep<Cmd>();
  node.Text("--cluster,--cluster-id", &cmd.ClusterID, {.help = "Kafka cluster ID"});
  node.Bool("--ws-insecure", &cmd.WSInsecure, {.help = "Skip TLS verification for the WebSocket connection"});
  // --future is hidden and has no help text; it sets Future, which lets the switcher show the
  // hidden views.
  node.Bool("--future", &cmd.Future, {.help = "", .hidden = true});
  node.Run([&cmd](const cli::Bound& b) { return cmd.Run(b.Env); });
}

}  // namespace tuicmd
