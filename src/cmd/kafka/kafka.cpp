#include "cmd/kafka/kafka.hpp"

#include "cmd/broker/broker.hpp"
#include "cmd/cluster/cluster.hpp"
#include "cmd/connect/connect.hpp"
#include "cmd/group/group.hpp"
#include "cmd/producer/producer.hpp"
#include "cmd/quota/quota.hpp"
#include "cmd/schema/schema.hpp"
#include "cmd/topic/topic.hpp"

namespace kafka {

void Mount(kongctx::Node& node) {
  cluster::Mount(node.Command("cluster", "Kafka cluster operations"));
  broker::Mount(node.Command("broker", "Kafka broker operations"));
  topic::Mount(node.Command("topic", "Kafka topic operations"));
  group::Mount(node.Command("group", "Consumer group operations"));
  connectcmd::Mount(node.Command("connect", "Kafka Connect operations"));
  quota::Mount(node.Command("quota", "Kafka quota operations"));
  schema::Mount(node.Command("schema", "Schema registry operations"));
  producer::Mount(node.Command("producer", "Producer and transaction operations"));
}

}  // namespace kafka
