/*
 * Declares the broker commands under a cluster scope as REST resources: list, get, config,
 * assignments, topics and unregister. Only get handles its own reply. withInSyncSum parses the
 * broker JSON, adds up the in-sync partition counts of its directories, and stores the total in
 * the top-level counts object, which supplies the in_sync_partition_count column. A reply that
 * does not have the expected shape is rendered unchanged.
 */
#include "cmd/broker/broker.hpp"

#include "internal/resource/resource.hpp"
#include "internal/cli/env.hpp"
#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"

namespace brokercmd {

using resource::Output;
using resource::Scope;

// Any shape mismatch returns nullopt rather than a partial result, so the caller can fall back to
// the raw reply.
std::optional<std::string> withInSyncSum(std::string_view reply) {
  // Text after the JSON document fails the parse, and a top-level value that is not an object also
  // gives nullopt.
  auto parsed = jsonv::Parse(reply, {.allow_trailing = false});
  if (!parsed || !parsed->IsObject()) return std::nullopt;
  jsonv::Value doc = std::move(*parsed);

  // The reply must read as {dirs: [{counts: {in_sync_partition_count: int}}]};
  // null stands for an absent value at every level.
  std::int64_t sum = 0;
  // A missing or null dirs leaves the sum at 0, and that sum is still written; for example, {}
  // becomes {"counts":{"in_sync_partition_count":0}}.
  if (const auto* dirs = doc.Find("dirs"); dirs && !dirs->IsNull()) {
    if (!dirs->IsArray()) return std::nullopt;
    for (const auto& dir : dirs->Items()) {
      if (dir.IsNull()) continue;
      if (!dir.IsObject()) return std::nullopt;
      const auto* counts = dir.Find("counts");
      if (!counts || counts->IsNull()) continue;
      if (!counts->IsObject()) return std::nullopt;
      const auto* n = counts->Find("in_sync_partition_count");
      if (!n || n->IsNull()) continue;
      // A count that AsInt64 cannot return as a 64-bit integer rejects the whole reply.
      auto v = n->AsInt64();
      if (!v) return std::nullopt;
      // The total is checked for overflow rather than allowed to wrap; for example, directories
      // with counts 3 and 4 give 7.
      if (__builtin_add_overflow(sum, *v, &sum)) return std::nullopt;
    }
  }

  auto* counts = doc.Find("counts");
  // An existing counts object keeps its other fields and has the total set over any value already
  // there; a missing or non-object counts is replaced by a new object.
  if (counts && counts->IsObject()) {
    counts->Set("in_sync_partition_count", static_cast<long long>(sum));
  } else {
    doc.Set("counts", jsonv::Value::Object({{"in_sync_partition_count", static_cast<long long>(sum)}}));
  }
  // Written compactly with sorted keys, so the key order differs from the server's reply.
  return jsonv::ToJSON(doc, {.indent = 0, .sort_keys = true, .escape_html = false, .normalize_numbers = false});
}

namespace {

// The one positional argument shared by every per-broker command.
const std::vector<resource::ArgDef> kBroker = {{"broker-id", "Broker ID"}};

}  // namespace

void Mount(cli::Node& node) {
  resource::Add(node, Scope::kCluster,
                {.name = "list",
                 .help = "List all brokers in a cluster",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/brokers",
                 .out = Output::Table({.EnvelopeKey = "brokers", .Columns = {"broker_id", "host", "port"}})});

  // Captured by value in the emit callback below; the columns include members of counts, which are
  // read through FlattenFields.
  output::RenderOptions getOpts{
      .Columns = {"broker_id", "host", "port", "rack", "is_in_sync", "topic_count", "partition_count", "leader_count",
                  "in_sync_partition_count"},
      .SingleRow = true,
      .FlattenFields = {"counts"}};
  resource::Add(node, Scope::kCluster,
                {.name = "get",
                 .help = "Get broker information",
                 .args = kBroker,
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/brokers/%s",
                 .out = Output::Table(getOpts),
                 .emit = [getOpts](const cli::Env& env, const std::string& path,
                                   const std::optional<std::string>&) -> rt::Status {
                   // Fetches the path directly so the reply can be rewritten before it is
                   // rendered; a fetch error fails the command.
                   auto reply = env.Fetch("GET", path);
                   if (!reply) return rt::Fail(reply.error());
                   auto rewritten = withInSyncSum(*reply);
                   // Falls back to the server's own reply when it did not have the expected shape.
                   return env.Render(rewritten ? *rewritten : *reply, &getOpts);
                 }});

  auto& cfg = node.Command("config", "Broker configuration");
  // The config subcommands use the same broker-id argument.
  resource::AddConfigCommands(cfg, "broker", kBroker[0], "/kafka/v1/clusters/%s/brokers/%s/configs");

  resource::Add(node, Scope::kCluster,
                {.name = "assignments",
                 .help = "Get broker partition assignments",
                 .args = kBroker,
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/brokers/%s/assignments",
                 .out = Output::Table({.EnvelopeKey = "assignments",
                                       .Columns = {"broker_id", "topic_name", "partition_id", "group_name",
                                                   "member_id", "offset", "end_offset", "lag", "offset_delta",
                                                   "last_read", "first_observed", "inactive_minutes"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "topics",
                 .help = "Get topics hosted on a broker",
                 .args = kBroker,
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/brokers/%s/topics",
                 .out = Output::Table({.EnvelopeKey = "topics",
                                       .Columns = {"topic_name", "is_in_sync", "partition_count", "leader_count",
                                                   "bytes", "bytes_leader", "last_write", "first_observed",
                                                   "inactive_minutes"},
                                       .FlattenFields = {"counts"}})});
  // A DELETE whose only output is the success message.
  resource::Add(node, Scope::kCluster,
                {.name = "unregister",
                 .help = "Unregister a broker",
                 .args = kBroker,
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/brokers/%s",
                 .out = Output::Success("Broker unregistered.")});
}

}  // namespace brokercmd
