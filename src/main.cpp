// qv: the command-line client of a Zarvo deployment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/auth/login.hpp"
#include "cmd/config/config.hpp"
#include "cmd/kafka/kafka.hpp"
#include "cmd/platform/platform.hpp"
#include "cmd/root/products.hpp"
#include "cmd/root/root.hpp"
#include "cmd/skills/embedded.hpp"
#include "cmd/tui/tui.hpp"
#include "internal/banner/banner.hpp"
#include "internal/cli/command.hpp"
#include "internal/cli/signals.hpp"
#include "style/width.hpp"
#include "version/version.hpp"

namespace {

constexpr const char* kDescription =
    "qv — the Trevisk command-line interface for Zarvo, Tessil, Varnet and Trevisk Platform";

// Exit statuses.
constexpr int kExitOK = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 80;

void mountVersion(cli::Node& node) {
  node.Run([](const cli::Bound&) -> rt::Status {
    banner::WriteIfTerminal(stdout, "");
    fmt::print("Version:    {}\nBuild Date: {}\nCommit:     {}\n", version::Version, version::BuildDate,
               version::Commit);
    std::fflush(stdout);
    return {};
  });
}

/// The top-level commands, in the order of the help listing. A group is
/// mounted by a function that declares its subcommands on the node it gets.
const cli::Group kCommands[] = {
    {"kafka", "Kafka operations", false, kafkacmd::Mount},
    {"platform", "Trevisk Platform operations", true, platformcmd::Mount},
    {"config", "View and change qv configuration", false, configcmd::Mount},
    {"auth", "Sign in and inspect credentials", false, authcmd::Mount},
    {"tui", "Launch the interactive terminal UI", false, tuicmd::Mount},
    {"skills", "List or install the bundled agent skills", false, skillscmd::Mount},
    {"version", "Print version information", false, mountVersion},
};

/// The command tree with the global options. Declaring every command costs
/// more than the rest of a short command's run, so a planned tree declares
/// only the groups the command line names (see cli::Node::Groups).
struct Tree {
  cli::Parser parser{"qv", kDescription};
  rootcmd::RootCLI globals;

  explicit Tree(const std::vector<std::string>* plan) {
    globals.Declare(parser.Root());
    if (plan != nullptr) parser.Plan(*plan);
    parser.Root().Groups(kCommands);
  }
};

std::optional<std::string> lookupEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void writeStdout(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// The help of a command; the program's own help starts with the banner on a
// terminal.
void helpWithBanner(const cli::Parser& parser, const cli::Node& node) {
  if (node.CommandPath().empty()) banner::WriteIfTerminal(stdout, "");
  writeStdout(parser.Help(node));
}

void usageError(const cli::Parser& parser, const cli::Node& node, const std::string& message) {
  helpWithBanner(parser, node);
  writeStdout("\n");
  std::string line = rootcmd::errorLine(style::Sanitize(message, true));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int run(int argc, char** argv, const rt::Context& ctx) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto expanded = rootcmd::expandProduct(args);
  if (!expanded) {
    fmt::print(stderr, "qv: {}\n", expanded.error().Text());
    return kExitError;
  }

  auto tree = std::make_unique<Tree>(&*expanded);
  cli::Parsed parsed = tree->parser.Parse(*expanded, lookupEnv);
  if (parsed.kind != cli::Parsed::Kind::kRun &&
      !tree->parser.Complete(parsed.node != nullptr ? *parsed.node : tree->parser.Root())) {
    // Help and usage errors of a group list all of its commands.
    tree = std::make_unique<Tree>(nullptr);
    parsed = tree->parser.Parse(*expanded, lookupEnv);
  }
  cli::Parser& parser = tree->parser;
  const cli::Node& node = parsed.node != nullptr ? *parsed.node : parser.Root();
  switch (parsed.kind) {
    case cli::Parsed::Kind::kHelp:
      helpWithBanner(parser, node);
      return kExitOK;
    case cli::Parsed::Kind::kUsageError:
      usageError(parser, node, parsed.error);
      return kExitUsage;
    case cli::Parsed::Kind::kRun:
      break;
  }

  auto bound = rootcmd::BuildEnv(tree->globals, node.CommandPath(), ctx, rootcmd::EnvDeps{});
  if (!bound) {
    usageError(parser, node, bound.error().Text());
    return kExitError;
  }
  auto st = node.RunFn()(cli::Bound{ctx, bound->Env, bound->Config, bound->File});
  std::fflush(stdout);
  if (!st) {
    // Errors carry text from servers and identity providers: it reaches the
    // terminal with its control characters shown, never acted on.
    fmt::print(stderr, "{}\n", style::Sanitize(st.error().Text(), true));
    return kExitError;
  }
  return kExitOK;
}

}  // namespace

int main(int argc, char** argv) {
  rt::Context ctx = cli::NotifyContext();
  int code = run(argc, argv, ctx);
  cli::StopNotify();
  return code;
}
