/*
 * Turns declarative Defs into CLI commands. Add registers a command's positional arguments and its
 * scope flag, keeps their values in a State owned by the node, and installs a run handler. The
 * handler resolves the scope id, fills the path's "%s" holes through BuildPath, builds and encodes
 * an optional body from the leftover arguments, then passes path and body to the Def's own emit or
 * to Emit. AddConfigCommands uses Add twice for the common get and update configuration pair.
 */
#include "internal/resource/resource.hpp"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "httpc/httpc.hpp"
#include "internal/cli/env.hpp"
#include "rt/strconv.hpp"

namespace resource {

std::string EscapeSegment(std::string_view value) { return httpc::PathEscape(value); }

rt::Result<std::string> BuildPath(std::string_view format, std::span<const Segment> values) {
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;
  // Each "%s" takes the next value in order; a "%" not followed by "s" is copied unchanged.
  // Example: "/clusters/%s/topics/%s" with values "c1" and "a/b" gives
  // "/clusters/c1/topics/a%2Fb".
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next >= values.size()) return rt::Fail(rt::Errorf("path {}: too few values", rt::Quote(format)));
      const Segment& s = values[next++];
      // The check runs on the raw value, because "." and ".." are left unchanged by escaping and
      // would still reach the URL as they are.
      if (s.value.empty() || s.value == "." || s.value == "..") {
        return rt::Fail(rt::Errorf("invalid {} {}: a path segment cannot be empty, \".\" or \"..\"", s.name,
                                   rt::Quote(s.value)));
      }
      out += EscapeSegment(s.value);
      // Skips the "s" of the hole just filled.
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

rt::Result<std::optional<std::string>> EncodeBody(const std::optional<jsonv::Value>& body) {
  if (!body) return std::optional<std::string>{};
  auto enc = output::EncodeBody(*body);
  if (!enc) return rt::Fail(enc.error());
  return std::optional<std::string>{std::move(*enc)};
}

rt::Status Emit(const cli::Env& env, std::string_view method, const std::string& path,
                const std::optional<std::string>& body, const Output& out) {
  // kTable renders the reply with the Def's options, kAsIs renders it with none, and kSuccess goes
  // through Mutate, which prints the confirmation line.
  switch (out.kind) {
    case Output::Kind::kTable:
      return env.RunWithBody(method, path, body, &out.table);
    case Output::Kind::kAsIs:
      return env.RunWithBody(method, path, body, nullptr);
    case Output::Kind::kSuccess:
      return env.Mutate(method, path, body, out.success);
  }
  return {};
}

void ClusterFlag(cli::Node& node, std::string* v) {
  node.Text("--cluster,--cluster-id", v, {.help = "Kafka cluster ID"});
}

rt::Status CheckFinite(std::string_view flag, double v) {
  if (std::isfinite(v)) return {};
  return rt::Fail(rt::Errorf("{} must be a finite number", flag));
}

namespace {

// Counts holes the same way BuildPath finds them, stepping past each "s", so "%s%s" counts 2 and
// "%%s" counts 1.
std::size_t holes(std::string_view format) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] == '%' && format[i + 1] == 's') ++n, ++i;
  }
  return n;
}

struct State {
  Scope scope = Scope::kNone;
  std::string scopeValue;
  std::vector<std::string> args;
  Def def;
};

}  // namespace

cli::Node& Add(cli::Node& group, Scope scope, Def def) {
  auto& node = group.Command(def.name, def.help);
  // The State lives on the node, so the argument and flag bindings below and the run handler can
  // point into it after Add returns.
  auto& st = node.Keep<State>();
  st.scope = scope;
  // Sized before any binding, so the addresses of st.args[i] handed to node.Arg are not moved by
  // later growth.
  st.args.resize(def.args.size());
  for (std::size_t i = 0; i < def.args.size(); ++i) node.Arg(def.args[i].name, &st.args[i], {.help = def.args[i].help});
  if (scope == Scope::kCluster) ClusterFlag(node, &st.scopeValue);
  if (scope == Scope::kConnect) {
    node.Text("--connect,--connect-id", &st.scopeValue, {.help = "Connect cluster ID", .required = true});
  }
  // Moved in only after its argument list was used for registration above.
  st.def = std::move(def);

  node.Run([&st](const cli::Bound& b) -> rt::Status {
    const Def& d = st.def;
    std::vector<Segment> segs;
    std::string scopeID;
    if (st.scope == Scope::kCluster) {
      // A cluster flag value is resolved through the environment; a connect id goes into the path
      // as typed.
      auto id = b.Env.ResolveClusterID(st.scopeValue);
      if (!id) return rt::Fail(id.error());
      scopeID = *id;
      segs.push_back({"--cluster", scopeID});
    } else if (st.scope == Scope::kConnect) {
      segs.push_back({"--connect", st.scopeValue});
    }
    // Holes not taken by the scope id are filled by the first arguments. Example: path
    // "/clusters/%s/brokers/%s/configs" with cluster scope and arguments broker, config-name and
    // value gives 2 holes minus 1 scope segment, so the broker fills the path and config-name and
    // value are passed to the body.
    std::size_t inPath = holes(d.path) - segs.size();
    for (std::size_t i = 0; i < inPath && i < st.args.size(); ++i) segs.push_back({d.args[i].name, st.args[i]});
    auto path = BuildPath(d.path, segs);
    if (!path) return rt::Fail(path.error());

    std::optional<std::string> body;
    if (d.body) {
      std::span<const std::string> rest(st.args);
      // The min keeps the subspan in range when there are fewer arguments than holes.
      rest = rest.subspan(std::min(inPath, rest.size()));
      auto v = d.body(rest);
      if (!v) return rt::Fail(v.error());
      auto enc = EncodeBody(*v);
      if (!enc) return rt::Fail(enc.error());
      body = std::move(*enc);
    }
    // A custom emit still gets the checked path and the encoded body.
    if (d.emit) return d.emit(b.Env, *path, body);
    return Emit(b.Env, d.method, *path, body, d.out);
  });
  return node;
}

void AddConfigCommands(cli::Node& group, std::string_view noun, const ArgDef& arg, const std::string& path) {
  Add(group, Scope::kCluster,
      {.name = "get",
       .help = fmt::format("Get {} configuration", noun),
       .args = {arg},
       .method = "GET",
       .path = path,
       .out = Output::Table({.EnvelopeKey = "configs",
                             .MapToRows = true,
                             .Columns = {"name", "value", "source", "is_default", "is_read_only", "is_sensitive"},
                             .Mask = output::Mask{.Column = "value", .When = "is_sensitive"}})});
  Add(group, Scope::kCluster,
      {.name = "update",
       .help = fmt::format("Update {} configuration", noun),
       .args = {arg, {"config-name", "Configuration key name"}, {"value", "Configuration value"}},
       .method = "PUT",
       .path = path,
       .out = Output::AsIs(),
       .body = [](std::span<const std::string> rest) -> rt::Result<std::optional<jsonv::Value>> {
         // The single `arg` fills the path's second hole, so rest holds exactly the config-name
         // and the value, in that order.
         return jsonv::Value::Object({{"config", rest[0]}, {"value", rest[1]}});
       }});
}

}  // namespace resource
