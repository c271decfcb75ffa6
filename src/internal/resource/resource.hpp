// The shape every resource command shares: resolve what it is scoped to,
// check and escape the values that become path segments, encode the body,
// then either render the reply or print a one-line confirmation.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/command.hpp"
#include "internal/output/output.hpp"
#include "jsonv/value.hpp"
#include "rt/error.hpp"

namespace cli {
struct Env;
}

namespace resource {

/// What a command works on, and so which flag it takes first.
enum class Scope {
  kNone,     // the deployment as a whole
  kCluster,  // --cluster (alias --cluster-id), resolved against the context's default
  kConnect,  // --connect (alias --connect-id), required, used as given
};

/// A positional argument: its usage name and help.
struct ArgDef {
  std::string name;
  std::string help;
};

/// How the reply is shown.
struct Output {
  enum class Kind { kTable, kAsIs, kSuccess };
  Kind kind = Kind::kAsIs;
  output::RenderOptions table;
  std::string success;

  static Output Table(output::RenderOptions o) { return {.kind = Kind::kTable, .table = std::move(o)}; }
  /// The reply rendered with no settings.
  static Output AsIs() { return {}; }
  /// The change is confirmed by this line (or the staged notice).
  static Output Success(std::string line) { return {.kind = Kind::kSuccess, .success = std::move(line)}; }
};

/// A path value with the name it is reported under.
struct Segment {
  std::string_view name;
  std::string_view value;
};

/// Percent-encodes one path segment: ASCII letters and digits, - _ . ~ and
/// $ & + : = @ stay; every other byte ("/", "?", ";", ",", "%", space, each
/// byte of a non-ASCII character) becomes "%XX" in upper-case hex.
std::string EscapeSegment(std::string_view value);

/// Fills each "%s" of `format`, in order, with an escaped segment. A value
/// that is empty, "." or ".." would name a different resource once the URL is
/// resolved (a DELETE of group ".." would reach the cluster), so it is
/// refused: "invalid <name> \"..\": a path segment cannot be empty, \".\" or \"..\"".
rt::Result<std::string> BuildPath(std::string_view format, std::span<const Segment> values);

/// A request body encoded compactly with sorted keys; nullopt stays nullopt.
rt::Result<std::optional<std::string>> EncodeBody(const std::optional<jsonv::Value>& body);

/// Sends the request and shows the outcome as `out` says.
rt::Status Emit(const cli::Env& env, std::string_view method, const std::string& path,
                const std::optional<std::string>& body, const Output& out);

/// Builds a command's body from its positional values that are not part of
/// the path (in order); nullopt sends no body.
using BodyFunc = std::function<rt::Result<std::optional<jsonv::Value>>(std::span<const std::string> rest)>;

/// A resource command described by its words, arguments, request and output.
struct Def {
  std::string name;
  std::string help;
  std::vector<ArgDef> args;
  std::string method;
  /// "%s" holes: the scope's id first (when scoped), then the arguments in
  /// order; arguments left over go to the body function.
  std::string path;
  Output out;
  BodyFunc body = nullptr;
  /// Replaces Emit for a command that must look at the reply first.
  std::function<rt::Status(const cli::Env&, const std::string& path, const std::optional<std::string>& body)>
      emit = nullptr;
};

/// Declares the command under `group` with its scope flag and arguments, and
/// returns its node so the caller can add flags (their storage must outlive
/// the parse: use Node::Keep).
cli::Node& Add(cli::Node& group, Scope scope, Def def);

/// `get` and `update` of a resource's configuration under `group`: `noun` is
/// the resource in the help texts ("broker"), `arg` its argument and `path`
/// the configs path with the cluster and the argument as "%s".
void AddConfigCommands(cli::Node& group, std::string_view noun, const ArgDef& arg, const std::string& path);

/// Declares the standard --cluster flag on `node`.
void ClusterFlag(cli::Node& node, std::string* v);

/// Refuses a floating-point flag value that has no JSON form.
rt::Status CheckFinite(std::string_view flag, double v);

}  // namespace resource
