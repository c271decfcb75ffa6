/*
 * Finds the live channel's access token in the token store beside the configuration file, keyed by
 * the base URL without trailing slashes. It returns that token while it is valid and `force` is
 * unset. Otherwise it refreshes the token through the endpoint stored with it, under a 30-second
 * deadline, saves the result and returns the new access token. Each outcome writes one line
 * through the optional log callback, and any failure gives "". needsWSReauth separately picks out
 * the dial errors that only a new sign-in can cure.
 */
#include "internal/live/token.hpp"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "internal/oidc/oidc.hpp"
#include "internal/ws/auth.hpp"
#include "rt/strconv.hpp"

namespace live {

namespace {

// Time until `t`, rounded to whole seconds, as "59m12s".
std::string until(oidc::Time t) {
  // Kept as a double so that llround rounds to the nearest second: 3599.6 s left prints as 1h0m0s,
  // not 59m59s.
  auto left = std::chrono::duration<double>(t - std::chrono::system_clock::now()).count();
  return rt::FormatDuration(std::chrono::seconds(static_cast<std::int64_t>(std::llround(left))));
}

}  // namespace

std::string wsBearerToken(const std::string& configPath, const std::string& baseURL, bool force,
                          const std::function<void(const std::string&)>& logFn) {
  auto log = [&](const std::string& line) {
    if (logFn) logFn(line);
  };
  if (configPath.empty() || baseURL.empty()) {
    log("no config path or base URL; no OIDC token");
    return "";
  }
  // The store sits in the configuration's directory: "/x/config.yaml" gives "/x/tokens.yaml".
  oidc::Store store{(std::filesystem::path(configPath).parent_path() / "tokens.yaml").string()};
  std::string key = baseURL;
  while (!key.empty() && key.back() == '/') key.pop_back();

  auto tokens = store.Read();
  // A failed read and a missing key both give ""; the log shows "<nil>" when the read itself
  // succeeded.
  if (!tokens || !tokens->contains(key)) {
    log(fmt::format("no OIDC token for {} in {} (err={})", key, store.Path,
                    tokens ? std::string("<nil>") : tokens.error().Text()));
    return "";
  }
  const oidc::Token& tok = tokens->at(key);
  // With `force` set, a token that still looks valid is refreshed anyway, because the server has
  // already refused it.
  if (tok.Valid() && !force) {
    log(fmt::format("OIDC token for {} loaded from {}: issuer {}, expires in {}", key, store.Path, tok.Issuer,
                    until(tok.Expiry)));
    return tok.AccessToken;
  }
  log(fmt::format("OIDC token for {} {}; refreshing via {}", key, force ? "rejected by the server" : "expired",
                  tok.TokenEndpoint));
  // A deadline of its own: a refresh must not outlive a stuck provider.
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), std::chrono::seconds(30));
  auto fresh = oidc::Refresh(ctx, tok, nullptr);
  // Releases the deadline as soon as the refresh returns, whatever its result.
  cancel();
  if (!fresh) {
    log(fmt::format("refresh failed: {}", fresh.error().Text()));
    return "";
  }
  // A fresh token that cannot be saved is not returned; the caller gets "".
  if (auto st = store.Save(key, *fresh); !st) {
    log(fmt::format("refreshed but could not save token: {}", st.error().Text()));
    return "";
  }
  log(fmt::format("refreshed: expires in {}", until(fresh->Expiry)));
  return fresh->AccessToken;
}

bool needsWSReauth(const rt::Error& err) { return err.Is(ws::ErrBrowserSSO) || err.Is(ws::ErrTokenRejected); }

}  // namespace live
