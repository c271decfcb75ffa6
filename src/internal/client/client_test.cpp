/*
 * Tests the REST client against a fake deployment shared by the suite, started once and reset
 * before each test, with tests skipped when it is not available. Each case installs reply rules,
 * calls Do, then inspects what the fake recorded through requests(): method, path, URL, body and
 * headers. The cases cover request shape, the choice of authentication, error mapping, debug
 * lines, cancellation and deadlines, redirects, proxy selection, the reply size cap and header
 * values that would inject headers.
 */
#include "internal/client/client.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_server.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Fake = fake::Server;

class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new Fake({.Plugins = false, .EmptyFixtures = true}); }
  static void TearDownTestSuite() { delete fake_; }
  // Skipping rather than failing keeps the suite usable without the fake; reset clears the
  // recorded requests so a test sees only its own traffic.
  void SetUp() override {
    if (!fake_->up()) GTEST_SKIP() << "node or the fake deployment is not available";
    fake_->reset();
  }
  // The fake's address is filled in only when a case leaves BaseURL empty, and client::New builds
  // the client so each one gets its own HTTP client.
  client::Client make(config::Config cfg = {}) const {
    if (cfg.BaseURL.empty()) cfg.BaseURL = fake_->url();
    return client::New(cfg);
  }
  static Fake* fake_;
};
Fake* ClientTest::fake_ = nullptr;

std::string header(const json& req, const std::string& name) {
  auto it = req["headers"].find(name);
  return it == req["headers"].end() ? "<none>" : it->get<std::string>();
}

TEST_F(ClientTest, RequestsAsSent) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::optional<std::string> body;
    config::Config cfg;
    client::TokenSource bearer;
    std::string authorization;
    std::string tenant;
    std::string contentType;
  };
  const Case cases[] = {
      {"dot segments and double slashes stay", "GET", "/kafka/v1/clusters/../x/./y//z", std::nullopt,
       {.Username = "admin", .Password = "secret", .TenantID = "t1"}, nullptr, "Basic YWRtaW46c2VjcmV0", "t1",
       "<none>"},
      {"body gets the JSON content type", "POST", "/p", std::string(R"({"a":1})"), {}, nullptr, "<none>", "<none>",
       "application/json"},
      {"no body, no content type", "DELETE", "/p%2Fq", std::nullopt, {}, nullptr, "<none>", "<none>", "<none>"},
      {"username with empty password", "GET", "/u", std::nullopt, {.Username = "u"}, nullptr, "Basic dTo=", "<none>",
       "<none>"},
      {"password alone sends nothing", "GET", "/u", std::nullopt, {.Password = "p"}, nullptr, "<none>", "<none>",
       "<none>"},
      {"bearer wins over basic", "PUT", "/b", std::string("{}"), {.Username = "u", .Password = "p"},
       [] { return rt::Result<std::string>("tok"); }, "Bearer tok", "<none>", "application/json"},
  };
  // Resetting per case leaves exactly this case's single request in requests(); every case also
  // checks that no Expect header was sent.
  for (const auto& c : cases) {
    fake_->reset();
    fake_->reply({{"prefix", "/"}, {"body", {{"ok", true}}}});
    auto cl = make(c.cfg);
    cl.Bearer = c.bearer;
    auto r = cl.Do(rt::Context::Background(), c.method, c.path, c.body);
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(*r, R"({"ok":true})") << c.name;
    auto reqs = fake_->requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    const json& q = reqs[0];
    EXPECT_EQ(q["method"], c.method) << c.name;
    EXPECT_EQ(q["path"], c.path) << c.name;
    // A request without a body is recorded with an empty body, hence value_or("").
    EXPECT_EQ(q["body"], c.body.value_or("")) << c.name;
    EXPECT_EQ(header(q, "authorization"), c.authorization) << c.name;
    EXPECT_EQ(header(q, "x-tenant-id"), c.tenant) << c.name;
    EXPECT_EQ(header(q, "content-type"), c.contentType) << c.name;
    EXPECT_EQ(header(q, "expect"), "<none>") << c.name;
  }
}

// Neither failure may reach the network: without a base URL Do fails before building a request,
// and a failing token source is wrapped with "bearer token: ", so the fake must record nothing.
TEST_F(ClientTest, NothingSentWithoutBaseURLOrToken) {
  client::Client none;
  auto r = none.Do(rt::Context::Background(), "GET", "/x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(client::ErrNotConfigured));

  auto cl = make({.Username = "u", .Password = "p"});
  cl.Bearer = [] { return rt::Result<std::string>(rt::Fail("no token stored for x — run `qv auth login`")); };
  auto b = cl.Do(rt::Context::Background(), "GET", "/x");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Text(), "bearer token: no token stored for x — run `qv auth login`");
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(ClientTest, ErrorStatuses) {
  struct Case {
    json rule;
    std::string text;
  };
  // The resource_metadata marker matches although the header sends it upper-case; "Not
  // authenticated." is dropped as detail; an empty 500 falls back to the reason phrase; a 404
  // ignores the server's error field.
  const Case cases[] = {
      {{{"status", 401}, {"headers", {{"WWW-Authenticate", R"(Bearer RESOURCE_METADATA="http://x/.well-known")"}}}},
       "HTTP 401: Not signed in: run `qv auth login` (the server accepts OpenID Connect bearer tokens)"},
      {{{"status", 401}, {"body", {{"error", "Not authenticated."}}}},
       "HTTP 401: Authentication failed: check your credentials"},
      {{{"status", 500}, {"body", ""}}, "HTTP 500: Internal Server Error"},
      {{{"status", 502}, {"body", "upstream down"}}, "HTTP 502: upstream down"},
      {{{"status", 404}, {"body", {{"error", "no such topic"}}}}, "HTTP 404: Resource not found"},
  };
  for (const auto& c : cases) {
    fake_->reset();
    json rule = c.rule;
    rule["path"] = "/e";
    fake_->reply(rule);
    auto cl = make();
    cl.Bearer = [] { return rt::Result<std::string>("tok"); };
    auto r = cl.Do(rt::Context::Background(), "GET", "/e");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.text);
    // Every failing status must also carry an APIError with the same code, not merely matching
    // text.
    const auto* api = r.error().As<client::APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode, c.rule["status"].get<int>());
  }
  // A 204 with an empty body is success with an empty string, not an error.
  fake_->reply({{"path", "/empty"}, {"status", 204}, {"body", ""}});
  auto ok = make().Do(rt::Context::Background(), "DELETE", "/empty");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "");
}

TEST(MapError, Messages) {
  // Traces mapError directly: non-JSON gives no detail, only a 403 mentioning tenant gets the
  // hint, an empty error field falls back to the raw body, and 599 with no body yields an empty
  // string.
  const std::tuple<int, const char*, std::string> cases[] = {
      {401, R"({"error":"bad password"})", "Authentication failed: check your credentials (bad password)"},
      {401, "not json", "Authentication failed: check your credentials"},
      {403, R"({"error":"No Tenant selected"})",
       "Authorization failed: insufficient permissions (No Tenant selected)\n\nSet a tenant for this context: `qv "
       "config switch tenant` to pick one, or `qv config set tenant-id <name>`."},
      {403, R"({"error":"denied"})", "Authorization failed: insufficient permissions (denied)"},
      {409, R"({"error":""})", R"({"error":""})"},
      {503, "", "Service Unavailable"},
      {599, "", ""},
  };
  for (const auto& [status, body, want] : cases) EXPECT_EQ(client::mapError(status, body), want) << status << body;
}

TEST_F(ClientTest, DebugLines) {
  fake_->reply({{"path", "/d"}, {"body", "{}"}});
  std::string lines;
  auto cl = make();
  cl.Debug = [&lines](const std::string& l) { lines += l; };
  ASSERT_TRUE(cl.Do(rt::Context::Background(), "GET", "/d"));
  // The elapsed part is what FormatDuration prints for whole milliseconds, so the pattern accepts
  // either an ms or an s suffix.
  EXPECT_TRUE(::testing::internal::RE::FullMatch(lines, R"(DEBUG: GET /d -> 200 \([0-9]+(ms|s)\)
)")) << lines;

  lines.clear();
  // A connection to port 1 on loopback is expected to be refused; the check that "secret" never
  // appears covers both the password and the JSON body.
  auto refused = client::New({.BaseURL = "http://127.0.0.1:1", .Username = "u", .Password = "secret"});
  refused.Debug = [&lines](const std::string& l) { lines += l; };
  auto r = refused.Do(rt::Context::Background(), "POST", "/x", std::string("{\"password\":\"secret\"}"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("execute request: ")) << r.error().Text();
  EXPECT_TRUE(lines.starts_with("DEBUG: POST /x -> ")) << lines;
  EXPECT_NE(lines.find("connection refused"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
}

// The 5-second delay keeps the transfer waiting for the reply, so the cancel and the deadline both
// arrive mid-request.
TEST_F(ClientTest, CancelAndDeadline) {
  fake_->reply({{"path", "/slow"}, {"delayMs", 5000}, {"body", "{}"}});
  auto cl = make();
  auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = cl.Do(ctx, "GET", "/slow");
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(rt::ErrCanceled)) << r.error().Text();
  EXPECT_TRUE(r.error().Text().starts_with("execute request: ")) << r.error().Text();
  // Three seconds is well under the 5-second delay, so passing shows the cancel ended the call
  // rather than the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // The cancel wakes the transfer: it does not wait for libcurl's next
  // progress call (up to a second while the connection is idle).
  for (int i = 0; i < 5; ++i) {
    auto [c2, cancel2] = rt::WithCancel(rt::Context::Background());
    std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
    std::thread later([c = cancel2, &cancelledAt] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancelledAt = std::chrono::steady_clock::now();
      c();
    });
    auto r2 = cl.Do(c2, "GET", "/slow");
    auto ended = std::chrono::steady_clock::now();
    later.join();
    ASSERT_FALSE(r2);
    EXPECT_TRUE(r2.error().Is(rt::ErrCanceled)) << r2.error().Text();
    EXPECT_LT(ended - cancelledAt.load(), std::chrono::milliseconds(400)) << "attempt " << i;
  }

  // A 200 ms timeout must surface as ErrDeadlineExceeded, distinct from ErrCanceled; dcancel only
  // releases the context afterwards.
  auto [dctx, dcancel] = rt::WithTimeout(rt::Context::Background(), std::chrono::milliseconds(200));
  auto d = cl.Do(dctx, "GET", "/slow");
  dcancel();
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().Is(rt::ErrDeadlineExceeded)) << d.error().Text();
}

TEST_F(ClientTest, RedirectsNeverCarryCredentialsToAnotherHost) {
  // 127.0.0.1 and localhost are the same fake but different hosts to the client.
  std::string other = "http://localhost:" + fake_->url().substr(fake_->url().rfind(':') + 1);
  fake_->reply({{"path", "/r"}, {"status", 302}, {"headers", {{"Location", other + "/landing"}}}, {"body", ""}});
  fake_->reply({{"path", "/landing"}, {"body", "{}"}});
  auto basic = make({.Username = "u", .Password = "p"});
  ASSERT_TRUE(basic.Do(rt::Context::Background(), "GET", "/r"));
  auto bearer = make();
  bearer.Bearer = [] { return rt::Result<std::string>("tok"); };
  ASSERT_TRUE(bearer.Do(rt::Context::Background(), "GET", "/r"));
  auto reqs = fake_->requests();
  // Four requests: each client hits /r and then /landing; the first carries credentials, while the
  // cross-host hop carries none for Basic (index 1) and for bearer (index 3).
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_NE(header(reqs[0], "authorization"), "<none>");
  EXPECT_EQ(header(reqs[1], "authorization"), "<none>");
  EXPECT_EQ(reqs[1]["path"], "/landing");
  EXPECT_EQ(header(reqs[3], "authorization"), "<none>");

  // A redirect to a file URL must be refused by the transport and surface as an execute-request
  // error.
  fake_->reply({{"path", "/f"}, {"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}, {"body", ""}});
  auto r = make().Do(rt::Context::Background(), "GET", "/f");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("execute request: ")) << r.error().Text();
}

TEST_F(ClientTest, RedirectsAsHTTPClientsFollowThem) {
  // 301, 302 and 303 go on as GET (HEAD stays HEAD) without the body and its
  // Content-Type; 307 and 308 repeat the method and the body.
  const int codes[] = {301, 302, 303, 307, 308};
  const char* methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"};
  for (int code : codes) {
    for (std::string method : methods) {
      std::string name = std::to_string(code) + " " + method;
      fake_->reset();
      fake_->reply({{"path", "/from"}, {"status", code}, {"headers", {{"Location", "/to"}}}, {"body", ""}});
      fake_->reply({{"path", "/to"}, {"body", {{"ok", true}}}});
      std::optional<std::string> body;
      if (method != "GET" && method != "HEAD") body = R"({"a":1})";
      auto r = make({.Username = "u", .Password = "p"}).Do(rt::Context::Background(), method, "/from", body);
      ASSERT_TRUE(r) << name << ": " << r.error().Text();
      auto reqs = fake_->requests();
      ASSERT_EQ(reqs.size(), 2u) << name;
      const json& q = reqs[1];
      // For example, 303 POST expects a GET to /to with an empty body and no content type, while
      // 308 PATCH expects PATCH with {"a":1} and application/json.
      bool keep = code == 307 || code == 308;
      std::string want = keep || method == "HEAD" ? method : "GET";
      EXPECT_EQ(q["method"], want) << name;
      EXPECT_EQ(q["path"], "/to") << name;
      EXPECT_EQ(q["body"], keep ? body.value_or("") : "") << name;
      EXPECT_EQ(header(q, "content-type"), keep && body ? "application/json" : "<none>") << name;
      EXPECT_EQ(header(q, "authorization"), "Basic dTpw") << name << ": same host keeps the credentials";
    }
  }
}

TEST_F(ClientTest, RedirectsStopAfterTenHops) {
  fake_->reply({{"path", "/loop"}, {"status", 302}, {"headers", {{"Location", "/loop"}}}, {"body", ""}});
  auto r = make().Do(rt::Context::Background(), "GET", "/loop");
  ASSERT_FALSE(r);
  // The message names the first URL; the fake records the original request plus ten followed
  // redirects, 11 in all, and the eleventh redirect is not followed.
  EXPECT_EQ(r.error().Text(), "execute request: Get \"" + fake_->url() + "/loop\": stopped after 10 redirects");
  EXPECT_EQ(fake_->requests().size(), 11u);

  // A 307 to another host keeps the method and body but not the credentials.
  fake_->reset();
  std::string other = "http://localhost:" + fake_->url().substr(fake_->url().rfind(':') + 1);
  fake_->reply({{"path", "/t"}, {"status", 307}, {"headers", {{"Location", other + "/landing"}}}, {"body", ""}});
  fake_->reply({{"path", "/landing"}, {"body", "{}"}});
  ASSERT_TRUE(make({.Username = "u", .Password = "p"}).Do(rt::Context::Background(), "DELETE", "/t", "{}"));
  auto reqs = fake_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1]["method"], "DELETE");
  EXPECT_EQ(reqs[1]["body"], "{}");
  EXPECT_EQ(header(reqs[1], "authorization"), "<none>");
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // All six proxy variables in both spellings are cleared first, so only the ones a case sets are
  // seen, and each prior value or its absence is saved for the destructor.
  explicit ScopedEnv(const std::vector<std::pair<const char*, std::string>>& vars) {
    for (const char* k : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* v = std::getenv(k);
      saved_.emplace_back(k, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(k);
    }
    for (const auto& [k, v] : vars) ::setenv(k, v.c_str(), 1);
  }
  // Variables that were absent before are unset again rather than left empty.
  ~ScopedEnv() {
    for (const auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ClientTest, ProxyFromEitherSpellingButNeverForLoopback) {
  // The fake answers as the proxy too: a request it got through the proxy
  // names the whole URL on its request line.
  const std::string port = fake_->url().substr(fake_->url().rfind(':') + 1);
  // Requests to this .test host reach the fake only through it acting as proxy, where the rule
  // matching the full URL prefix answers with via proxy.
  const std::string remote = "http://qv-proxied.test:" + port;
  fake_->reply({{"prefix", remote}, {"body", {{"via", "proxy"}}}});
  fake_->reply({{"path", "/p"}, {"body", {{"via", "direct"}}}});
  struct Case {
    const char* name;
    std::string base;
    std::vector<std::pair<const char*, std::string>> env;
    std::string via;
  };
  const Case cases[] = {
      {"upper-case HTTP_PROXY", remote, {{"HTTP_PROXY", fake_->url()}}, "proxy"},
      {"lower-case http_proxy", remote, {{"http_proxy", fake_->url()}}, "proxy"},
      {"loopback address", fake_->url(), {{"http_proxy", fake_->url()}, {"HTTP_PROXY", fake_->url()}}, "direct"},
      {"localhost", "http://localhost:" + port, {{"http_proxy", fake_->url()}}, "direct"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(c.env);
    // Only the recorded requests are cleared; both rules stay installed for every case.
    fake_->control("DELETE", "/__fake/requests");
    auto r = make({.BaseURL = c.base, .Username = "admin", .Password = "secret"}).Do(rt::Context::Background(), "GET", "/p");
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(json::parse(*r)["via"], c.via) << c.name;
    auto reqs = fake_->requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    EXPECT_EQ(reqs[0]["url"], c.via == "proxy" ? remote + "/p" : "/p") << c.name;
  }
}

TEST_F(ClientTest, CompressedReplyIsCappedAfterInflating) {
  // 257 MiB of spaces in about a megabyte of gzip.
  std::string block(1 << 20, ' ');
  // 257 blocks of 1 MiB exceed kMaxReply by exactly one block, so the failure shows the limit
  // counts inflated bytes; the small reply then shows the same client still works.
  fake_->reply({{"path", "/bomb"}, {"gzip", true}, {"repeat", 257}, {"body", block}});
  fake_->reply({{"path", "/small"}, {"gzip", true}, {"repeat", 3}, {"body", "[1]"}});
  auto cl = make();
  auto r = cl.Do(rt::Context::Background(), "GET", "/bomb");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(),
            "read response body: Get \"" + fake_->url() + "/bomb\": reply body is larger than the limit of 256 MiB");
  auto ok = cl.Do(rt::Context::Background(), "GET", "/small");
  ASSERT_TRUE(ok) << ok.error().Text();
  // repeat concatenates the body, so three copies of [1] inflate to "[1][1][1]".
  EXPECT_EQ(*ok, "[1][1][1]");
}

TEST_F(ClientTest, TokenOrTenantThatWouldAddHeadersIsNeverSent) {
  struct Case {
    const char* name;
    std::string token, tenant;
    std::string header;
  };
  // Each case puts CR, LF or NUL into the token or the tenant; the error names whichever header
  // carries it, and the fake must record no request.
  const Case cases[] = {
      {"CR LF in the token", "AT\r\nX-Evil: yes", "", "Authorization"},
      {"LF in the token", "AT\nx-tenant-id: other", "t1", "Authorization"},
      {"NUL in the token", std::string("AT\0X", 4), "", "Authorization"},
      {"CR LF in the tenant", "tok", "t1\r\nX-Evil: yes", "x-tenant-id"},
  };
  for (const auto& c : cases) {
    auto cl = make({.TenantID = c.tenant});
    // The tenant comes from the config and the token from Bearer, so both header sources are
    // checked.
    cl.Bearer = [tok = c.token] { return rt::Result<std::string>(tok); };
    auto r = cl.Do(rt::Context::Background(), "GET", "/x");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Text(), "create request: invalid value for header \"" + c.header +
                                    "\": control characters such as CR, LF or NUL are not allowed")
        << c.name;
  }
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(ClientTest, WithTenantChangesOnlyTheTenant) {
  fake_->reply({{"path", "/t"}, {"body", "{}"}});
  auto cl = make({.Username = "u", .Password = "p", .TenantID = "a"});
  // WithTenant returns a copy, so the original keeps tenant a while the copy sends b with
  // unchanged Basic credentials.
  auto other = cl.WithTenant("b");
  ASSERT_TRUE(other.Do(rt::Context::Background(), "GET", "/t"));
  EXPECT_EQ(cl.TenantID, "a");
  auto q = fake_->requests()[0];
  EXPECT_EQ(header(q, "x-tenant-id"), "b");
  EXPECT_EQ(header(q, "authorization"), "Basic dTpw");
}

}  // namespace
