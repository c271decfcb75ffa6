/*
 * Gathers the Kafka command groups under `qv kafka`. The table names each group, gives its help
 * text and points to the Mount function that declares its commands. Mount hands the whole table to
 * the node.
 */
#include "cmd/kafka/kafka.hpp"

#include "cmd/broker/broker.hpp"
#include "cmd/cluster/cluster.hpp"
#include "cmd/connect/connect.hpp"
#include "cmd/group/group.hpp"
#include "cmd/producer/producer.hpp"
#include "cmd/quota/quota.hpp"
#include "cmd/schema/schema.hpp"
#include "cmd/topic/topic.hpp"

namespace kafkacmd {

namespace {
// Each row pairs a group name with the Mount of its own namespace, so adding a group takes a row
// here and an include above.
const cli::Group kGroups[] = {
    {"cluster", "Kafka cluster operations", false, clustercmd::Mount},
    {"broker", "Kafka broker operations", false, brokercmd::Mount},
    {"topic", "Kafka topic operations", false, topiccmd::Mount},
    {"group", "Consumer group operations", false, groupcmd::Mount},
    {"connect", "Kafka Connect operations", false, connectcmd::Mount},
    {"quota", "Kafka quota operations", false, quotacmd::Mount},
    {"schema", "Schema registry operations", false, schemacmd::Mount},
    {"producer", "Producer and transaction operations", false, producercmd::Mount},
};
}  // namespace

void Mount(cli::Node& node) { node.Groups(kGroups); }

}  // namespace kafkacmd
