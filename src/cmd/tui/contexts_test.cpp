/*
 * Checks contextOptions against a config file written to a temporary directory: each context is
 * labelled with its base URL or left bare, the options come back in name order, a given current
 * name overrides the file's, and a file that does not parse yields no options and the name as
 * given.
 */
#include "cmd/tui/contexts.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tuicmd {
namespace {

TEST(ContextOptions, LabelsNamesWithTheirURLs) {
  // The process id in the directory name keeps runs of the test in parallel processes from sharing
  // one config file.
  auto dir = std::filesystem::temp_directory_path() / ("qv-ctx-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "config.yaml").string();
  std::ofstream(path) << "current_context: prod\n"
                         "contexts:\n"
                         "    prod:\n        base_url: https://prod.example\n"
                         "    bare: {}\n"
                         "    a-very-long-context-name:\n        base_url: http://x\n";

  auto got = contextOptions(path, "");
  EXPECT_EQ(got.Current, "prod");
  ASSERT_EQ(got.Options.size(), 3u);
  // "%-20s %s" pads "prod" to 20 columns and adds one separator, giving 17 blanks before its URL;
  // the 24-character name overflows the width, so only the separator blank remains.
  std::vector<std::pair<std::string, std::string>> want = {
      {"a-very-long-context-name http://x", "a-very-long-context-name"},
      {"bare", "bare"},
      {"prod                 https://prod.example", "prod"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.Options[i].Label, want[i].first);
    EXPECT_EQ(got.Options[i].Value, want[i].second);
  }
  EXPECT_EQ(contextOptions(path, "bare").Current, "bare") << "a given name wins over the file's";

  // The unclosed flow sequence makes the YAML unparseable.
  std::ofstream(path, std::ios::trunc) << "contexts: [\n";
  auto broken = contextOptions(path, "");
  EXPECT_TRUE(broken.Options.empty());
  EXPECT_EQ(broken.Current, "") << "an unreadable file leaves the name as given";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tuicmd
