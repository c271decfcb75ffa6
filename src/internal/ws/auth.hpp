// Choosing the endpoint and the credentials of the channel's upgrade: a bearer
// token on /tui/chsk, or, without one, the older /chsk endpoint with Basic
// authentication or the session cookie of a form login, after probing how the
// deployment signs users in. Also how a refused upgrade is classified.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpc/httpc.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace ws {

struct UpgradeResponse;

/// The deployment refused the access token (a 401 on the upgrade, or a
/// system/unauthorized event). Returned wrapped; test with Is.
extern const rt::Error ErrTokenRejected;
/// The deployment signs users in through a browser. Returned wrapped.
extern const rt::Error ErrBrowserSSO;

/// The transport an upgrade is sent with when not the default one. Its
/// presence means a direct connection, without the environment's proxy.
struct DialClient {
  bool InsecureSkipVerify = false;
};

/// The extra headers of the upgrade request (canonical names) and the
/// transport to send it with (none: the default, which honours the proxy).
struct DialOptions {
  std::map<std::string, std::vector<std::string>> Header;
  std::optional<DialClient> Client;

  /// The first value of a header, or "".
  std::string Get(const std::string& name) const;
};

struct DialParams {
  std::string BaseURL;  ///< http, https, ws or wss
  std::string Username;
  std::string Password;
  std::string BearerToken;  ///< empty without a sign-in token
  bool Insecure = false;    ///< no certificate verification (probe, login, upgrade)
  std::function<void(const std::string&)> Log;  ///< one line per dial step; optional

  template <class... Args>
  void logf(fmt::format_string<Args...> f, Args&&... args) const {
    if (Log) Log(fmt::format(f, std::forward<Args>(args)...));
  }
};

/// The dial options and the WebSocket URL for one dial.
struct DialTarget {
  DialOptions Options;
  std::string URL;
};

/// Chooses the endpoint and the upgrade's credentials. Without a bearer token
/// it probes the deployment (bounded by `ctx`).
rt::Result<DialTarget> AutoDial(const rt::Context& ctx, const DialParams& p);

DialOptions BearerDialOptions(std::string_view token);
DialOptions BasicAuthDialOptions(std::string_view username, std::string_view password);

/// "basic", "form", "sso" or "unknown", from how GET / answers.
rt::Result<std::string> DetectAuthMode(const rt::Context& ctx, std::string_view baseURL, bool insecure);

/// Signs in through the deployment's login form and returns the session
/// cookie (and Origin) as upgrade headers.
rt::Result<DialOptions> SessionLoginDialOptions(const rt::Context& ctx, std::string_view baseURL,
                                                std::string_view username, std::string_view password,
                                                bool insecure);

std::string TUIChskURL(std::string_view baseURL, std::string_view clientID);
std::string ChskURL(std::string_view baseURL, std::string_view clientID);

/// 16 random bytes as 32 lower-case hex characters.
std::string NewClientID();

/// Classifies a refused upgrade: a 401 is the token-rejected error (with the
/// resource metadata URL when the answer names one), a redirect to a sign-in
/// page is the browser-sign-in error; anything else keeps `err`.
rt::Error DialFailure(const UpgradeResponse* response, const rt::Error& err);

}  // namespace ws
