#pragma once
// The Platform view: the inventory of the clusters the deployment manages
// (its platform/kafka-clusters and platform/flink-clusters snapshots), and a
// census of the schema registries, Connect clusters and ksqlDB clusters the
// client knows of (from snapshot advice and the snapshots it holds), each
// with a summary of its snapshot. Read-only: it sends nothing.
//
// Row keys: "k|<id>" (Kafka cluster), "f|<id>" (Flink cluster), and
// "<kind>|<id>" with kind "schema", "connect" or "ksqldb" (census member).
// The store's platformIndex maps them to the map the detail shows.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// One inventory record.
struct platformRecord {
  std::string id;
  std::string tenant;
  std::int64_t observed = 0;  ///< epoch milliseconds
  live::Value rec;            ///< the record's map
};

/// The records of a platform snapshot's data, one per cluster id (the
/// current tenant's record, else one not of "__platform_global", else the
/// first), by id.
std::vector<platformRecord> platformRecordsOf(const live::Value& data, const std::string& tenant);
/// The same for a platform domain of the store.
std::vector<platformRecord> platformRecords(live::wsStore& s, std::string_view domain, const std::string& tenant);

/// (distinct topics, topic-partition elements) of a Kafka record's :topics.
std::pair<std::int64_t, std::int64_t> kafkaInventoryStats(const live::Value& rec);

/// The census set's size of a kind: advice ids and scope ids of the
/// domain's entries together. Takes the store lock.
std::int64_t censusCount(live::wsStore& s, std::string_view kind, std::string_view domain);
/// The Kafka clusters the client knows: the current one and the advised ones.
std::int64_t kafkaClusterCount(live::wsStore& s);

/// The status line: the counts, then the current cluster's health when known.
std::string platformStatus(live::wsStore& s);

/// The rows for a pane `width` wide, their records put in `index`. Never fails.
std::vector<shell::TreeItem> platformRows(live::wsStore& s, int width, live::rowIndex& index);
/// platformRows, then publishes the row index (waits for the store lock).
std::vector<shell::TreeItem> platformTree(live::wsStore& s, int width);

/// The record behind a row as label/value lines; "cluster" / "(not found)"
/// for a row the last build did not index.
std::vector<shell::SummaryItem> platformDetail(live::wsStore& s, const shell::Row& row);

struct tabbedDef;
/// The view's declaration on the live-view skeleton (tabbed_view.hpp).
const tabbedDef& platformDef();

/// The Platform view.
shell::Resource platformResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
