/*
 * Tests two helpers of the tui command. connectError prefixes a failed dial's message and adds a
 * sign-in hint only for errors that a new login can cure. onThemeChange restyles the views and
 * writes the chosen theme into the configuration file. The theme test writes a real file in a
 * folder under the temp directory, named by the process id, and removes that folder at the end.
 */
#include "cmd/tui/tui.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/views/styles.hpp"
#include "internal/ws/auth.hpp"

namespace tuicmd {
namespace {

// Each case gives the full expected text. The first cause already carries the hint, so it must not
// be added twice, and a refused connection gets no hint at all.
TEST(ConnectError, SaysToSignInOnceAndOnlyWhenThatHelps) {
  const rt::Error sso = rt::Error::Wrapping("ws: deployment uses browser SSO — run `qv auth login`", ws::ErrBrowserSSO);
  struct Case {
    rt::Error err;
    std::string want;
  } cases[] = {
      {sso, "websocket connect: ws: deployment uses browser SSO — run `qv auth login`"},
      {rt::Wrap(ws::ErrTokenRejected, "ws: dial"),
       "websocket connect: ws: dial: ws: the deployment rejected the access token — run `qv auth login`"},
      {live::errSessionExpired(), "websocket connect: " + live::errSessionExpired().Text() + " — run `qv auth login`"},
      {rt::Error("ws: dial tcp: connection refused"), "websocket connect: ws: dial tcp: connection refused"},
  };
  for (const auto& c : cases) {
    rt::Error got = connectError(c.err);
    EXPECT_EQ(got.Text(), c.want);
    // The wrapper must keep the original error in its chain, so callers can still match the cause
    // with Is.
    EXPECT_TRUE(got.Is(c.err)) << "the cause stays reachable";
  }
}

TEST(ThemeChange, SavedInTheFileAndAppliedEvenWhenTheFileIsBroken) {
  auto dir = std::filesystem::temp_directory_path() / ("qv-theme-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "config.yaml").string();
  std::ofstream(path) << "current_context: prod\ncontexts:\n    prod:\n        base_url: https://x\n        cluster: c1\n";

  auto latte = *tui::ThemeByName("catppuccin-latte");
  auto mocha = *tui::ThemeByName("catppuccin-mocha");
  onThemeChange(path, mocha);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_NE(text.str().find("theme: catppuccin-mocha"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("cluster: c1"), std::string::npos) << "the context is kept";

  // An unclosed flow sequence makes the file unparseable for the second half of the test.
  std::ofstream(path, std::ios::trunc) << "contexts: [\n";
  views::applyTheme(mocha);
  const std::string want = views::viewStyles()->ok.Render("ok");
  views::applyTheme(latte);
  // Guards the test itself: if both themes rendered alike, the equality checked below would prove
  // nothing.
  ASSERT_NE(views::viewStyles()->ok.Render("ok"), want) << "the two themes paint differently";
  onThemeChange(path, mocha);
  EXPECT_EQ(views::viewStyles()->ok.Render("ok"), want) << "the views take the theme whatever the file";
  std::stringstream broken;
  broken << std::ifstream(path).rdbuf();
  EXPECT_EQ(broken.str(), "contexts: [\n") << "a file that cannot be read is left alone";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tuicmd
