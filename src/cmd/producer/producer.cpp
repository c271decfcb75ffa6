/*
 * Declares `qv kafka producer`: a get for an idempotent producer, and a transaction subcommand
 * with get, fence and abort. All are cluster-scoped and take no body; they differ only in path,
 * method and how the reply is shown.
 */
#include "cmd/producer/producer.hpp"

#include "internal/resource/resource.hpp"

namespace producercmd {

using resource::Output;
using resource::Scope;

void Mount(cli::Node& node) {
  const resource::ArgDef producerID{"producer-id", "Kafka producer ID"};
  // Shown to users as producer-id like the argument above, but its value fills the transactions/%s
  // segment.
  const resource::ArgDef transactionalID{"producer-id", "Transactional ID of the producer"};

  resource::Add(node, Scope::kCluster,
                {.name = "get",
                 .help = "Get idempotent producer details",
                 .args = {producerID},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/producers/%s",
                 .out = Output::Table({.Columns = {"producer_id", "partitions"}, .SingleRow = true})});

  // A nested command node. The next three Adds hang off it, so they run as `producer transaction
  // get`, `fence` and `abort`.
  auto& tx = node.Command("transaction", "Producer transaction operations");
  resource::Add(tx, Scope::kCluster,
                {.name = "get",
                 .help = "Get transaction details for a producer",
                 .args = {transactionalID},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/transactions/%s",
                 .out = Output::Table({.Columns = {"transactional_id", "producer_id", "state"}, .SingleRow = true})});
  // Fencing is a change although the deployment takes it as a GET.
  resource::Add(tx, Scope::kCluster,
                {.name = "fence",
                 .help = "Fence all active producers for a transactional ID",
                 .args = {transactionalID},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/transactions/%s/fence-producer",
                 .out = Output::Success("Producer fenced.")});
  // The three arguments fill producers/%s, topics/%s and partitions/%s in the order listed.
  resource::Add(tx, Scope::kCluster,
                {.name = "abort",
                 .help = "Abort a producer transaction for a topic partition",
                 .args = {producerID, {"topic", "Kafka topic name"}, {"partition", "Topic partition ID"}},
                 .method = "POST",
                 .path = "/kafka/v1/clusters/%s/producers/%s/topics/%s/partitions/%s/abort-transaction",
                 .out = Output::Success("Transaction aborted.")});
}

}  // namespace producercmd
