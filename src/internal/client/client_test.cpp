#include "internal/client/client.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
  void SetUp() override {
    if (!fake_->up()) GTEST_SKIP() << "node or the fake deployment is not available";
    fake_->reset();
  }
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
    EXPECT_EQ(q["body"], c.body.value_or("")) << c.name;
    EXPECT_EQ(header(q, "authorization"), c.authorization) << c.name;
    EXPECT_EQ(header(q, "x-tenant-id"), c.tenant) << c.name;
    EXPECT_EQ(header(q, "content-type"), c.contentType) << c.name;
    EXPECT_EQ(header(q, "expect"), "<none>") << c.name;
  }
}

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
    const auto* api = r.error().As<client::APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode, c.rule["status"].get<int>());
  }
  fake_->reply({{"path", "/empty"}, {"status", 204}, {"body", ""}});
  auto ok = make().Do(rt::Context::Background(), "DELETE", "/empty");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "");
}

TEST(MapError, Messages) {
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
  EXPECT_TRUE(::testing::internal::RE::FullMatch(lines, R"(DEBUG: GET /d -> 200 \([0-9]+(ms|s)\)
)")) << lines;

  lines.clear();
  auto refused = client::New({.BaseURL = "http://127.0.0.1:1", .Username = "u", .Password = "secret"});
  refused.Debug = [&lines](const std::string& l) { lines += l; };
  auto r = refused.Do(rt::Context::Background(), "POST", "/x", std::string("{\"password\":\"secret\"}"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("execute request: ")) << r.error().Text();
  EXPECT_TRUE(lines.starts_with("DEBUG: POST /x -> ")) << lines;
  EXPECT_NE(lines.find("connection refused"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
}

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
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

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
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_NE(header(reqs[0], "authorization"), "<none>");
  EXPECT_EQ(header(reqs[1], "authorization"), "<none>");
  EXPECT_EQ(reqs[1]["path"], "/landing");
  EXPECT_EQ(header(reqs[3], "authorization"), "<none>");

  fake_->reply({{"path", "/f"}, {"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}, {"body", ""}});
  auto r = make().Do(rt::Context::Background(), "GET", "/f");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("execute request: ")) << r.error().Text();
}

TEST_F(ClientTest, WithTenantChangesOnlyTheTenant) {
  fake_->reply({{"path", "/t"}, {"body", "{}"}});
  auto cl = make({.Username = "u", .Password = "p", .TenantID = "a"});
  auto other = cl.WithTenant("b");
  ASSERT_TRUE(other.Do(rt::Context::Background(), "GET", "/t"));
  EXPECT_EQ(cl.TenantID, "a");
  auto q = fake_->requests()[0];
  EXPECT_EQ(header(q, "x-tenant-id"), "b");
  EXPECT_EQ(header(q, "authorization"), "Basic dTpw");
}

}  // namespace
