/*
 * Prepares the websocket connection to a deployment. AutoDial uses a bearer token when one is
 * given. Otherwise it probes the base URL with a GET that does not follow redirects, to tell
 * basic, form and SSO login apart. For basic it sends Basic credentials; for form it runs a login
 * sequence (preflight GET, POST to j_security_check, check GET) whose cookies a per-login
 * CookieJar keeps, and sends the resulting cookie with an Origin. URL helpers swap http/ws schemes
 * and build the chsk endpoint with a random client id. DialFailure turns a failed upgrade response
 * into token-rejected or browser-SSO errors.
 */
#include "internal/ws/auth.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "internal/oidc/oidc.hpp"
#include "internal/ws/auth_internal.hpp"
#include "internal/ws/connect.hpp"
#include "rt/strconv.hpp"

namespace ws {

// Later errors wrap these two as their cause, so callers can match on them.
const rt::Error ErrTokenRejected("ws: the deployment rejected the access token");
const rt::Error ErrBrowserSSO("ws: deployment uses browser SSO");

namespace {

using namespace std::chrono_literals;

// Path fragments that mark a single-sign-on page.
constexpr std::array<std::string_view, 6> kSSOPathMarkers = {"/saml", "/oauth2", "/oauth", "/auth0", "/openid", "/oidc"};

std::string trimSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Only the first occurrence is replaced.
std::string replaceFirst(std::string s, std::string_view from, std::string_view to) {
  if (auto i = s.find(from); i != std::string::npos) s.replace(i, from.size(), to);
  return s;
}

bool isRedirect(int status) { return status >= 300 && status <= 399; }

// Any 3xx whose Location contains "login" anywhere. The match is case-sensitive.
bool locationToLogin(int status, const std::string& location) {
  return isRedirect(status) && location.find("login") != std::string::npos;
}

// The host (with its port) that a URL names, or nothing for a relative one.
std::optional<std::string> urlHost(std::string_view u) {
  std::string_view rest;
  if (u.starts_with("//")) {
    rest = u.substr(2);
  } else {
    auto colon = u.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view scheme = u.substr(0, colon);
    bool ok = std::isalpha(static_cast<unsigned char>(scheme[0])) != 0 &&
              std::all_of(scheme.begin(), scheme.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
              });
    if (!ok || !u.substr(colon + 1).starts_with("//")) return std::nullopt;
    // colon + 3 skips the "://".
    rest = u.substr(colon + 3);
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Userinfo is cut at the last '@', so only host and port remain.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return std::nullopt;
  return std::string(authority);
}

// A redirect counts as SSO if its lowercased Location contains a marker, or if it names a host
// other than the base URL's, compared case-insensitively. A relative Location without a marker is
// not SSO. With an empty baseURL the base host is empty, so any absolute Location counts.
bool locationToSSO(int status, const std::string& location, std::string_view baseURL) {
  if (!isRedirect(status) || location.empty()) return false;
  std::string lower = rt::ToLower(location);
  for (auto m : kSSOPathMarkers) {
    if (lower.find(m) != std::string::npos) return true;
  }
  auto host = urlHost(location);
  if (!host) return false;
  std::string base = trimSlashes(toHTTP(baseURL));
  std::string baseHost = urlHost(base).value_or("");
  return rt::ToLower(*host) != rt::ToLower(baseHost);
}

// A small cookie jar for the form login: host-only cookies of one deployment,
// sent back on the paths they were set for.
class CookieJar {
 public:
  // Takes every Set-Cookie of the response. The request path supplies the default cookie path.
  void Take(const httpc::Response& r, std::string_view requestPath) {
    for (const auto& v : r.Values("Set-Cookie")) set(v, requestPath);
  }
  // "name=value; ..." for a request path, longest cookie paths first, then
  // in the order the cookies were made.
  std::string Header(std::string_view path, bool secure) const {
    std::vector<const Cookie*> match;
    for (const auto& c : cookies_) {
      // Secure cookies are left out of plain-http requests.
      if (c.secure && !secure) continue;
      if (pathMatch(c.path, path)) match.push_back(&c);
    }
    // stable_sort keeps the insertion order among paths of equal length.
    std::stable_sort(match.begin(), match.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    std::string out;
    for (const Cookie* c : match) {
      if (!out.empty()) out += "; ";
      out += c->name + "=" + c->value;
    }
    return out;
  }

 private:
  struct Cookie {
    std::string name, value, path;
    bool secure = false;
  };

  // "/app" matches "/app" and "/app/x" but not "/apple"; "/" matches every path because it ends
  // with '/'.
  static bool pathMatch(std::string_view cookiePath, std::string_view path) {
    if (cookiePath == path) return true;
    if (!path.starts_with(cookiePath)) return false;
    return cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
  }

  // Splits the header on ';' into trimmed parts: name=value first, then attributes. Only Path
  // (when it starts with '/'), Secure and Max-Age are read; any other attribute is ignored. A
  // cookie is identified by name and path together.
  void set(std::string_view header, std::string_view requestPath) {
    std::vector<std::string_view> parts;
    while (true) {
      auto semi = header.find(';');
      parts.push_back(rt::TrimSpace(header.substr(0, semi)));
      if (semi == std::string_view::npos) break;
      header = header.substr(semi + 1);
    }
    // A first part without '=' is not a cookie and is dropped.
    auto eq = parts[0].find('=');
    if (eq == std::string_view::npos) return;
    Cookie c{std::string(rt::TrimSpace(parts[0].substr(0, eq))), std::string(rt::TrimSpace(parts[0].substr(eq + 1))),
             "", false};
    if (c.name.empty()) return;
    // Strips one pair of enclosing quotes: "\"abc\"" becomes abc.
    if (c.value.size() >= 2 && c.value.front() == '"' && c.value.back() == '"') c.value = c.value.substr(1, c.value.size() - 2);
    bool expired = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      auto e = parts[i].find('=');
      std::string key = rt::ToLower(rt::TrimSpace(parts[i].substr(0, e)));
      std::string_view val = e == std::string_view::npos ? "" : rt::TrimSpace(parts[i].substr(e + 1));
      if (key == "path" && val.starts_with('/')) c.path = std::string(val);
      if (key == "secure") c.secure = true;
      if (key == "max-age") {
        // A Max-Age that does not parse is ignored; zero or below expires the cookie.
        auto n = rt::ParseInt(val);
        if (n && *n <= 0) expired = true;
      }
    }
    // "/j_security_check" has its slash at 0 and gets "/"; "/a/b" gets "/a".
    if (c.path.empty()) {  // the directory of the request path
      auto slash = requestPath.rfind('/');
      c.path = slash == 0 || slash == std::string_view::npos ? "/" : std::string(requestPath.substr(0, slash));
    }
    auto same = std::find_if(cookies_.begin(), cookies_.end(),
                             [&](const Cookie& o) { return o.name == c.name && o.path == c.path; });
    // An expired cookie removes its match, and is itself never stored.
    if (expired) {
      if (same != cookies_.end()) cookies_.erase(same);
    } else if (same != cookies_.end()) {
      same->value = c.value;
      same->secure = c.secure;
    } else {
      cookies_.push_back(std::move(c));
    }
  }

  std::vector<Cookie> cookies_;
};

// Redirects are not followed, so the 3xx status and Location stay visible. A 1-byte body cap keeps
// probes small, and the client's own cookie handling is off because the jar does it.
httpc::Options probeOptions(bool insecure) {
  return httpc::Options{.timeout = std::chrono::seconds(15),
                        .follow_redirects = false,
                        .insecure = insecure,
                        .no_proxy = true,
                        .max_body = 1,
                        .cookies = false};
}

}  // namespace

// The first value of the header, or "" when it is absent or has no values.
std::string DialOptions::Get(const std::string& name) const {
  auto it = Header.find(name);
  return it == Header.end() || it->second.empty() ? "" : it->second.front();
}

std::string toWS(std::string_view url) {
  return replaceFirst(replaceFirst(std::string(url), "https://", "wss://"), "http://", "ws://");
}

std::string toHTTP(std::string_view url) {
  return replaceFirst(replaceFirst(std::string(url), "wss://", "https://"), "ws://", "http://");
}

// Always appends /tui/chsk with the client id form-encoded.
std::string TUIChskURL(std::string_view baseURL, std::string_view clientID) {
  return toWS(trimSlashes(baseURL)) + "/tui/chsk?" + httpc::EncodeForm({{"client-id", std::string(clientID)}});
}

std::string ChskURL(std::string_view baseURL, std::string_view clientID) {
  std::string u = toWS(trimSlashes(baseURL));
  if (u.find("/chsk") == std::string::npos) u += "/chsk";
  u += u.find('?') == std::string::npos ? "?" : "&";
  return u + "client-id=" + std::string(clientID);
}

// Fills 16 bytes, retrying after short reads and EINTR, then writes them as 32 lowercase hex
// digits, high nibble first.
std::string randomHex16() {
  unsigned char b[16];
  std::size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) std::abort();  // no secure randomness: never fall back to a weak source
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string NewClientID() { return randomHex16(); }

DialOptions BearerDialOptions(std::string_view token) {
  DialOptions o;
  o.Header["Authorization"] = {"Bearer " + std::string(token)};
  return o;
}

DialOptions BasicAuthDialOptions(std::string_view username, std::string_view password) {
  DialOptions o;
  // The credential is "user:pass", base64-encoded.
  o.Header["Authorization"] = {"Basic " + rt::Base64Encode(std::string(username) + ":" + std::string(password))};
  return o;
}

bool redirectsToLogin(const httpc::Response& r) { return locationToLogin(r.status, r.Get("Location")); }

bool redirectsToSSO(const httpc::Response& r, std::string_view baseURL) {
  return locationToSSO(r.status, r.Get("Location"), baseURL);
}

// Checks in order: a 401 with WWW-Authenticate means basic, a redirect to login means form, a
// redirect matching SSO means sso, anything else is unknown.
rt::Result<std::string> DetectAuthMode(const rt::Context& ctx, std::string_view baseURL, bool insecure) {
  httpc::Client http(probeOptions(insecure));
  auto r = http.Do(ctx, httpc::Request{.method = "GET", .url = toHTTP(trimSlashes(baseURL)) + "/"});
  if (!r) return rt::Fail(r.error());
  if (r->status == 401 && !r->Get("WWW-Authenticate").empty()) return std::string("basic");
  if (redirectsToLogin(*r)) return std::string("form");
  if (redirectsToSSO(*r, baseURL)) return std::string("sso");
  return std::string("unknown");
}

rt::Result<DialOptions> SessionLoginDialOptions(const rt::Context& ctx, std::string_view baseURL,
                                                std::string_view username, std::string_view password,
                                                bool insecure) {
  const std::string base = toHTTP(trimSlashes(baseURL));
  // Secure cookies are sent only when the base is https.
  const bool secure = base.starts_with("https://");
  httpc::Options opts = probeOptions(insecure);
  httpc::Client http(opts);
  CookieJar jar;
  // Each GET builds its own client with its own body cap: 1 byte for the preflight, up to 1 MiB (1
  // << 20) for the check.
  auto get = [&](std::size_t maxBody) {
    httpc::Options o = opts;
    o.max_body = maxBody;
    httpc::Client c(o);
    httpc::Request req{.method = "GET", .url = base + "/"};
    if (auto h = jar.Header("/", secure); !h.empty()) req.headers.push_back({"Cookie", h});
    // Not bound to the caller's context: the 15-second limit applies.
    return c.Do(rt::Context::Background(), req);
  };

  // Cookies set before login go back with the POST.
  auto pre = get(1);
  if (!pre) return rt::Fail(rt::Wrap(pre.error(), "ws: session preflight GET"));
  jar.Take(*pre, "/");

  httpc::Request login{.method = "POST",
                       .url = base + "/j_security_check",
                       .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                       .body = httpc::EncodeForm({{"j_username", std::string(username)},
                                                  {"j_password", std::string(password)}})};
  if (auto h = jar.Header("/j_security_check", secure); !h.empty()) login.headers.push_back({"Cookie", h});
  // The POST, unlike the two GETs, runs under the caller's context.
  auto posted = http.Do(ctx, login);
  if (!posted) return rt::Fail(rt::Wrap(posted.error(), "ws: j_security_check POST"));
  jar.Take(*posted, "/j_security_check");

  auto check = get(1 << 20);
  if (!check) return rt::Fail(rt::Wrap(check.error(), "ws: post-login check"));
  // A check still redirected to login means the credentials were not accepted.
  if (redirectsToLogin(*check)) return rt::Fail("ws: form login failed (still unauthenticated) — check credentials");
  jar.Take(*check, "/");

  // The jar's cookies for "/" become the upgrade's Cookie header, and the base becomes its Origin.
  std::string cookie = jar.Header("/", secure);
  if (cookie.empty()) return rt::Fail("ws: form login produced no session cookie");
  DialOptions o;
  o.Header["Cookie"] = {cookie};
  o.Header["Origin"] = {base};
  if (insecure) o.Client = DialClient{.InsecureSkipVerify = true};
  return o;
}

// sso fails, wrapping ErrBrowserSSO; basic sends credentials without any login request. Both form
// and unknown go through the form login.
rt::Result<DialOptions> legacyDialOptions(const rt::Context& ctx, const DialParams& p) {
  auto mode = DetectAuthMode(ctx, p.BaseURL, p.Insecure);
  if (!mode) return rt::Fail(mode.error());
  if (*mode == "sso") {
    return rt::Fail(rt::Error::Wrapping(
        fmt::format("{}: {} requires an identity provider — run `qv auth login`", ErrBrowserSSO.Text(), p.BaseURL),
        ErrBrowserSSO));
  }
  if (*mode == "basic") {
    DialOptions o = BasicAuthDialOptions(p.Username, p.Password);
    if (p.Insecure) o.Client = DialClient{.InsecureSkipVerify = true};
    return o;
  }
  return SessionLoginDialOptions(ctx, p.BaseURL, p.Username, p.Password, p.Insecure);
}

// Describes the chosen auth for the log without any credential or cookie value.
std::string legacyAuthNote(const DialOptions& o) {
  if (o.Get("Authorization").starts_with("Basic ")) return "Authorization: Basic <redacted>";
  if (o.Header.contains("Cookie")) return "session cookie from form login";
  return "no auth header";
}

rt::Result<DialTarget> AutoDial(const rt::Context& ctx, const DialParams& p) {
  const std::string base = trimSlashes(p.BaseURL);
  // A bearer token skips all probing and uses the TUI endpoint with an Origin header.
  if (!p.BearerToken.empty()) {
    DialTarget t{BearerDialOptions(p.BearerToken), TUIChskURL(base, NewClientID())};
    std::string origin = toHTTP(base);
    t.Options.Header["Origin"] = {origin};
    if (p.Insecure) t.Options.Client = DialClient{.InsecureSkipVerify = true};
    p.logf("upgrade GET {} headers: Authorization: Bearer <redacted>, Origin: {}", t.URL, origin);
    return t;
  }
  p.logf("no OIDC token for {}: probing the app's /chsk auth mode (basic or form login)", p.BaseURL);
  auto opts = legacyDialOptions(ctx, p);
  if (!opts) {
    p.logf("legacy dial failed: {}", opts.error().Text());
    return rt::Fail(opts.error());
  }
  DialTarget t{std::move(*opts), ChskURL(base, NewClientID())};
  p.logf("upgrade GET {} (legacy /chsk, {})", t.URL, legacyAuthNote(t.Options));
  return t;
}

// With no response the dial error is returned as is. A 401 maps to ErrTokenRejected, with the
// resource metadata URL when the headers carry one. A 3xx to a login or SSO page maps to
// ErrBrowserSSO; anything else keeps the original error.
rt::Error DialFailure(const UpgradeResponse* response, const rt::Error& err) {
  if (response == nullptr) return err;
  if (response->Status == 401) {
    std::string meta = oidc::ResourceMetadataURL(response->Headers);
    if (meta.empty()) return ErrTokenRejected;
    return rt::Error::Wrapping(fmt::format("{} ({})", ErrTokenRejected.Text(), meta), ErrTokenRejected);
  }
  std::string location = response->Get("Location");
  // The empty base means any absolute Location counts as another host, and so as SSO.
  if (locationToSSO(response->Status, location, "") || locationToLogin(response->Status, location)) {
    return rt::Error::Wrapping(fmt::format("{} — run `qv auth login`", ErrBrowserSSO.Text()), ErrBrowserSSO);
  }
  return err;
}

}  // namespace ws
