#pragma once
// The sort-column tables of the Kafka list views, the row shapes they sort,
// and the sort choices kept in the live store per view and tab.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/list_sort.hpp"
#include "transit/value.hpp"

namespace views {

/// One subject of one schema registry.
struct schemaSubject {
  std::string registry;       ///< the registry's scope id
  std::string registryLabel;  ///< its display label
  bool glue = false;          ///< kept in AWS Glue
  std::string subject;
  std::string typ;  ///< schema type
  std::int64_t version = 0;
  std::string topic;
  std::string compatibility;
  std::string status;
  std::vector<transit::Value> refs;  ///< the reference maps
  transit::Value raw;                ///< the subject's map
};

/// One topic of the Groups view's Topics roll-up.
struct topicRoll {
  std::string topic;
  std::set<std::string> groups;
  std::int64_t parts = 0;  ///< assignment records
  std::int64_t lag = 0;    ///< summed lag
  double rate = 0;         ///< summed read rate
  std::int64_t inact = 0;  ///< largest idle minutes
};

/// The fields of an assignment record that its row shows and sorts by, each
/// pointing into the record's own entries (so valid while the record is), or
/// at nil when the record has none.
struct assignFields {
  const transit::Value* group;
  const transit::Value* member;
  const transit::Value* topic;
  const transit::Value* partition;
  const transit::Value* offset;
  const transit::Value* end;
  const transit::Value* lag;
  const transit::Value* rate;  ///< offset-delta
  const transit::Value* idle;  ///< inactive-mins
  const transit::Value* broker;
};

/// The fields of `m`, found in one pass over its entries: reading a record
/// once rather than once per field is what keeps a reload of 20,000 of them
/// quick. The first entry of a name wins, as with a lookup.
assignFields readAssignFields(const transit::Value& m);

/// One row of the Groups view's Assignments table.
struct assignRow {
  transit::Value m;    ///< the assignment record
  std::string client;  ///< the member's client id, "–" when unknown
  assignFields f = readAssignFields(m);  ///< m's fields
};

/// One row of the Groups view's Members table.
struct memberRow {
  std::string group;
  transit::Value m;  ///< the member record
};

/// A broker's disk roll-up; all zero and not in sync when unknown.
struct brokerRollup {
  std::int64_t leader = 0;   ///< bytes of the partitions it leads
  std::int64_t replica = 0;  ///< bytes of all its replicas
  bool inSync = false;
};

/// One row of the Brokers view's Overview table.
struct brokerRow {
  transit::Value b;  ///< the broker's map
  std::string id;    ///< display text of its :broker
  brokerRollup roll;
};

/// The Topics overview: Topic, Parts, RF, Size, Messages, Write/s (the
/// store's write rate of the topic), Last write (the most recent first,
/// never-written last), Status (under-replicated partitions). The write
/// rates are read once per table, on first use: make a table per sort.
std::vector<sortCol<transit::Value>> topicSortCols(live::wsStore& s);
/// Their names (no store needed).
std::vector<std::string> topicSortNames();

/// A configuration table whose first column is `firstName` ("Topic" or
/// "Broker"): firstName, Config, Value (sensitive values as ""), Default,
/// Editable, Source.
std::vector<sortCol<transit::Value>> configSortCols(std::string_view firstName);

/// The Groups overview: Group, State, Members, Topics, Lag, Read/s, Idle.
std::vector<sortCol<transit::Value>> groupSortCols();

/// The schema subject list; the Registry column only when every registry is
/// listed.
std::vector<sortCol<schemaSubject>> schemaSortCols(bool allRegistries);

/// The Groups view's Topics roll-up; no Groups column while a group is pinned.
std::vector<sortCol<topicRoll>> topicRollSortCols(std::string_view focusedGroup);
/// The Groups view's Assignments; no Group column while a group is pinned.
std::vector<sortCol<assignRow>> assignSortCols(std::string_view focusedGroup);
/// The Groups view's Members; no Group column while a group is pinned.
std::vector<sortCol<memberRow>> memberSortCols(std::string_view focusedGroup);

/// The Brokers overview: broker ids sort numerically.
std::vector<sortCol<brokerRow>> brokerSortCols();

/// The sort callback of a view's SortSpec: stores each choice the shell
/// hands it under (view, its tab), replacing the earlier one. Holds a weak
/// reference: a choice arriving after the store is gone is dropped.
std::function<void(const shell::SortState&)> sortSpec(const std::shared_ptr<live::wsStore>& s, std::string view);

/// The choice stored for (view, tab); the zero state (first column,
/// ascending) when there is none.
shell::SortState sortStateFor(live::wsStore& s, std::string_view view, int tab);

}  // namespace views
