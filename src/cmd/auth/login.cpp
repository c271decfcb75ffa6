/*
 * Implements `qv auth login`. Mount declares the flags and binds a kept LoginCmd, whose Run either
 * reports the stored token (--status) or signs in. To sign in, Run asks the deployment's base URL
 * for its identity provider, lets flag values override the advertised ones, and first tries a
 * silent refresh with a stored refresh token for the same issuer and client before falling back to
 * the browser login. The token is saved under a key built from the config and the --issuer flag,
 * and a newly learnt client id is written to the config file. ensureDefaults may then prompt for a
 * tenant and cluster, and printIdentity writes the one-line summary on standard output.
 */
#include "cmd/auth/login.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "internal/cli/env.hpp"
#include "internal/discover/discover.hpp"
#include "internal/session/session.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace authcmd {
namespace {

using namespace std::chrono_literals;

// Writes the text unformatted to standard error and flushes at once, so the message shows before
// anything that follows.
void eprint(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void printIdentity(const oidc::Token& tok) {
  // When the ID token's claims cannot be read, the map is empty: the name stays empty and no
  // groups are shown, but the expiry part still prints.
  auto claims = oidc::Claims(tok.IDToken).value_or(std::map<std::string, oidc::Claim>{});
  std::string name;
  // The first non-empty string claim wins; for example, a token with an empty email and sub "abc"
  // shows "abc".
  for (const char* k : {"email", "cognito:username", "sub"}) {
    auto it = claims.find(k);
    if (it != claims.end() && it->second.kind == oidc::Claim::Kind::String && !it->second.text.empty()) {
      name = it->second.text;
      break;
    }
  }
  std::string groups;
  // Takes the first of these claims that yields non-empty text. A list is joined with ", ", so
  // ["a","b"] becomes "a, b"; an empty list or a claim of another kind moves on to the next key.
  for (const char* k : {"custom:groups", "cognito:groups", "groups"}) {
    auto it = claims.find(k);
    if (it == claims.end()) continue;
    std::string g;
    if (it->second.kind == oidc::Claim::Kind::List) {
      for (const auto& item : it->second.items) g += (g.empty() ? "" : ", ") + item;
    } else if (it->second.kind == oidc::Claim::Kind::String) {
      g = it->second.text;
    }
    if (!g.empty()) {
      groups = g;
      break;
    }
  }
  // The claims are the identity provider's text: shown, never acted on.
  std::string line = "Signed in as " + style::Sanitize(name);
  if (!groups.empty()) line += " (" + style::Sanitize(groups) + ")";
  line += " — access token " + oidc::ExpiryString(tok.Expiry) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Prompts only when neither a tenant nor a cluster is configured, the caller has not opted out,
// and the asker is interactive; otherwise it succeeds without doing anything. The selection works
// on a copy, so cfg is left untouched.
rt::Status LoginCmd::ensureDefaults(const rt::Context& ctx, cli::ConfigFilePath& file,
                                    const config::Config& cfg) const {
  if (skipDefaults || !cfg.TenantID.empty() || !cfg.ClusterID.empty() || !Ask.Interactive()) return {};
  config::Config working = cfg;
  return discover::selectDefaultsAfterLogin(ctx, Ask, file, working);
}

rt::Status LoginCmd::Run(const rt::Context& processCtx, cli::ConfigFilePath& file, const config::Config& cfg) {
  // The --client-id flag beats the configured id; an empty result may still be filled from
  // discovery below.
  std::string clientID = ClientID.empty() ? cfg.OIDCClientID : ClientID;
  oidc::Store store{session::tokenStorePath(file.Path)};
  // The key is built from the --issuer flag, not the discovered issuer, so --status and the saves
  // below use the same key.
  std::string key = session::tokenKey(cfg, Issuer);

  // --status only reads the store: a load error fails, an absent token prints the no-token text,
  // and no network call is made.
  if (Status) {
    auto tok = store.Load(key);
    if (!tok) return rt::Fail(tok.error());
    if (*tok) {
      printIdentity(**tok);
    } else {
      std::fputs((session::noToken(key).Text() + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
    return {};
  }
  if (cfg.BaseURL.empty()) return rt::Fail(client::ErrNotConfigured);

  // The sign-in has a deadline of its own; an interrupt still ends the wait
  // for the browser instead of leaving it running until the deadline.
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), Timeout);
  auto onInterrupt = processCtx.OnDone([cancel = cancel] { cancel(rt::Error("interrupted")); });

  // Discovery has its own 15-second limit inside the sign-in deadline; --insecure also turns off
  // proxying for this client.
  httpc::Options discoveryOpts{.timeout = std::chrono::seconds(15)};
  if (cfg.Insecure) {
    discoveryOpts.insecure = true;
    discoveryOpts.no_proxy = true;
  }
  httpc::Client discoveryClient(discoveryOpts);
  auto md = oidc::DiscoverResource(ctx, cfg.BaseURL, &discoveryClient, {"/user/v1"});
  // Without --issuer, any discovery failure is fatal. With --issuer, a missing provider passes
  // silently and any other failure only prints a warning.
  if (!md) {
    if (md.error().Is(oidc::ErrNoAuthorizationServer)) {
      if (Issuer.empty()) {
        return rt::Fail(rt::Errorf("{} does not advertise an identity provider yet; pass --issuer <url> until it does",
                                   cfg.BaseURL));
      }
    } else if (Issuer.empty()) {
      return rt::Fail(rt::Wrapf(md.error(), "could not ask {} how to authenticate", cfg.BaseURL));
    } else {
      eprint(fmt::format("warning: {} — using --issuer\n", style::Sanitize(md.error().Text())));
    }
  } else {
    eprint(fmt::format("Using the identity provider advertised by {}.\n", cfg.BaseURL));
  }

  oidc::Config login;
  // Flags win over advertised values; when discovery failed, md is empty and unset fields stay
  // empty.
  login.Issuer = !Issuer.empty() ? Issuer : (md ? md->Issuer() : "");
  login.ClientID = !clientID.empty() ? clientID : (md ? md->ClientID : "");
  login.Scopes = Scopes;
  // Without --scopes, the advertised scopes are requested with openid first and only once; for
  // example, [profile, openid, email] becomes [openid, profile, email]. If nothing was advertised,
  // Scopes stays empty.
  if (login.Scopes.empty() && md && !md->ScopesSupported.empty()) {
    login.Scopes.push_back("openid");
    for (const auto& s : md->ScopesSupported) {
      if (s != "openid") login.Scopes.push_back(s);
    }
  }
  login.Audience = !Audience.empty() ? Audience : (md ? md->Audience : "");
  login.Resource = md ? md->Resource : "";
  if (login.ClientID.empty()) {
    return rt::Fail(rt::Errorf(
        "no client id for {}; pass --client-id once (persisted to {}) or run `qv config set oidc-client-id <id>`",
        cfg.BaseURL, file.Path));
  }

  // A stored refresh token for the same issuer and client renews silently.
  if (auto stored = store.Load(key); stored && *stored) {
    // Reached only when a token was loaded; a load error or an absent token goes straight on to
    // the browser login.
    const auto& old = **stored;
    // Refreshes only a token from the same issuer and client; a failed refresh falls through to
    // the browser without a message.
    if (!old.RefreshToken.empty() && old.Issuer == login.Issuer && old.ClientID == login.ClientID) {
      if (auto fresh = oidc::Refresh(ctx, old, nullptr)) {
        if (auto st = store.Save(key, *fresh); !st) return st;
        eprint("Session renewed without a browser (refresh token).\n");
        printIdentity(*fresh);
        return ensureDefaults(ctx, file, cfg);
      }
    }
  }

  // A nonzero --callback-port overrides the configured port.
  login.CallbackPort = CallbackPort != 0 ? static_cast<int>(CallbackPort) : cfg.OIDCCallbackPort;
  auto tok = oidc::Login(ctx, {}, &std::cerr, nullptr, login);
  if (!tok) return rt::Fail(tok.error());
  // The token is saved before the config is written, so a failed config write still leaves the
  // token stored.
  if (auto st = store.Save(key, *tok); !st) return st;

  // True when the client id came from the flag or from discovery rather than from the config.
  if (login.ClientID != cfg.OIDCClientID) {
    // Only the learnt client id is stored: a password, a base URL or an
    // --insecure given for this run alone stays out of the file.
    config::Config stored;
    // Starts from the file's own resolved context rather than cfg; an unreadable file or context
    // starts from an empty config.
    if (auto f = config::Load(file.Path); f) {
      if (auto resolved = f->Resolve(file.Context); resolved) stored = *resolved;
    }
    // A context new to the file still needs the base URL this login used.
    if (stored.BaseURL.empty()) stored.BaseURL = cfg.BaseURL;
    stored.OIDCClientID = login.ClientID;
    if (auto st = config::WriteContext(file.Path, file.Context, stored); !st) return st;
  }
  eprint(fmt::format("Tokens stored in {} for {}.\n", store.Path, key));
  printIdentity(*tok);
  return ensureDefaults(ctx, file, cfg);
}

// The Run callback captures cmd and timeout by reference, so both come from Keep rather than being
// locals of Mount.
void Mount(cli::Node& node) {
  auto& login = node.Command("login", "Sign in to the deployment's OpenID provider (authorization code + PKCE)");
  auto& cmd = login.Keep<LoginCmd>();
  auto& timeout = login.Keep<std::string>();
  // Default text, parsed in the Run callback and in the check below.
  timeout = "5m";
  login.Text("--issuer", &cmd.Issuer, {.help = "OIDC issuer URL (persisted to config on success)"});
  login.Text("--client-id", &cmd.ClientID, {.help = "OIDC public client id (persisted to config on success)"});
  login.TextList("--scopes", &cmd.Scopes, {.help = "Scopes to request (default: openid,profile,email)"});
  login.Text("--audience", &cmd.Audience,
             {.help = "Audience for the access token, for IdPs that require it (e.g. Auth0)"});
  login.Int("--callback-port", &cmd.CallbackPort,
            {.help = "Loopback port for the browser callback (default: oidc_callback_port, else 49876)"});
  login.Text("--timeout", &timeout, {.help = "How long to wait for the browser sign-in", .placeholder = "DURATION"});
  // A duration that does not read is a usage error, like any value that
  // does not convert.
  login.App().get_option("--timeout")->check(
      [](const std::string& v) { return rt::ParseDuration(v) ? std::string() : "invalid duration " + rt::Quote(v); });
  login.Bool("--status", &cmd.Status, {.help = "Show the stored token's state without logging in"});
  login.Run([&cmd, &timeout](const cli::Bound& b) -> rt::Status {
    // Only the text is stored, so it is parsed again here, and an error is wrapped with the flag
    // name.
    auto d = rt::ParseDuration(timeout);
    if (!d) return rt::Fail(rt::Wrap(d.error(), "--timeout"));
    cmd.Timeout = *d;
    cmd.Ask = b.Env.Ask;
    // Copied because Run takes the file path by non-const reference.
    cli::ConfigFilePath file = b.File;
    return cmd.Run(b.Ctx, file, b.Config);
  });
}

}  // namespace authcmd
