/*
 * Declares the topic commands as REST-backed resource commands under node, all registered with
 * Scope::kCluster. Each resource::Add pairs a command name and its positional arguments with an
 * HTTP method, a path template and an output shape: a table with given columns, the reply as-is,
 * or a fixed success message. Every path has one %s after "clusters/" and then one more for each
 * positional argument, in the same order. create and partition update also send a JSON body, built
 * at run time from a flags struct that the node keeps and the flag parsers fill.
 */
#include "cmd/topic/topic.hpp"

#include <map>

#include "internal/resource/resource.hpp"

namespace topiccmd {

using resource::Output;
using resource::Scope;

namespace {

// These are shared by several commands. kTopic always comes before kPartition, matching the order
// of the %s slots in the paths.
const resource::ArgDef kTopic{"topic", "Topic name"};
const resource::ArgDef kPartition{"partition", "Partition ID"};

// Both counts default to 0, but their flags are marked required below. Configs collects the
// repeatable --set key=value pairs.
struct CreateFlags {
  std::int64_t Partitions = 0;
  std::int64_t ReplicationFactor = 0;
  std::map<std::string, std::string> Configs;
};

struct PartitionFlags {
  std::int64_t PartitionCount = 0;
};

// std::map iterates keys in sorted order. An empty map gives an empty object, so "configs" is
// always present in the create body.
jsonv::Value stringMap(const std::map<std::string, std::string>& m) {
  auto obj = jsonv::Value::Object();
  for (const auto& [k, v] : m) obj.Set(k, v);
  return obj;
}

}  // namespace

void Mount(cli::Node& node) {
  resource::Add(node, Scope::kCluster,
                {.name = "list",
                 .help = "List all topics in a cluster",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/topics",
                 .out = Output::Table({.EnvelopeKey = "topics", .Columns = {"topic_name", "is_internal"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "get",
                 .help = "Get topic information",
                 .args = {kTopic},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/topics/%s",
                 .out = Output::Table({.Columns = {"topic_name", "topic_id", "is_in_sync", "replication_factor",
                                                   "partition_count", "first_observed", "inactive_minutes",
                                                   "bytes_total", "start_delta"},
                                       .SingleRow = true})});

  // The struct is kept by the node, so it outlives Mount. The body lambda captures it by reference
  // and reads the parsed flags when the command runs.
  auto& create = node.Keep<CreateFlags>();
  auto& createNode = resource::Add(
      node, Scope::kCluster,
      {.name = "create",
       .help = "Create a new topic",
       .args = {kTopic},
       .method = "POST",
       .path = "/kafka/v1/clusters/%s/topics",
       .out = Output::AsIs(),
       .body = [&create](std::span<const std::string> rest) -> rt::Result<std::optional<jsonv::Value>> {
         // rest[0] is the topic argument. The counts are cast to long long to build the JSON
         // numbers.
         return jsonv::Value::Object({{"topic_name", rest[0]},
                                      {"partition_count", static_cast<long long>(create.Partitions)},
                                      {"replication_factor", static_cast<long long>(create.ReplicationFactor)},
                                      {"configs", stringMap(create.Configs)}});
       }});
  // The flags are attached to the node that Add returns, after the command is declared.
  createNode.Int("--partitions", &create.Partitions, {.help = "Number of partitions", .required = true});
  createNode.Int("--replication-factor", &create.ReplicationFactor, {.help = "Replication factor", .required = true});
  createNode.Map("--set", &create.Configs, {.help = "Topic config as key=value (repeatable)"});

  resource::Add(node, Scope::kCluster,
                {.name = "delete",
                 .help = "Delete a topic",
                 .args = {kTopic},
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/topics/%s",
                 .out = Output::Success("Topic deleted.")});

  auto& cfg = node.Command("config", "Topic configuration");
  // The config subcommands use the topic argument and the topic configs path.
  resource::AddConfigCommands(cfg, "topic", kTopic, "/kafka/v1/clusters/%s/topics/%s/configs");

  auto& part = node.Command("partition", "Topic partition operations");
  resource::Add(part, Scope::kCluster,
                {.name = "list",
                 .help = "List topic partitions",
                 .args = {kTopic},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/topics/%s/partitions",
                 .out = Output::Table({.EnvelopeKey = "partitions",
                                       .Columns = {"partition_id", "broker_leader_id", "replicas", "in_sync",
                                                   "is_leader_preferred", "start_offset", "end_offset", "bytes",
                                                   "bytes_leader", "start_delta", "end_delta", "first_observed",
                                                   "inactive_minutes"}})});
  // This flags struct belongs to the partition node, not to the topic node.
  auto& pflags = part.Keep<PartitionFlags>();
  auto& updateNode = resource::Add(
      part, Scope::kCluster,
      {.name = "update",
       .help = "Update number of topic partitions",
       .args = {kTopic},
       .method = "PUT",
       .path = "/kafka/v1/clusters/%s/topics/%s/partitions",
       .out = Output::AsIs(),
       .body = [&pflags](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // The body ignores the positional arguments. The topic is used only in the path.
         return jsonv::Value::Object({{"partition_count", static_cast<long long>(pflags.PartitionCount)}});
       }});
  updateNode.Int("--partition-count", &pflags.PartitionCount,
                 {.help = "New total number of partitions", .required = true});
  // "delete" sends a POST to the partition's truncate path, with the topic and the partition id as
  // arguments.
  resource::Add(part, Scope::kCluster,
                {.name = "delete",
                 .help = "Delete topic partition records",
                 .args = {kTopic, kPartition},
                 .method = "POST",
                 .path = "/kafka/v1/clusters/%s/topics/%s/partitions/%s/truncate",
                 .out = Output::Success("Partition deleted.")});

  resource::Add(node, Scope::kCluster,
                {.name = "assignments",
                 .help = "List topic assignments",
                 .args = {kTopic},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/topics/%s/assignments",
                 .out = Output::Table({.EnvelopeKey = "assignments",
                                       .Columns = {"topic_name", "partition_id", "group_name", "member_id",
                                                   "broker_id", "offset", "end_offset", "lag", "offset_delta",
                                                   "last_read", "first_observed", "inactive_minutes"}})});
  // Takes both the topic and the partition id, and posts to that partition's elect_leader path.
  resource::Add(node, Scope::kCluster,
                {.name = "elect-leader",
                 .help = "Elect topic partition leader",
                 .args = {kTopic, kPartition},
                 .method = "POST",
                 .path = "/kafka/v1/clusters/%s/topics/%s/partitions/%s/elect_leader",
                 .out = Output::Success("Leader election initiated.")});
}

}  // namespace topiccmd
