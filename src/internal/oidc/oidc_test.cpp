/*
 * Unit tests for the sign-in package: ID-token claim reading, token validity and expiry text,
 * rendering of the callback page with hostile input, redaction of reply bodies, and the token
 * store's files. Store tests run in a fresh temporary directory per test, which is removed before
 * and after each test.
 */
#include "internal/oidc/oidc.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/oidc/page.hpp"

using namespace std::chrono_literals;

namespace oidc {
namespace {

// A separate unpadded base64url encoder, so the claims tests do not depend on the encoder they
// exercise.
std::string b64url(const std::string& s) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (unsigned char c : s) {
    v = (v << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += a[(v >> bits) & 63];
    }
  }
  if (bits > 0) out += a[(v << (6 - bits)) & 63];
  return out;
}

TEST(Claims, ReadsPayloadWithoutVerifying) {
  // Claim names holding ':' and a list mixing text and numbers check that names stay as they are
  // and list items become plain text.
  auto tok = "h." + b64url(R"({"cognito:username":"ann","cognito:groups":["ops",7,1e21],"n":1})") + ".sig";
  auto c = Claims(tok);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->at("cognito:username").text, "ann");
  EXPECT_EQ(c->at("cognito:groups").items, (std::vector<std::string>{"ops", "7", "1e+21"}));
  EXPECT_EQ(c->at("n").kind, Claim::Kind::Other);

  // In order: two parts, padded payload, payload not JSON, payload a JSON array, four parts; each
  // must give nothing.
  for (std::string bad : {std::string("a.b"), "h." + b64url("{}") + "==.s", "h." + b64url("not json") + ".s",
                          "h." + b64url("[1]") + ".s", std::string("a.b.c.d")}) {
    EXPECT_FALSE(Claims(bad)) << bad;
  }
}

TEST(Token, ValidNeedsMoreThanThirtySeconds) {
  auto now = std::chrono::system_clock::now();
  // 29 seconds left is inside the 30-second margin, so the token is already invalid; 35 seconds
  // passes.
  EXPECT_FALSE((Token{.AccessToken = "a", .Expiry = now + 29s}.Valid()));
  EXPECT_TRUE((Token{.AccessToken = "a", .Expiry = now + 35s}.Valid()));
  EXPECT_FALSE((Token{.AccessToken = "", .Expiry = now + 1h}.Valid()));
}

TEST(ExpiryString, RoundsToMinutes) {
  // UTC fixes the clock part: 08:10 plus 89m30s is 09:39:30, shown as "09:39", while the duration
  // rounds up to 90 minutes.
  setenv("TZ", "UTC", 1);
  tzset();
  auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 8h + 10min;
  EXPECT_EQ(ExpiryString(now + 89min + 30s, now), "expires in 1h30m0s (09:39)");
  EXPECT_EQ(ExpiryString(now + 59min, now), "expires in 59m0s (09:09)");
  EXPECT_EQ(ExpiryString(now + 20s, now), "expired");
  EXPECT_EQ(ExpiryString(now - 1h, now), "expired");
}

TEST(Page, EscapesValuesAndGuardsColoursAndLinks) {
  // Markup, a quote, a script URL and a hostile accent colour check that the page escapes text,
  // drops unsafe links and keeps its own colours.
  callbackView v = providerErrorView("bad<b>", "x\"y", "javascript:alert(1)", {{"Client ID", "<c>"}});
  v.Accent = "red;}</style><script>";
  auto page = writeCallbackPage(400, v);
  EXPECT_EQ(page.status, 400);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.body.find("<b>"), std::string::npos);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos);
  EXPECT_EQ(page.body.find("javascript:"), std::string::npos);
  EXPECT_NE(page.body.find("bad&lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.body.find("--status:#dc2626"), std::string::npos);  // failure colour kept
  EXPECT_EQ(page.body.find("What your identity provider says"), std::string::npos);

  auto ok = writeCallbackPage(200, signedInView("https://idp/token"));
  EXPECT_NE(ok.body.find("--status:#16b364"), std::string::npos);
  EXPECT_NE(ok.body.find("--status:#3dd68c"), std::string::npos);
  EXPECT_NE(ok.body.find("You&apos;re signed in"), std::string::npos);
}

TEST(Page, SafeErrorURI) {
  // Schemes are matched without regard to case and written lower-case; any other scheme or a
  // relative link gives "".
  struct Case { const char* in; const char* want; } cases[] = {
      {"HTTPS://idp.example/docs?e=1", "https://idp.example/docs?e=1"},
      {"http://x", "http://x"},
      {"javascript:alert(1)", ""},
      {"data:text/html,hi", ""},
      {"/relative", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(safeErrorURI(c.in), c.want) << c.in;
}

TEST(Page, HintsAndFields) {
  EXPECT_EQ(exchangeHint(rt::Error("x509 CERTIFICATE ... context deadline exceeded")).substr(0, 18),
            "TLS verification f");
  EXPECT_TRUE(exchangeHint(ErrRefreshRejected).starts_with("The code was rejected"));
  EXPECT_TRUE(exchangeHint(rt::Error("boom")).starts_with("The authorization succeeded"));
  auto v = providerErrorView("interaction_required", "", "", {});
  EXPECT_EQ(v.Hint, "The provider rejected the authorization request. The terminal has the full response.");
  EXPECT_EQ(v.Detail, "interaction_required");

  auto f = requestFields("http://localhost:1/callback", {.Issuer = "i", .ClientID = "c", .Audience = "aud"});
  ASSERT_EQ(f.size(), 3u);
  // The field counts follow the config: audience adds one field, and scopes and resource add two,
  // with scopes shown space-joined.
  f = requestFields("r", {.Issuer = "i", .ClientID = "c", .Scopes = {"openid", "x"}, .Resource = "res"});
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[3].Value, "openid x");
  EXPECT_EQ(f[4].Key, "Resource");
}

TEST(Page, RedactsTokensWhateverTheBodysShape) {
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {R"({"access_token":"abc","id_token" : "x\"y","other":"keep"})",
       R"({"access_token":"[redacted]","id_token" : "[redacted]","other":"keep"})"},
      // Cut short by the reply limit, inside the token.
      {R"({"token_type":"Bearer","refresh_token":"r-abc)", R"({"token_type":"Bearer","refresh_token":"[redacted])"},
      // Malformed: single quotes, bare values, other letter case.
      {R"({'Access_Token': 'abc', "id_token":abc.def, "refresh_token": null})",
       R"({'Access_Token': '[redacted]', "id_token":[redacted], "refresh_token": [redacted]})"},
      {"access_token=abc&token_type=bearer&refresh_token=def", "access_token=[redacted]&token_type=bearer&refresh_token=[redacted]"},
      // JSON quoted inside JSON.
      {R"({"error_description":"got {\"access_token\":\"abc\"}"})",
       R"({"error_description":"got {\"access_token\":\"[redacted]\"}"})"},
      // The names alone, as words, are left as they are.
      {R"({"error":"access_token expired","access_token"})", R"({"error":"access_token expired","access_token"})"},
      {R"(<html>access_token: abc</html>)", R"(<html>access_token: [redacted]</html>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactTokens(c.body), c.want) << c.body;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests from sharing a directory.
    dir_ = std::filesystem::temp_directory_path() / ("qv-oidc-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(StoreTest, SaveKeepsOtherEntriesAndMode) {
  Store s{(dir_ / "a" / "b" / "tokens.yaml").string()};
  // The half second checks that the expiry survives a write and read with sub-second precision.
  auto exp = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + 3h + 4min + 5s + 500ms;
  // Parent folders that do not exist are created by Save, under the private modes checked below.
  ASSERT_TRUE(s.Save("https://b:10", {.AccessToken = "a1", .Expiry = exp, .Issuer = "i", .ClientID = "c"}));
  ASSERT_TRUE(s.Save("https://b:9", {.AccessToken = "123", .RefreshToken = "r", .Expiry = exp, .Issuer = "i",
                                     .ClientID = "c", .TokenEndpoint = "https://i/token"}));
  struct stat st{};
  ASSERT_EQ(::stat(s.Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& d : {dir_, dir_ / "a", dir_ / "a" / "b"}) {  // every folder it made is private
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }

  auto all = s.Read();
  ASSERT_TRUE(all) << all.error().Text();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ(all->at("https://b:9").AccessToken, "123");  // quoted so it stays text
  EXPECT_EQ(all->at("https://b:9").Expiry, exp);
  auto one = s.Load("https://b:10");
  ASSERT_TRUE(one && *one);
  EXPECT_EQ((*one)->RefreshToken, "");
  EXPECT_FALSE(*s.Load("https://other"));

  std::ifstream in(s.Path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Ports compare as numbers; keys in field order; empty fields left out.
  EXPECT_LT(text.find("https://b:9"), text.find("https://b:10"));
  EXPECT_EQ(text.find("id_token"), std::string::npos);
  EXPECT_NE(text.find("        expiry: 2026-01-02T"), std::string::npos) << text;
}

TEST_F(StoreTest, EmptyAndBrokenFiles) {
  std::filesystem::create_directories(dir_);
  Store s{(dir_ / "tokens.yaml").string()};
  // A missing file and an empty file both read as an empty store, not as errors.
  EXPECT_TRUE(s.Read()->empty());  // missing
  std::ofstream(s.Path) << "";
  EXPECT_TRUE(s.Read()->empty());  // empty
  std::ofstream(s.Path) << "tokens: [1, 2";
  auto r = s.Read();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("parse token store: ")) << r.error().Text();

  // A file that exists but cannot be read is an error, not an empty store.
  std::filesystem::remove(s.Path);
  // A directory at the store path makes reading fail, and Load must report the same error as Read.
  std::filesystem::create_directory(s.Path);
  r = s.Read();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "read token store: read " + s.Path + ": is a directory");
  auto one = s.Load("k");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text(), r.error().Text());
}

TEST_F(StoreTest, LockFileIsNeverOpenedThroughALink) {
  std::filesystem::create_directories(dir_);
  Store s{(dir_ / "tokens.yaml").string()};
  // The lock file's name is already a link to a missing target; Save must succeed without creating
  // that target.
  std::filesystem::create_symlink(dir_ / "victim", dir_ / ".tokens.yaml.lock");
  ASSERT_TRUE(s.Save("k", {.AccessToken = "a", .Issuer = "i", .ClientID = "c"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "victim"));
  EXPECT_EQ((*s.Load("k"))->AccessToken, "a");
}

}  // namespace
}  // namespace oidc
