// The live channel's bearer token from the token store, refreshed through
// the fake deployment's identity provider.
#include "internal/live/token.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/oidc/oidc.hpp"
#include "internal/ws/auth.hpp"

namespace live {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Each test gets its own temporary directory: config_ names a config.yaml that is never created,
// and wsBearerToken looks for tokens.yaml beside it.
class TokenTest : public testing::FakeSuite {
 protected:
  void SetUp() override {
    testing::FakeSuite::SetUp();
    if (IsSkipped()) return;
    // mkdtemp fills in the XXXXXX in place, and dir_ copies the result before tmpl goes out of
    // scope.
    char tmpl[] = "/tmp/qv-livetok-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    config_ = (dir_ / "config.yaml").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Stores a token for the fake deployment that expires after `left`.
  void store(rt::Duration left, const std::string& refresh = "r-1") {
    // The issuer and token endpoint point at the fake's identity provider, so a refresh goes to
    // the fake. The key is the fake URL with no trailing slash.
    oidc::Token t{.AccessToken = "stored-access",
                  .RefreshToken = refresh,
                  .Expiry = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::seconds>(left),
                  .Issuer = fake_->url() + "/idp",
                  .ClientID = "qv-cli",
                  .TokenEndpoint = fake_->url() + "/idp/token"};
    ASSERT_TRUE(oidc::Store{(dir_ / "tokens.yaml").string()}.Save(fake_->url(), t).has_value());
    // Registers the refresh token with the fake provider so that a refresh using it succeeds.
    fake_->control("POST", "/__idp/grant", {{"refreshToken", refresh}});
  }
  std::string get(bool force, const std::string& base = "") {
    // Cleared on each call so that assertions count only that call's log lines.
    lines_.clear();
    return wsBearerToken(config_, base.empty() ? fake_->url() : base, force,
                         [this](const std::string& l) { lines_.push_back(l); });
  }
  std::string storePath() const { return (dir_ / "tokens.yaml").string(); }

  fs::path dir_;
  std::string config_;
  std::vector<std::string> lines_;
};

TEST_F(TokenTest, AValidTokenIsUsedAsItIs) {
  store(1h);
  // The base URL is passed with "//" appended to show that trailing slashes are stripped before
  // the lookup.
  EXPECT_EQ(get(false, fake_->url() + "//"), "stored-access");  // the key has no trailing "/"
  ASSERT_EQ(lines_.size(), 1u);
  const std::string head = "OIDC token for " + fake_->url() + " loaded from " + storePath() + ": issuer " +
                           fake_->url() + "/idp, expires in ";
  // The stored expiry is one hour ahead, minus whatever time has passed, so rounding gives either
  // text.
  EXPECT_TRUE(lines_[0] == head + "1h0m0s" || lines_[0] == head + "59m59s") << lines_[0];
}

TEST_F(TokenTest, ExpiringOrRejectedTokensAreRefreshedAndSaved) {
  struct Case {
    rt::Duration left;
    bool force;
    std::string why;
  };
  // A token with 20 s left already counts as expired. A one-hour token is refreshed only because
  // `force` is set.
  const Case cases[] = {{20s, false, "expired"}, {1h, true, "rejected by the server"}};
  for (const auto& c : cases) {
    store(c.left);
    std::string tok = get(c.force);
    // The fake provider issues access tokens that start with "access-".
    EXPECT_TRUE(tok.starts_with("access-")) << tok;
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], "OIDC token for " + fake_->url() + " " + c.why + "; refreshing via " + fake_->url() +
                             "/idp/token");
    EXPECT_TRUE(lines_[1] == "refreshed: expires in 1h0m0s" || lines_[1] == "refreshed: expires in 59m59s")
        << lines_[1];
    auto saved = oidc::Store{storePath()}.Load(fake_->url());
    ASSERT_TRUE(saved.has_value() && saved->has_value());
    EXPECT_EQ((*saved)->AccessToken, tok);
    // The unforced call that follows gets the saved token back without refreshing it.
    EXPECT_EQ(get(false), tok);  // the next call uses the saved one
  }
}

TEST_F(TokenTest, NoUsableTokenGivesNothing) {
  // The store file does not exist yet, and the log reads err=<nil>, so Read reports no error for
  // it.
  EXPECT_EQ(get(false), "");
  EXPECT_EQ(lines_, (std::vector<std::string>{"no OIDC token for " + fake_->url() + " in " + storePath() +
                                              " (err=<nil>)"}));
  store(10s, "never-granted");
  // The refresh is refused. lines_[0] is then the "expired; refreshing" line and lines_[1] the
  // failure.
  fake_->control("POST", "/__idp/config", {{"rejectRefresh", true}});
  EXPECT_EQ(get(false), "");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(lines_[1].starts_with("refresh failed: ")) << lines_[1];
  // A null log callback is allowed.
  EXPECT_EQ(wsBearerToken("", fake_->url(), false, nullptr), "");
  lines_.clear();
  wsBearerToken(config_, "", false, [this](const std::string& l) { lines_.push_back(l); });
  EXPECT_EQ(lines_, (std::vector<std::string>{"no config path or base URL; no OIDC token"}));
}

// Wrapped errors are still recognised, including the session-expired error. A plain connection
// error is not.
TEST(NeedsWSReauth, Errors) {
  EXPECT_TRUE(needsWSReauth(rt::Wrap(ws::ErrTokenRejected, "ws: dial")));
  EXPECT_TRUE(needsWSReauth(rt::Wrap(ws::ErrBrowserSSO, "ws: dial")));
  EXPECT_TRUE(needsWSReauth(rt::Wrap(errSessionExpired(), "redial")));
  EXPECT_FALSE(needsWSReauth(rt::Error("ws: dial: connection refused")));
}

}  // namespace
}  // namespace live
