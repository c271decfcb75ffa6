/*
 * Tests the root command's setup: BuildEnv lays a RootCLI's options over the selected context of a
 * YAML config file, and errorLine formats error text. The tests check four things: non-empty
 * options replace stored settings while empty ones keep them, some checks fail only for certain
 * commands, Env::ForContext rebuilds from stored settings alone, and multi-line errors are
 * indented. Each table-driven test runs every case against the same temporary config file and
 * names the case in its failure messages.
 */
#include "cmd/root/root.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace rootcmd {
namespace {

// Writes the YAML to config.yaml inside a fresh folder from mkdtemp and removes the whole folder
// on destruction, so each test has a file of its own.
struct TempConfig {
  std::string dir;
  std::string path;
  explicit TempConfig(const std::string& yaml) {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // string literal.
    char tmpl[] = "/tmp/qv-root-XXXXXX";
    dir = ::mkdtemp(tmpl);
    path = dir + "/config.yaml";
    std::ofstream(path) << yaml;
  }
  ~TempConfig() { std::filesystem::remove_all(dir); }
};

// "main" sets every field and is the current context; "other" sets only base_url and cluster, so a
// case that selects it shows what comes from the top-level theme and from options.
const char* kTwoContexts =
    "current_context: main\n"
    "theme: qv-light\n"
    "contexts:\n"
    "    main:\n"
    "        base_url: http://main\n"
    "        username: mu\n"
    "        password: mp\n"
    "        insecure: true\n"
    "        tenant: mt\n"
    "        cluster: mc\n"
    "        oidc_client_id: mcli\n"
    "        oidc_callback_port: 50001\n"
    "    other:\n"
    "        base_url: http://other\n"
    "        cluster: oc\n";

TEST(RootHook, OptionsOverTheContext) {
  TempConfig tc(kTwoContexts);
  struct Case {
    const char* name;
    RootCLI cli;
    config::Config want;
    std::string context;
  };
  // What the "main" context yields once the top-level theme is folded in.
  config::Config main{.BaseURL = "http://main", .Username = "mu", .Password = "mp", .Insecure = true,
                      .TenantID = "mt", .ClusterID = "mc", .OIDCClientID = "mcli", .OIDCCallbackPort = 50001,
                      .Theme = "qv-light"};
  config::Config flags = main;
  flags.BaseURL = "http://flag";
  flags.Username = "fu";
  flags.Password = "fp";
  flags.TenantID = "ft";
  flags.Theme = "mocha";
  // Insecure comes from the --insecure option in the last case, not from the file; Theme still
  // comes from the top-level key.
  config::Config other{.BaseURL = "http://other", .Insecure = true, .ClusterID = "oc", .Theme = "qv-light"};
  const Case cases[] = {
      {"context alone", {.ConfigFile = tc.path}, main, "main"},
      {"non-empty options win",
       {.BaseURL = "http://flag", .Username = "fu", .Password = "fp", .TenantID = "ft", .ConfigFile = tc.path,
        .Theme = "mocha"},
       flags, "main"},
      {"empty options keep the context", {.BaseURL = "", .TenantID = "", .ConfigFile = tc.path}, main, "main"},
      {"--insecure adds to a context without it", {.Insecure = true, .ConfigFile = tc.path, .Context = "other"},
       other, "other"},
  };
  for (const auto& c : cases) {
    // "kafka cluster list" is a command that needs the named context to exist, as the Failures
    // test shows.
    auto b = BuildEnv(c.cli, "kafka cluster list", rt::Context::Background());
    ASSERT_TRUE(b) << c.name << ": " << b.error().Text();
    EXPECT_EQ(b->Config, c.want) << c.name;
    EXPECT_EQ(b->File.Context, c.context) << c.name;
    EXPECT_EQ(b->Env.ContextName, c.context) << c.name;
    EXPECT_EQ(b->Env.ClusterID, c.want.ClusterID) << c.name;
    EXPECT_EQ(b->Env.Client.BaseURL, c.want.BaseURL) << c.name;
    EXPECT_EQ(b->Env.Client.TenantID, c.want.TenantID) << c.name;
  }
}

TEST(RootHook, Failures) {
  TempConfig tc(kTwoContexts);
  struct Case {
    RootCLI cli;
    std::string command;
    std::string error;  // empty: succeeds
  };
  // The same options can pass or fail by command: an unknown context fails "kafka cluster list"
  // but not "config set base-url", and "JSON" is accepted where "xml" is not, so the output format
  // is matched without regard to case.
  const Case cases[] = {
      {{.ConfigFile = tc.path, .Context = "nope"}, "kafka cluster list",
       "no context \"nope\": configured contexts are main, other"},
      {{.ConfigFile = tc.path, .Context = "nope"}, "config set base-url", ""},
      {{.Output = "xml", .ConfigFile = tc.path}, "version",
       "unknown output format \"xml\": must be one of table, json, yaml"},
      {{.Output = "JSON", .ConfigFile = tc.path}, "version", ""},
      {{.ConfigFile = tc.path, .Limit = -1}, "version", "--limit must be 0 or greater"},
  };
  for (const auto& c : cases) {
    auto b = BuildEnv(c.cli, c.command, rt::Context::Background());
    if (c.error.empty()) {
      // gtest evaluates the streamed message only when the check fails, so b.error() is read only
      // when b holds an error.
      EXPECT_TRUE(b) << c.command << ": " << b.error().Text();
    } else {
      ASSERT_FALSE(b) << c.command;
      EXPECT_EQ(b.error().Text(), c.error);
    }
  }
  // An unclosed flow sequence breaks parsing; only the "parse config: " prefix is compared because
  // the parser's own text follows it.
  TempConfig broken("contexts: [\n");
  auto b = BuildEnv({.ConfigFile = broken.path}, "version", rt::Context::Background());
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Text().starts_with("parse config: ")) << b.error().Text();
}

TEST(RootHook, ForContextUsesStoredSettingsOnly) {
  TempConfig tc(kTwoContexts);
  RootCLI cli{.BaseURL = "http://flag", .Output = "json", .TenantID = "ft", .ConfigFile = tc.path, .Debug = true};
  auto b = BuildEnv(cli, "tui", rt::Context::Background());
  ASSERT_TRUE(b);
  // Base URL, tenant and cluster come from the stored "other" context alone, so the --base-url and
  // tenant options are dropped and TenantID is empty; Output and Debug carry over.
  auto next = b->Env.ForContext("other");
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_EQ(next->Client.BaseURL, "http://other");
  EXPECT_EQ(next->Client.TenantID, "");
  EXPECT_EQ(next->ClusterID, "oc");
  EXPECT_EQ(next->ContextName, "other");
  EXPECT_EQ(next->Output, "json");
  EXPECT_TRUE(next->Debug);
  EXPECT_TRUE(static_cast<bool>(next->Client.Debug));
  // Switching again works from the new Env; an unknown name leaves things as they were.
  auto back = next->ForContext("main");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Client.BaseURL, "http://main");
  auto bad = next->ForContext("nope");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "no context \"nope\": configured contexts are main, other");
  // The failed switch must leave next's context name as it was.
  EXPECT_EQ(next->ContextName, "other");
}

// The prefix "qv: error: " is 11 characters, so later lines get 11 spaces; trailing newlines are
// dropped, and a blank line in the middle becomes indentation only.
TEST(ErrorLine, LaterLinesIndentedUnderTheFirst) {
  EXPECT_EQ(errorLine("bad"), "qv: error: bad\n");
  EXPECT_EQ(errorLine("first\nsecond\n\n"), "qv: error: first\n           second\n");
  EXPECT_EQ(errorLine("a\n\nb"), "qv: error: a\n           \n           b\n");
}

}  // namespace
}  // namespace rootcmd
