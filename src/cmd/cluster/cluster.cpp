/*
 * Declares the cluster-level commands as data: each resource::Add call pairs a help text, an HTTP
 * method, a path template and an output shape, and carries no request code of its own.
 * Scope::kNone paths have no %s slot, Scope::kCluster paths begin with one, and the reassignment
 * paths add one slot for each declared argument. Only `reassignment alter` sends a body, which it
 * builds from a list kept on the reassignment node and filled by a repeatable flag.
 */
#include "cmd/cluster/cluster.hpp"

#include "internal/resource/resource.hpp"

namespace clustercmd {

using resource::Output;
using resource::Scope;

void Mount(cli::Node& node) {
  resource::Add(node, Scope::kNone,
                {.name = "list",
                 .help = "List all Kafka clusters",
                 .method = "GET",
                 .path = "/kafka/v1/clusters",
                 .out = Output::Table({.EnvelopeKey = "clusters", .Columns = {"id", "label", "is_confluent"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "kraft-quorum",
                 .help = "Get KRaft quorum information for a cluster",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/kraft/quorum-info",
                 .out = Output::Table({.Columns = {"leader_id", "leader_epoch", "high_watermark", "voters", "observers"},
                                       .SingleRow = true})});

  auto& re = node.Command("reassignment", "Partition reassignment operations");
  resource::Add(re, Scope::kCluster,
                {.name = "list",
                 .help = "List active partition reassignments",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/reassignments",
                 .out = Output::Table({.EnvelopeKey = "reassignments",
                                       .Columns = {"topic_name", "partition_id", "adding_replicas",
                                                   "removing_replicas", "replicas"}})});

  // Holds the parsed --target-replica values. The body lambda captures it by reference and runs
  // only after parsing, so it relies on Keep's storage living as long as the command tree rather
  // than this stack frame.
  struct Alter {
    std::vector<std::int64_t> TargetReplicas;
  };
  auto& alter = re.Keep<Alter>();
  auto& alterNode = resource::Add(
      re, Scope::kCluster,
      {.name = "alter",
       .help = "Alter topic partition reassignments",
       .args = {{"topic", "Topic name"}, {"partition", "Partition ID"}},
       .method = "POST",
       .path = "/kafka/v1/clusters/%s/topics/%s/partitions/%s/reassignments",
       .out = Output::AsIs(),
       .body = [&alter](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // The body is built at run time from whatever the flag collected, so `--target-replica 1
         // --target-replica 3` gives {"target_replicas":[1,3]}; each id is converted to long long
         // before Push.
         auto list = jsonv::Value::Array();
         for (auto id : alter.TargetReplicas) list.Push(static_cast<long long>(id));
         return jsonv::Value::Object({{"target_replicas", std::move(list)}});
       }});
  // The flag is bound after Add because it must go on the node that Add returns, and it is marked
  // required so a body with no replicas is not sent.
  alterNode.IntList("--target-replica", &alter.TargetReplicas,
                    {.help = "Target replica broker ID (repeatable)", .required = true});

  // Uses the same path as alter but with DELETE and no body, and prints a fixed message instead of
  // the reply.
  resource::Add(re, Scope::kCluster,
                {.name = "cancel",
                 .help = "Cancel active topic partition reassignments",
                 .args = {{"topic", "Topic name"}, {"partition", "Partition ID"}},
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/topics/%s/partitions/%s/reassignments",
                 .out = Output::Success("Reassignment cancelled.")});
}

}  // namespace clustercmd
