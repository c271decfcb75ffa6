/*
 * Unit tests of the command environment: the staged-reply check, cluster resolution from a flag, a
 * default or no configuration, and the terminal-width probe on a stream that is not a terminal.
 */
#include "internal/cli/env.hpp"
#include "internal/cli/env_internal.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Env, StagedMarker) {
  // Only a JSON object whose metadata object holds a boolean true counts; the string "true", a
  // top-level array, plain text and an empty body all read as not staged.
  const std::pair<const char*, bool> cases[] = {
      {R"({"metadata":{"is_staged":true}})", true},
      {R"({"metadata":{"is_staged":"true"}})", false},
      {R"({"metadata":{"is_staged":false}})", false},
      {R"({"metadata":true})", false},
      {R"([{"metadata":{"is_staged":true}}])", false},
      {"", false},
      {"Topic created", false},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(cli::isStaged(body), want) << body;
}

TEST(Env, ResolveClusterID) {
  cli::Env configured;
  configured.Client.BaseURL = "http://x";
  cli::Env withDefault = configured;
  withDefault.ClusterID = "c0";
  cli::Env unconfigured;

  EXPECT_EQ(withDefault.ResolveClusterID("c1").value(), "c1");
  EXPECT_EQ(withDefault.ResolveClusterID("").value(), "c0");
  // configured has a base URL but no default cluster, so the error asks for --cluster;
  // unconfigured lacks the base URL and fails with ErrNotConfigured instead.
  auto required = configured.ResolveClusterID("");
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().Text(), "--cluster is required (or set a default with: qv config set cluster <id>)");
  auto notConfigured = unconfigured.ResolveClusterID("");
  ASSERT_FALSE(notConfigured);
  EXPECT_TRUE(notConfigured.error().Is(client::ErrNotConfigured));
}

TEST(Env, TerminalWidthOfAFileIsZero) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(cli::terminalWidth(f), 0);
  std::fclose(f);
}

}  // namespace
