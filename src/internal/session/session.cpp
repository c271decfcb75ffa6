/*
 * Supplies the REST client's bearer token from a token store kept beside the configuration file.
 * Tokens are keyed by the deployment's base URL with trailing slashes removed. The source returned
 * by bearerSource loads the token on each request, refreshes an expired one under its own
 * 30-second deadline and saves the result; apiClient installs that source only when "auto" mode
 * finds a stored token.
 */
#include "internal/session/session.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "internal/oidc/oidc.hpp"

namespace session {
namespace {

using namespace std::chrono_literals;

std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string tokenStorePath(const std::string& configPath) {
  return (std::filesystem::path(configPath).parent_path() / "tokens.yaml").string();
}

std::string tokenKey(const config::Config& cfg, const std::string& fallback) {
  return trimSlashes(cfg.BaseURL.empty() ? fallback : cfg.BaseURL);
}

rt::Error noToken(const std::string& key) {
  return rt::Errorf("no token stored for {} — run `qv auth login`", key);
}

client::TokenSource bearerSource(const std::string& authMode, const std::string& configPath,
                                 const config::Config& cfg) {
  if (authMode == "basic") return {};
  oidc::Store store{tokenStorePath(configPath)};
  std::string key = tokenKey(cfg, "");
  // In "auto" mode the store is checked once, here: a load error or no stored token yields no
  // source, so no token is ever sent. "bearer" skips this and fails per request instead.
  if (authMode == "auto") {
    auto tok = store.Load(key);
    if (!tok || !*tok) return {};
  }
  // Captures the store and key by value, so the source stays usable after this call returns.
  return [store, key]() -> rt::Result<std::string> {
    auto tok = store.Load(key);
    if (!tok) return rt::Fail(tok.error());
    if (!*tok) return rt::Fail(noToken(key));
    if ((*tok)->Valid()) return (*tok)->AccessToken;
    // The refresh has its own deadline, not the command's.
    auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 30s);
    auto fresh = oidc::Refresh(ctx, **tok, nullptr);
    cancel();
    if (!fresh) {
      // Another qv process may have used the single-use refresh token and
      // saved its result meanwhile.
      if (auto again = store.Load(key); again && *again && (*again)->Valid()) return (*again)->AccessToken;
      return rt::Fail(rt::Error::Wrapping(
          fmt::format("session expired — run `qv auth login` ({})", fresh.error().Text()), fresh.error()));
    }
    // Saving lets the next call and other processes reuse the new token; a failed save fails this
    // request even though the refresh worked.
    if (auto st = store.Save(key, *fresh); !st) return rt::Fail(st.error());
    return fresh->AccessToken;
  };
}

client::Client apiClient(const std::string& configPath, const config::Config& cfg) {
  auto c = client::New(cfg);
  if (auto src = bearerSource("auto", configPath, cfg)) c.Bearer = std::move(src);
  return c;
}

}  // namespace session
