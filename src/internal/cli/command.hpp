// Declaring qv's commands.
//
// Every command group is mounted by one function that receives the group's
// node and declares its subcommands, arguments and flags with the helpers
// below; no CLI11 header is needed for that. A leaf command gets a run
// function, which receives the values bound by the root hook:
//
//   // src/cmd/topic/topic.hpp
//   #include "internal/cli/command.hpp"
//   namespace topic {
//   /// Declares the commands of `qv kafka topic` under `node`.
//   void Mount(cli::Node& node);
//   }
//
//   // src/cmd/topic/topic.cpp
//   #include "internal/cli/env.hpp"
//   void topic::Mount(cli::Node& node) {
//     struct List { std::string cluster; };
//     auto& list = node.Command("list", "List all topics in a cluster");
//     auto& o = list.Keep<List>();          // storage that lives as long as the parser
//     list.Text("--cluster,--cluster-id", &o.cluster, {.help = "Kafka cluster ID"});
//     list.Run([&o](const cli::Bound& b) -> rt::Status {
//       auto id = b.Env.ResolveClusterID(o.cluster);
//       if (!id) return rt::Fail(id.error());
//       return b.Env.Run("GET", "/kafka/v1/clusters/" + client::PathEscape(*id) + "/topics", nullptr);
//     });
//   }
//
// Top-level commands are listed once, in `kCommands` of src/main.cpp; a group
// mounted there gets a node already named and described (`kafka`), and a
// nested group is just a Command() without a Run (`kafka topic config`).
// Values: `Text`, `Bool`, `Int` (decimal, 0x, 0o, leading 0, 0b, "_";
// out-of-range is a usage error), `OptInt`, `OptFloat`, `IntList`,
// `TextList` (repeatable; one occurrence is split at `Opt.sep`, '\0' for
// never; a backslash before the separator keeps it), `Map` (key=value pairs,
// ";" between pairs), `Path` ("~/" expanded, made absolute) and positional
// `Arg`. `Opt.env` names environment variables: the first that is set wins,
// even when empty. `App()` gives the CLI11 record for anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rt/context.hpp"
#include "rt/error.hpp"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace config {
struct Config;
}

namespace cli {

struct Env;

/// The configuration path and the selected context name, bound into every
/// command beside the Env and the effective Config.
struct ConfigFilePath {
  std::string Path;
  std::string Context;
};

/// What a command's run function receives.
struct Bound {
  const rt::Context& Ctx;                // the process context
  const cli::Env& Env;               // built by the root hook
  const config::Config& Config;          // the effective settings
  const cli::ConfigFilePath& File;   // --config path and selected context
};

using RunFunc = std::function<rt::Status(const Bound&)>;

/// How a flag or argument is declared.
struct Opt {
  std::string help;
  /// Environment variables consulted, in order, when the flag is not given.
  std::vector<std::string> env = {};
  /// Allowed values (case-sensitive); anything else is a usage error.
  std::vector<std::string> choices = {};
  bool required = false;
  bool hidden = false;
  /// For Arg: the argument may be left out.
  bool optional = false;
  /// List separator inside one occurrence; '\0' never splits.
  char sep = ',';
  /// Shown in help as --flag=PLACEHOLDER (default from the kind).
  std::string placeholder = {};
};

class Parser;
class Node;

/// A command or group declared by a function, listed with its siblings in
/// Node::Groups so that a parse builds only the part of the tree it needs.
struct Group {
  const char* name;
  const char* help;
  bool hidden;
  void (*mount)(Node&);
};

/// One command (or group) of the tree.
class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  /// A subcommand; give it a Run to make it a command, subcommands to make it
  /// a group.
  Node& Command(std::string name, std::string help, bool hidden = false);

  /// Declares the listed subcommands, in order. After Parser::Plan, when the
  /// planned command line names one of them at this level, only that one is
  /// declared (and this node is incomplete).
  void Groups(std::span<const Group> groups);

  /// Storage for flag values that lives as long as the parser.
  template <class T>
  T& Keep() {
    auto p = std::make_shared<T>();
    T& ref = *p;
    keep(std::move(p));
    return ref;
  }

  void Text(const std::string& names, std::string* v, Opt o);
  void Bool(const std::string& names, bool* v, Opt o);
  void Int(const std::string& names, int* v, Opt o);
  void Int(const std::string& names, std::int64_t* v, Opt o);
  void OptInt(const std::string& names, std::optional<std::int64_t>* v, Opt o);
  void OptFloat(const std::string& names, std::optional<double>* v, Opt o);
  void IntList(const std::string& names, std::vector<std::int64_t>* v, Opt o);
  void TextList(const std::string& names, std::vector<std::string>* v, Opt o);
  void Map(const std::string& names, std::map<std::string, std::string>* v, Opt o);
  void Path(const std::string& names, std::string* v, Opt o);
  /// A positional argument, shown in usage under `name`.
  void Arg(const std::string& name, std::string* v, Opt o);

  /// Makes this a runnable command.
  void Run(RunFunc fn);

  /// Words from the root to here ("kafka topic list"; "" for the root).
  std::string CommandPath() const;
  const std::string& Name() const;
  /// Whether `flag` ("--name" or "-n") is one of this node's flags that
  /// takes a value (so the next argument belongs to it).
  bool TakesValue(const std::string& flag) const;
  bool Runnable() const { return static_cast<bool>(run_); }
  const RunFunc& RunFn() const { return run_; }

  /// The CLI11 record, for what the helpers above do not cover.
  CLI::App& App() { return *app_; }

 private:
  friend class Parser;
  Node(Parser* parser, Node* parent, CLI::App* app) : parser_(parser), parent_(parent), app_(app) {}
  void keep(std::shared_ptr<void> p);
  CLI::Option* finish(CLI::Option* opt, const Opt& o, const std::string& kind);

  Parser* parser_;
  Node* parent_;
  CLI::App* app_;
  RunFunc run_;
  std::vector<std::unique_ptr<Node>> children_;
};

/// The outcome of a parse.
struct Parsed {
  enum class Kind { kRun, kHelp, kUsageError };
  Kind kind = Kind::kRun;
  /// The command being parsed: the one to run, the one whose help was asked
  /// for, or the deepest one reached before the error.
  Node* node = nullptr;
  /// The parser's message for a usage error.
  std::string error;
};

/// The command tree and its parse.
class Parser {
 public:
  Parser(std::string name, std::string description);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  Node& Root() { return *root_; }

  /// Remembers the command words of `args` (the arguments that are neither
  /// a flag of the root nor its value), so that Node::Groups declares only
  /// the groups they name. Call after declaring the root's flags.
  void Plan(const std::vector<std::string>& args);

  /// Whether every subcommand of `node` is declared. The help and the usage
  /// errors of an incomplete node would leave commands out: parse again with
  /// a parser that was not planned.
  bool Complete(const Node& node) const;

  /// Parses the arguments (without the program name): command line, then
  /// environment variables, then defaults; validates; finds the command.
  /// `getenv` looks a variable up (value, whether set).
  Parsed Parse(const std::vector<std::string>& args,
               const std::function<std::optional<std::string>(const std::string&)>& getenv);

  /// The compact help of a command: usage, description, flags and the tree of
  /// subcommands.
  std::string Help(const Node& node) const;

 private:
  friend class Node;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Node> root_;
};

/// Expands a leading "~/" to the home directory and makes other relative
/// paths absolute against the working directory; "" and "-" stay. Without a
/// usable home directory (HOME unset, empty or relative) a path starting
/// with "~" is returned unchanged: see NeedsHome.
std::string ExpandPath(const std::string& p);

/// Whether an expanded path still starts with "~" because no home directory
/// was known when it was expanded.
bool NeedsHome(const std::string& expanded);

/// Splits at `sep` unless a backslash stands just before it (the backslash is
/// then dropped; one before any other character stays).
std::vector<std::string> SplitEscaped(const std::string& s, char sep);

}  // namespace cli
