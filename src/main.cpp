// qv: the command-line client of a Zarvo deployment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kafka/kafka.hpp"
#include "cmd/platform/platform.hpp"
#include "cmd/tui/tui.hpp"
#include "internal/banner/banner.hpp"
#include "internal/kongctx/bearer.hpp"
#include "internal/kongctx/command.hpp"
#include "internal/kongctx/signals.hpp"
#include "config_cmds.hpp"
#include "login.hpp"
#include "products.hpp"
#include "root.hpp"
#include "skills_embed.hpp"
#include "version/version.hpp"

namespace {

constexpr const char* kDescription =
    "qv — the Trevisk command-line interface for Zarvo, Tessil, Varnet and Trevisk Platform";

// Exit statuses.
constexpr int kExitOK = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 80;

void mountVersion(kongctx::Node& node) {
  node.Run([](const kongctx::Bound&) -> rt::Status {
    banner::WriteIfTerminal(stdout, "");
    fmt::print("Version:    {}\nBuild Date: {}\nCommit:     {}\n", version::Version, version::BuildDate,
               version::Commit);
    std::fflush(stdout);
    return {};
  });
}

/// The top-level commands, in the order of the help listing. A group is
/// mounted by a function that declares its subcommands on the node it gets.
struct TopCommand {
  const char* name;
  const char* help;
  bool hidden;
  void (*mount)(kongctx::Node&);
};

const TopCommand kCommands[] = {
    {"kafka", "Kafka operations", false, kafka::Mount},
    {"platform", "Trevisk Platform operations", true, platform::Mount},
    {"config", "View and change qv configuration", false, configcmd::Mount},
    {"auth", "Sign in and inspect credentials", false, auth::Mount},
    {"tui", "Launch the interactive terminal UI", false, tuicmd::Mount},
    {"skills", "List or install the bundled agent skills", false, mountSkills},
    {"version", "Print version information", false, mountVersion},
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
void helpWithBanner(const kongctx::Parser& parser, const kongctx::Node& node) {
  if (node.CommandPath().empty()) banner::WriteIfTerminal(stdout, "");
  writeStdout(parser.Help(node));
}

void usageError(const kongctx::Parser& parser, const kongctx::Node& node, const std::string& message) {
  helpWithBanner(parser, node);
  writeStdout("\n");
  std::string line = errorLine(message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int run(int argc, char** argv, const rt::Context& ctx) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto expanded = expandProduct(args);
  if (!expanded) {
    fmt::print(stderr, "qv: {}\n", expanded.error().Text());
    return kExitError;
  }

  kongctx::SetBearerSource(bearerSource);
  kongctx::Parser parser("qv", kDescription);
  RootCLI cli;
  cli.Declare(parser.Root());
  for (const auto& c : kCommands) c.mount(parser.Root().Command(c.name, c.help, c.hidden));

  kongctx::Parsed parsed = parser.Parse(*expanded, lookupEnv);
  const kongctx::Node& node = parsed.node != nullptr ? *parsed.node : parser.Root();
  switch (parsed.kind) {
    case kongctx::Parsed::Kind::kHelp:
      helpWithBanner(parser, node);
      return kExitOK;
    case kongctx::Parsed::Kind::kUsageError:
      usageError(parser, node, parsed.error);
      return kExitUsage;
    case kongctx::Parsed::Kind::kRun:
      break;
  }

  auto bound = AfterApply(cli, node.CommandPath(), ctx);
  if (!bound) {
    usageError(parser, node, bound.error().Text());
    return kExitError;
  }
  auto st = node.RunFn()(kongctx::Bound{ctx, bound->Env, bound->Config, bound->File});
  std::fflush(stdout);
  if (!st) {
    fmt::print(stderr, "{}\n", st.error().Text());
    return kExitError;
  }
  return kExitOK;
}

}  // namespace

int main(int argc, char** argv) {
  rt::Context ctx = kongctx::NotifyContext();
  int code = run(argc, argv, ctx);
  kongctx::StopNotify();
  return code;
}
