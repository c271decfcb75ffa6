/*
 * Declares the Connect commands as resource definitions, each pairing a method, a path template
 * and an output shape. Two helpers cover the repeated shapes: addPairsCommand for requests whose
 * body is the map of --set key=value pairs, and addAction for body-less requests that print a
 * fixed message. A Scope::kConnect path begins with one %s slot, followed by one for each declared
 * argument. `connector create` is the exception: its path has only the cluster slot, and the
 * connector name goes into the body.
 */
#include "cmd/connect/connect.hpp"

#include <map>

#include "internal/resource/resource.hpp"

namespace connectcmd {

using resource::Output;
using resource::Scope;

namespace {

// Shared argument definitions; their order in an args list matches the order of the %s slots that
// follow the cluster.
const resource::ArgDef kConnector{"connector", "Connector name"};
const resource::ArgDef kTask{"task-id", "Task ID"};
constexpr const char* kSetHelp = "Connector config as key=value (repeatable)";

using Pairs = std::map<std::string, std::string>;

// Copies every pair as a string member, so a=1 and b=2 become {"a":"1","b":"2"} with no numeric
// conversion.
jsonv::Value stringMap(const Pairs& m) {
  auto obj = jsonv::Value::Object();
  for (const auto& [k, v] : m) obj.Set(k, v);
  return obj;
}

// A command whose body is the --set pairs themselves.
void addPairsCommand(cli::Node& group, resource::Def def) {
  // Each call keeps a separate map on the group, so validate and update do not share pairs even
  // where they sit under related nodes.
  auto& pairs = group.Keep<Pairs>();
  def.body = [&pairs](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
    return stringMap(pairs);
  };
  auto& n = resource::Add(group, Scope::kConnect, std::move(def));
  // --set is bound on the node Add returned, which is the node whose body reads `pairs`.
  n.Map("--set", &pairs, {.help = kSetHelp, .required = true});
}

// A connector action with no body.
void addAction(cli::Node& group, const char* name, const char* help, const char* method, const char* path,
               const char* done, std::vector<resource::ArgDef> args = {kConnector}) {
  // The args default to the connector name alone, and task commands pass the connector and the
  // task ID to fill both slots.
  resource::Add(group, Scope::kConnect,
                {.name = name,
                 .help = help,
                 .args = std::move(args),
                 .method = method,
                 .path = path,
                 .out = Output::Success(done)});
}

}  // namespace

void Mount(cli::Node& node) {
  auto& clusters = node.Command("cluster", "Connect cluster operations");
  resource::Add(clusters, Scope::kNone,
                {.name = "list",
                 .help = "List all Connect clusters",
                 .method = "GET",
                 .path = "/connect/v1/clusters",
                 .out = Output::Table({.EnvelopeKey = "clusters", .Columns = {"id", "label", "type"}})});

  auto& plugin = node.Command("plugin", "Connector plugin operations");
  resource::Add(plugin, Scope::kConnect,
                {.name = "list",
                 .help = "List connector plugins in a Connect cluster",
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connector-plugins",
                 .out = Output::Table({.EnvelopeKey = "connector_plugins", .Columns = {"class", "type", "version"}})});
  addPairsCommand(plugin, {.name = "validate",
                           .help = "Validate a connector plugin configuration",
                           .args = {{"plugin", "Connector plugin class name"}},
                           .method = "PUT",
                           .path = "/connect/v1/apache/%s/connector-plugins/%s/config/validate",
                           .out = Output::AsIs()});

  auto& conn = node.Command("connector", "Connector operations");
  // List and get share the columns: list reads rows under "connectors", while get shows its one
  // object as a single row.
  const output::RenderOptions row{.Columns = {"name", "type", "state", "class", "worker_id"}};
  output::RenderOptions listOpts = row;
  listOpts.EnvelopeKey = "connectors";
  output::RenderOptions getOpts = row;
  getOpts.SingleRow = true;
  resource::Add(conn, Scope::kConnect,
                {.name = "list",
                 .help = "List all connectors in a Connect cluster",
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connectors",
                 .out = Output::Table(listOpts)});
  resource::Add(conn, Scope::kConnect,
                {.name = "get",
                 .help = "Get connector details",
                 .args = {kConnector},
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connectors/%s",
                 .out = Output::Table(getOpts)});

  auto& createPairs = conn.Keep<Pairs>();
  auto& create = resource::Add(
      conn, Scope::kConnect,
      {.name = "create",
       .help = "Create a new connector",
       .args = {kConnector},
       .method = "POST",
       .path = "/connect/v1/apache/%s/connectors",
       .out = Output::AsIs(),
       .body = [&createPairs](std::span<const std::string> rest) -> rt::Result<std::optional<jsonv::Value>> {
         // rest[0] is the connector argument. Because the path has no slot for it, the name
         // reaches the server only through the "name" field, beside the --set map under "config".
         return jsonv::Value::Object({{"config", stringMap(createPairs)}, {"name", rest[0]}});
       }});
  create.Map("--set", &createPairs, {.help = kSetHelp, .required = true});

  addAction(conn, "delete", "Delete a connector", "DELETE", "/connect/v1/apache/%s/connectors/%s",
            "Connector deleted.");

  auto& cfg = conn.Command("config", "Connector configuration");
  // MapToRows renders the object under "config" as rows of its entries instead of as one wide row.
  resource::Add(cfg, Scope::kConnect,
                {.name = "get",
                 .help = "Get connector configuration",
                 .args = {kConnector},
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connectors/%s/config",
                 .out = Output::Table({.EnvelopeKey = "config", .MapToRows = true})});
  // PUT sends the --set pairs as the whole body, so only the keys given here are sent.
  addPairsCommand(cfg, {.name = "update",
                        .help = "Update connector configuration",
                        .args = {kConnector},
                        .method = "PUT",
                        .path = "/connect/v1/apache/%s/connectors/%s/config",
                        .out = Output::AsIs()});

  addAction(conn, "stop", "Stop a connector", "PUT", "/connect/v1/apache/%s/connectors/%s/stop",
            "Connector stopped.");
  addAction(conn, "restart", "Restart a connector", "POST", "/connect/v1/apache/%s/connectors/%s/restart",
            "Connector restarted.");
  addAction(conn, "pause", "Pause a connector", "PUT", "/connect/v1/apache/%s/connectors/%s/pause",
            "Connector paused.");
  addAction(conn, "resume", "Resume a connector", "PUT", "/connect/v1/apache/%s/connectors/%s/resume",
            "Connector resumed.");

  auto& task = node.Command("task", "Connector task operations");
  resource::Add(task, Scope::kConnect,
                {.name = "list",
                 .help = "List tasks for a connector",
                 .args = {kConnector},
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connectors/%s/tasks",
                 .out = Output::Table({.EnvelopeKey = "tasks", .Columns = {"id", "state", "worker_id"}})});
  resource::Add(task, Scope::kConnect,
                {.name = "status",
                 .help = "Get the status of a connector task",
                 .args = {kConnector, kTask},
                 .method = "GET",
                 .path = "/connect/v1/apache/%s/connectors/%s/tasks/%s/status",
                 .out = Output::Table({.Columns = {"id", "state", "worker_id", "trace"}, .SingleRow = true})});
  // Task restart needs both the connector and the task ID to fill the path's two slots after the
  // cluster.
  addAction(task, "restart", "Restart a connector task", "POST",
            "/connect/v1/apache/%s/connectors/%s/tasks/%s/restart", "Task restarted.", {kConnector, kTask});
}

}  // namespace connectcmd
