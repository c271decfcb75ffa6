// `qv config configure`: the connection set-up, as forms and lines on a
// terminal, or as plain lines read from standard input.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "cmd/auth/login.hpp"
#include "cmd/config/configure_internal.hpp"
#include "internal/banner/banner.hpp"
#include "internal/cli/env.hpp"
#include "internal/cli/signals.hpp"
#include "internal/discover/discover.hpp"
#include "rt/strconv.hpp"
#include "version/version.hpp"

namespace configcmd {
namespace {

// The most characters kept from one line: longer input is still read up to the line break, but the
// excess is dropped.
constexpr std::size_t kMaxLine = 64 * 1024;

void printPrompt(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// One reader over standard input shared by every line question.
class lineReader {
 public:
  /// The next line without its line break; nothing at the end of input.
  std::optional<std::string> Read() {
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
      any = true;
      if (c == '\n') return line;
      if (line.size() < kMaxLine) line += static_cast<char>(c);
    }
    if (!any) return std::nullopt;
    return line;
  }

  // The preset is shown in brackets, and a blank answer or end of input keeps it. An answer is
  // trimmed, so "  x " stores "x".
  std::string ask(const std::string& title, const std::string& preset) {
    printPrompt(preset.empty() ? fmt::format("{}: ", title) : fmt::format("{} [{}]: ", title, preset));
    auto line = Read();
    if (!line) return preset;
    std::string v(rt::TrimSpace(*line));
    return v.empty() ? preset : v;
  }

  std::string askPassword(const std::string& preset) {
    printPrompt(preset.empty() ? "Password: " : "Password [****]: ");
    // On a terminal the password is read with echo off, and a newline is printed because the
    // user's Enter was not echoed. That input is not trimmed, whereas piped input is.
    if (::isatty(0) == 1) {
      auto v = readNoEcho();
      printPrompt("\n");
      return !v || v->empty() ? preset : *v;
    }
    auto line = Read();
    if (!line) return preset;
    std::string v(rt::TrimSpace(*line));
    return v.empty() ? preset : v;
  }

  // Only exactly "true", "yes" or "y" give true; any other non-blank answer, including "TRUE" or
  // "no", gives false.
  bool askBool(const std::string& title, bool preset) {
    printPrompt(fmt::format("{} [{}]: ", title, preset ? "true" : "false"));
    auto line = Read();
    if (!line) return preset;
    std::string v(rt::TrimSpace(*line));
    if (v.empty()) return preset;
    return v == "true" || v == "yes" || v == "y";
  }

 private:
  // Fails without touching the terminal when tcgetattr fails, which makes askPassword keep its
  // preset. Otherwise echo is restored after the read, even at end of input.
  std::optional<std::string> readNoEcho() {
    termios saved{};
    if (::tcgetattr(0, &saved) != 0) return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(0, TCSANOW, &quiet);
    auto line = Read();
    ::tcsetattr(0, TCSANOW, &saved);
    return line;
  }
};

// Piped input answers in this fixed order: base URL, username, password, TLS flag, tenant,
// cluster. The two required fields are checked only after the first four answers are read.
rt::Status lineMode(lineReader& in, cli::ConfigFilePath& file, config::Config& cfg) {
  cfg.BaseURL = in.ask("Base URL", cfg.BaseURL);
  cfg.Username = in.ask("Username", cfg.Username);
  cfg.Password = in.askPassword(cfg.Password);
  cfg.Insecure = in.askBool("Disable TLS verification", cfg.Insecure);
  if (cfg.BaseURL.empty()) return rt::Fail("base_url is required");
  if (cfg.Username.empty()) return rt::Fail("username is required");
  cfg.TenantID = in.ask("Tenant ID", cfg.TenantID);
  cfg.ClusterID = in.ask("Cluster ID", cfg.ClusterID);
  return discover::writeConfig(file, cfg);
}

// Sign-in by OIDC drops any basic credentials. The callback URI shows port 49876 when none is
// configured, though cfg itself is left at 0.
rt::Status configureOpenID(const rt::Context& ctx, const prompt::Asker& ask, lineReader& in, cli::ConfigFilePath& file,
                           config::Config& cfg) {
  cfg.Username.clear();
  cfg.Password.clear();
  cfg.OIDCClientID = in.ask("OIDC client ID (public)", cfg.OIDCClientID);
  if (cfg.OIDCClientID.empty()) return rt::Fail("oidc client id is required");
  printPrompt(fmt::format("Register this callback URI with your identity provider:\n  http://localhost:{}/callback\n",
                    cfg.OIDCCallbackPort != 0 ? cfg.OIDCCallbackPort : 49876));
  // The settings are written before the sign-in question, so declining or a failed login still
  // leaves the client ID saved.
  if (auto st = discover::writeConfig(file, cfg); !st) return st;
  auto yes = ask.NewSelector()->Confirm("Sign in with your browser now?", true);
  if (!yes || !*yes) {
    printPrompt("Run `qv auth login` to sign in.\n");
    return {};
  }
  // The login gets five minutes and skips its own default selection, because
  // selectDefaultsAfterLogin makes that choice right after it.
  authcmd::LoginCmd login;
  login.Timeout = std::chrono::minutes(5);
  login.skipDefaults = true;
  login.Ask = ask;
  if (auto st = login.Run(ctx, file, cfg); !st) return st;
  return discover::selectDefaultsAfterLogin(ctx, ask, file, cfg);
}

}  // namespace

// Without a terminal the whole set-up falls back to lineMode. On a terminal the user is asked for
// the base URL, a context name and an auth mode, and then either the OIDC flow or the
// unauthenticated flow runs.
rt::Status runConfigure(const cli::Bound& b) {
  // Ctrl-C at a question ends the program at once; terminate still cancels.
  cli::ResetInterrupt();
  config::Config cfg = b.Config;
  cli::ConfigFilePath file = b.File;
  lineReader in;
  if (!b.Env.Ask.Interactive()) return lineMode(in, file, cfg);

  banner::WriteIfTerminal(stdout, fmt::format("{} — connection setup", version::Version));
  cfg.BaseURL = in.ask("Base URL", cfg.BaseURL);
  if (cfg.BaseURL.empty()) return rt::Fail("base_url is required");
  // The proposed context name is the one already in effect, or else one derived from the base URL.
  file.Context = in.ask("Context name", !file.Context.empty() ? file.Context : config::ContextNameFor(cfg.BaseURL));

  auto mode = b.Env.Ask.NewSelector()->Select(
      "Authentication", {{"OpenID Connect (browser sign-in)", "openid"}, {"None (unauthenticated deployment)", "none"}},
      "openid");
  if (!mode) return rt::Fail(mode.error());
  if (*mode == "openid") return configureOpenID(b.Ctx, b.Env.Ask, in, file, cfg);

  cfg.Username.clear();
  cfg.Password.clear();
  cfg.Insecure = in.askBool("Disable TLS verification", cfg.Insecure);
  auto sel = b.Env.Ask.NewSelector();
  // configureConnection gets callbacks that ask again for the URL, username or password. A true
  // result means the connection is complete and is written with writeConfig.
  auto done = discover::configureConnection(
      b.Ctx, *sel, file.Path, cfg, [&] { return in.ask("Base URL", cfg.BaseURL); },
      [&] { return in.ask("Username", cfg.Username); }, [&] { return in.askPassword(cfg.Password); });
  if (!done) return rt::Fail(done.error());
  if (*done) return discover::writeConfig(file, cfg);

  // On a false result only a partial context is saved: the password is dropped and tenant and
  // cluster go back to their values from before this run.
  cfg.Password.clear();
  cfg.TenantID = b.Config.TenantID;
  cfg.ClusterID = b.Config.ClusterID;
  if (auto st = config::WriteContext(file.Path, file.Context, cfg); !st) {
    return rt::Fail(rt::Wrap(st.error(), "write config"));
  }
  printPrompt(fmt::format("Saved server URL and username to {}. Run `qv config configure` again to finish.\n", file.Path));
  return {};
}

}  // namespace configcmd
