/*
 * Tests the recovery menus and the single-cluster shortcut with recordingSelector. It answers
 * every prompt with its preset and keeps the last Select call's title, options and preset.
 */
#include "internal/discover/discover.hpp"

#include <gtest/gtest.h>

namespace discover {
namespace {

// Answers every question with its preset and records what was asked.
struct recordingSelector : prompt::Selector {
  std::string title, preset;
  std::vector<prompt::Option> options;
  rt::Result<bool> Confirm(const std::string&, bool def) override { return def; }
  rt::Result<std::string> Input(const std::string&, const std::string& def) override { return def; }
  rt::Result<std::string> Select(const std::string& t, const std::vector<prompt::Option>& o,
                                 const std::string& def) override {
    title = t;
    options = o;
    preset = def;
    return def;
  }
};

// Each case checks the title, that the returned action is the preset, and how many options there
// are. The 403 error is wrapped, so the APIError must be found through the Wrap. The 500 error
// falls through to the generic menu, whose title includes the error text.
TEST(ChooseRecovery, MenuByFailure) {
  struct Case {
    rt::Error err;
    std::string title, preset;
    std::size_t options;
  } cases[] = {
      {rt::Error::WithData("HTTP 401: x", client::APIError(401, "x")),
       "Authentication failed (401) — the server is reachable but the credentials were rejected.", "password", 4},
      {rt::Wrap(rt::Error::WithData("HTTP 403: x", client::APIError(403, "x")), "execute"),
       "Access denied (403) — the credentials may be valid but lack permission.", "manual", 3},
      // Enter alone must not turn certificate checks off.
      {rt::Error("Get \"https://h\": tls: failed to verify certificate: x509: self-signed"),
       "TLS certificate could not be verified (e.g. a self-signed certificate).", "url", 3},
      {rt::Error::WithData("HTTP 500: boom", client::APIError(500, "boom")),
       "Could not reach Zarvo at https://h: HTTP 500: boom", "retry", 4},
  };
  for (const auto& c : cases) {
    recordingSelector sel;
    auto action = chooseRecovery(sel, config::Config{.BaseURL = "https://h"}, c.err);
    ASSERT_TRUE(action);
    EXPECT_EQ(sel.title, c.title);
    EXPECT_EQ(*action, c.preset) << c.title;
    EXPECT_EQ(sel.options.size(), c.options) << c.title;
  }
}

// An empty title shows Select was never called: the only cluster is taken directly and its ID
// stored.
TEST(ChooseCluster, SingleClusterNeedsNoQuestion) {
  recordingSelector sel;
  config::Config cfg;
  ASSERT_TRUE(chooseCluster(sel, cfg, {{"c9 (c9)", "c9"}}));
  EXPECT_EQ(cfg.ClusterID, "c9");
  EXPECT_TRUE(sel.title.empty());
}

}  // namespace
}  // namespace discover
