/*
 * Tests of how the dial is chosen and described. They cover building the two endpoint URLs from a
 * base URL, random client IDs, and telling login and sign-in redirects apart. They also cover
 * turning a refused upgrade into the token-rejected or browser-sign-in error, the upgrade headers
 * and their redacted log notes, and a bearer dial. The last tests cover picking a proxy from the
 * environment, parsing WebSocket URLs, and refusing header values that hold control characters.
 */
#include "internal/ws/auth.hpp"

#include <gtest/gtest.h>

#include "internal/ws/auth_internal.hpp"
#include "internal/ws/connect.hpp"

namespace {

TEST(DialURLs, FromBaseURL) {
  struct Case {
    const char* base;
    std::string bearer, legacy;
  };
  const Case cases[] = {
      {"http://h:8080", "ws://h:8080/tui/chsk?client-id=ID", "ws://h:8080/chsk?client-id=ID"},
      {"https://h///", "wss://h/tui/chsk?client-id=ID", "wss://h/chsk?client-id=ID"},
      {"wss://h/app/", "wss://h/app/tui/chsk?client-id=ID", "wss://h/app/chsk?client-id=ID"},
      {"ws://h/chsk", "ws://h/chsk/tui/chsk?client-id=ID", "ws://h/chsk?client-id=ID"},
      {"http://h/x?tenant=1", "ws://h/x?tenant=1/tui/chsk?client-id=ID", "ws://h/x?tenant=1/chsk&client-id=ID"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ws::TUIChskURL(c.base, "ID"), c.bearer) << c.base;
    EXPECT_EQ(ws::ChskURL(c.base, "ID"), c.legacy) << c.base;
  }
  EXPECT_EQ(ws::toHTTP("wss://h/ws://x"), "https://h/http://x");
  EXPECT_EQ(ws::toWS("https://h"), "wss://h");
}

// Two calls must differ, and each ID must be exactly 32 lower-case hex characters.
TEST(DialURLs, ClientIDsAreRandomHex) {
  std::string a = ws::NewClientID(), b = ws::NewClientID();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(DialAuth, Redirects) {
  struct Case {
    int status;
    const char* location;
    bool login, sso;
  };
  const Case cases[] = {
      {302, "/login.html", true, false},
      {302, "/oauth2/login", true, true},  // both: the probe says "form"
      {302, "/SAML/start", false, true},
      {302, "https://idp.example/authorize", false, true},
      {302, "http://h:8080/home", false, false},  // the deployment's own host
      {302, "http://H:8080/", false, false},
      {302, "http://h:9090/home", false, true},  // another port is another host
      {302, "/home", false, false},
      {200, "/login", false, false},
      {301, "", false, false},
  };
  for (const auto& c : cases) {
    httpc::Response r{.status = c.status};
    // An empty location adds no header, so the 301 case is a redirect with no target.
    if (*c.location != '\0') r.headers.push_back({"Location", c.location});
    EXPECT_EQ(ws::redirectsToLogin(r), c.login) << c.location;
    EXPECT_EQ(ws::redirectsToSSO(r, "ws://h:8080/"), c.sso) << c.location;
  }
}

// The layer's own error is kept whenever the answer is neither a 401 nor a redirect that
// DialFailure classes as sign-in.
TEST(DialAuth, RefusedUpgradeIsClassified) {
  const rt::Error layer("bad handshake: 403 Forbidden");
  struct Case {
    const char* name;
    int status;
    std::vector<httpc::Header> headers;
    std::string text;
    bool rejected, sso;
  };
  const Case cases[] = {
      {"401", 401, {}, "ws: the deployment rejected the access token", true, false},
      {"401 naming its metadata",
       401,
       {{"WWW-Authenticate", R"(Bearer resource_metadata="https://h/.well-known/oauth-protected-resource")"}},
       "ws: the deployment rejected the access token (https://h/.well-known/oauth-protected-resource)",
       true,
       false},
      {"redirect to the own host", 302, {{"Location", "https://h/home"}},
       "ws: deployment uses browser SSO — run `qv auth login`", false, true},
      {"redirect to a login page", 303, {{"Location", "/login"}},
       "ws: deployment uses browser SSO — run `qv auth login`", false, true},
      {"relative redirect", 302, {{"Location", "/home"}}, "bad handshake: 403 Forbidden", false, false},
      {"403", 403, {}, "bad handshake: 403 Forbidden", false, false},
      {"500", 500, {}, "bad handshake: 403 Forbidden", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ws::UpgradeResponse resp{.Status = c.status, .Headers = c.headers};
    rt::Error e = ws::DialFailure(&resp, layer);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.Is(ws::ErrTokenRejected), c.rejected);
    EXPECT_EQ(e.Is(ws::ErrBrowserSSO), c.sso);
  }
  // Without a response the error comes back unchanged.
  EXPECT_EQ(ws::DialFailure(nullptr, layer), layer);
}

TEST(DialAuth, OptionsAndLogNotes) {
  // The password holds a colon and a non-ASCII character; the header must match the expected value
  // exactly.
  auto basic = ws::BasicAuthDialOptions("admin", "pä:ss");
  EXPECT_EQ(basic.Get("Authorization"), "Basic YWRtaW46cMOkOnNz");
  // The log note names the scheme but replaces the credentials.
  EXPECT_EQ(ws::legacyAuthNote(basic), "Authorization: Basic <redacted>");
  ws::DialOptions cookie;
  cookie.Header["Cookie"] = {"JSESSIONID=s1"};
  EXPECT_EQ(ws::legacyAuthNote(cookie), "session cookie from form login");
  EXPECT_EQ(ws::legacyAuthNote({}), "no auth header");
}

// No server listens at h:8443, so the dial can only succeed if the bearer path skips probing. The
// single log line confirms that no probe step ran.
TEST(DialAuth, BearerDialNeedsNoProbe) {
  std::vector<std::string> log;
  ws::DialParams p{.BaseURL = "https://h:8443//", .BearerToken = "secret-token", .Insecure = true,
                   .Log = [&](const std::string& l) { log.push_back(l); }};
  auto t = ws::AutoDial(rt::Context::Background(), p);
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->URL.starts_with("wss://h:8443/tui/chsk?client-id=")) << t->URL;
  EXPECT_EQ(t->Options.Get("Authorization"), "Bearer secret-token");
  // Origin is the https form of the base, without its trailing slashes.
  EXPECT_EQ(t->Options.Get("Origin"), "https://h:8443");
  ASSERT_TRUE(t->Options.Client.has_value());
  EXPECT_TRUE(t->Options.Client->InsecureSkipVerify);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "upgrade GET " + t->URL + " headers: Authorization: Bearer <redacted>, Origin: https://h:8443");
}

// Lower-case variables win over upper-case ones, and HTTP_PROXY is not used for wss. NO_PROXY
// entries match whole domain labels, so "xample.com" does not match. A port in an entry must match
// exactly. Entries are comma-separated with spaces allowed, and "*" turns the proxy off. Loopback
// addresses go direct even without NO_PROXY.
TEST(Proxy, FromEnvironment) {
  struct Case {
    const char* url;
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {"wss://h.example.com/x", {{"HTTPS_PROXY", "http://p:3128"}}, "http://p:3128"},
      {"wss://h.example.com/x", {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, "http://a:1"},
      {"wss://h.example.com/x", {{"HTTP_PROXY", "http://p:3128"}}, ""},
      {"ws://h.example.com/x", {{"http_proxy", "http://p:3128"}}, "http://p:3128"},
      {"wss://h.example.com/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}}, ""},
      {"wss://h.example.com/x", {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", ".example.com"}}, ""},
      {"wss://h.example.com/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "xample.com"}}, "http://p:1"},
      {"wss://10.0.0.7:8443/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.7:9999"}}, "http://p:1"},
      {"wss://10.0.0.7:8443/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a, 10.0.0.7:8443"}}, ""},
      {"wss://127.0.0.1:8443/x", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"wss://[::1]:8443/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "[::1]"}}, ""},
      {"wss://h/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, ""},
  };
  for (const auto& c : cases) {
    auto u = ws::ParseURL(c.url);
    ASSERT_TRUE(u.has_value()) << c.url;
    // Variables are read from the case's map; an absent key gives nullptr, as for an unset
    // variable.
    auto get = [&](const char* k) -> const char* {
      auto it = c.env.find(k);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ws::proxyFor(*u, get), c.want) << c.url;
  }
}

TEST(Proxy, ParseURL) {
  // The brackets of the IPv6 host are dropped, the fragment is dropped, and an empty path becomes
  // "/" with the query kept.
  auto u = ws::ParseURL("wss://user:pw@[::1]:8443?x=1#frag");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->Host, "::1");
  EXPECT_EQ(u->Port, "8443");
  EXPECT_EQ(u->Target, "/?x=1");
  EXPECT_EQ(u->UserInfo, "user:pw");
  // The port defaults to 80 for ws. A URL without a scheme is refused, and so is a port with
  // non-digits.
  EXPECT_EQ(ws::ParseURL("ws://h")->Port, "80");
  EXPECT_FALSE(ws::ParseURL("h:80").has_value());
  EXPECT_FALSE(ws::ParseURL("ws://h:80x/").has_value());
}

TEST(Upgrade, HeaderValuesThatWouldAddHeadersAreRefused) {
  // Refused before anything is dialled (nothing listens on port 1).
  ws::Loop loop;
  auto r = ws::DialSocket(loop, rt::Context::Background(),
                          {.URL = "ws://127.0.0.1:1/tui/chsk",
                           .Header = {{"Authorization", {"Bearer AT\r\nX-Evil: yes"}}}});
  ASSERT_FALSE(r.has_value());
  // The CR LF in the value would end the Authorization line and start another header; the error
  // names the header.
  EXPECT_EQ(r.error().Err.Text(),
            "invalid value for header \"Authorization\": control characters such as CR, LF or NUL are not allowed");
}

}  // namespace
