/*
 * Builds the Overview page text from the live store, together with the counters behind its cards.
 * Each counter reads one or more store domains (topic, group, connect and schema-registry
 * summaries) and folds their list or map entries into 64-bit totals, skipping entries of the wrong
 * shape. overviewBody calls the counters, turns the totals into six cards of three label/value
 * items each, lays the cards out in rows sized to the page width, and stacks them above the chart
 * and signals panels. Readiness is checked separately: overviewReady and the resource's Ready both
 * run readyLocked under the store lock, and neither waits for it.
 */
#include "internal/views/overview.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "internal/views/charts.hpp"
#include "internal/views/signals_card.hpp"
#include "internal/views/styles.hpp"
#include "style/layout.hpp"

namespace views {

using live::asList;
using live::i64;
using live::kw;
using live::listLenAt;
using live::strOf;
using live::Value;

// Holds the store lock for the whole walk, because domainEntriesLocked hands out entry pointers
// that are only read under it. Each entry adds 1 when its data is not nil (the bool converts to 0
// or 1), over every scope. For example, two schema-registry entries that both have data give 2.
std::int64_t presenceCount(live::wsStore& s, std::string_view domain) {
  std::lock_guard lk(s.mu);
  std::int64_t n = 0;
  for (const auto* e : s.domainEntriesLocked(domain)) n += !e->data.IsNil();
  return n;
}

// Non-map topic entries are skipped, and addCount does each addition. i64 takes the whole part of
// a fraction, so messages of 10.9 and 5 sum to 15.
std::int64_t sumTopicField(live::wsStore& s, std::string_view field) {
  Value data = s.domain("kafka/topic-summary");
  std::int64_t sum = 0;
  for (const auto& t : asList(live::at(data, {"summary", "topic"}))) {
    if (t.IsMap()) sum = addCount(sum, i64(kw(t, field)));
  }
  return sum;
}

// Reads the per-broker values of the "broker" map. If that is not a map, the result is {0, 0}, and
// broker values that are not maps (such as "3": "x") are skipped. For example, leaders 100 and
// 50.7 give 150, and replicas 300 and 150 give 450.
std::pair<std::int64_t, std::int64_t> brokerDisk(live::wsStore& s) {
  Value data = s.domain("kafka/topic-summary");
  const Value& brokers = live::at(data, {"summary", "broker"});
  std::int64_t leader = 0;
  std::int64_t replica = 0;
  if (brokers.IsMap()) {
    for (const auto& e : brokers.Entries()) {
      if (!e.value.IsMap()) continue;
      leader = addCount(leader, i64(kw(e.value, "bytes-leader")));
      replica = addCount(replica, i64(kw(e.value, "bytes")));
    }
  }
  return {leader, replica};
}

// Every list element lands in exactly one bucket. Elements with no state, or that are not maps,
// fall through to other, since their strOf matches neither test. A keyword :Stable reads as
// "Stable" and counts as stable.
groupStates groupStateCounts(live::wsStore& s) {
  Value data = s.domain("kafka/group-summary");
  groupStates n;
  for (const auto& g : asList(live::at(data, {"summary", "group"}))) {
    const std::string state = strOf(kw(g, "state"));
    if (state == "Stable") {
      ++n.stable;
    } else if (state == "PreparingRebalance" || state == "CompletingRebalance") {
      ++n.rebalancing;
    } else {
      ++n.other;
    }
  }
  return n;
}

// Walks every kafka/connect entry (all Connect clusters), unlike connectorByName, which reads only
// the one from s.domain. The type must equal "sink" or "source" exactly: a keyword :sink counts,
// but "Sink" counts as neither.
std::pair<std::int64_t, std::int64_t> connectTypeCounts(live::wsStore& s) {
  std::int64_t sinks = 0;
  std::int64_t sources = 0;
  for (const auto& data : s.domains("kafka/connect")) {
    for (const auto& c : asList(kw(data, "connectors"))) {
      const std::string type = strOf(kw(c, "type"));
      sinks += type == "sink";
      sources += type == "source";
    }
  }
  return {sinks, sources};
}

// Returns the first match in list order; the default-built Value is the nil answer.
Value connectorByName(live::wsStore& s, std::string_view name) {
  Value data = s.domain("kafka/connect");
  for (const auto& c : asList(kw(data, "connectors"))) {
    if (c.IsMap() && strOf(kw(c, "name")) == name) return c;
  }
  return {};
}

namespace {

// Caller holds the store lock.
bool readyLocked(live::wsStore& s) {
  // All three domains need an entry whose data is not nil, and the first one that fails answers
  // false. An empty map counts as data.
  for (const char* d : {"kafka/cluster", "kafka/topic-summary", "kafka/group-summary"}) {
    const auto* e = s.domainEntry(d);
    if (e == nullptr || e->data.IsNil()) return false;
  }
  return true;
}

// The narrowest card, in columns; the multi-row layout sizes its rows against it.
constexpr int kLeastCard = 16;

// The cards in rows of `width` columns. All in one row, each (width - 5) / 6
// but at least 16 columns wide, where that row fits; otherwise in as few rows
// as cards of 16 allow, the same number in each, widened to fill the width.
std::string overviewCardRows(const std::vector<std::pair<std::string_view, std::vector<cardItem>>>& cards,
                             int width) {
  const int count = static_cast<int>(cards.size());
  int perRow = count;
  // The width shared by count cards with one blank column between each. Width 131 gives (131 - 5)
  // / 6 = 21; width 100 gives 15, which is raised to 16.
  int cardWidth = std::max((width - (count - 1)) / count, kLeastCard);
  // The row is the cards plus count - 1 gaps; at width 100 that is 6 * 16 + 5 = 101, which
  // overflows.
  if (count * cardWidth + count - 1 > width) {
    // Each card plus its gap takes 17 columns, and the + 1 credits the missing gap after the last
    // card. Width 100 gives 101 / 17 = 5 per row, and never less than 1.
    const int fitting = std::max(1, (width + 1) / (kLeastCard + 1));
    const int rows = (count + fitting - 1) / fitting;
    // Spreads the cards evenly over the rows. Six cards need 2 rows, so 3 go in each, and each
    // card is widened to (100 - 2) / 3 = 32.
    perRow = (count + rows - 1) / rows;
    cardWidth = (width - (perRow - 1)) / perRow;
  }
  std::vector<std::string> rows;
  // When count is not a multiple of perRow, the last row takes whatever remains.
  for (int first = 0; first < count; first += perRow) {
    std::vector<std::string> row;
    for (int i = first; i < std::min(first + perRow, count); ++i) {
      const auto& [title, items] = cards[static_cast<std::size_t>(i)];
      row.push_back(renderCard(title, items, cardWidth));
    }
    rows.push_back(cardRow(row));
  }
  return style::JoinVertical(style::Position::Left, rows);
}

}  // namespace

bool overviewReady(live::wsStore& s) {
  // One try of the lock for all three: the answer is the same as three asks.
  if (!s.mu.try_lock()) return false;
  // adopt_lock makes the guard own the lock that try_lock already took, so it is released on
  // return.
  std::lock_guard lk(s.mu, std::adopt_lock);
  return readyLocked(s);
}

shell::Resource overviewResource(const std::shared_ptr<live::wsStore>& s) {
  // One flag per resource: the previous frame's answer, which Ready's tryRead shares across
  // frames.
  auto last = std::make_shared<std::atomic<bool>>(false);
  return {
      .Name = "Overview",
      .Key = "overview",
      .Body = [s](int width) { return overviewBody(*s, width, 0); },
      .Live = true,
      // Every frame on the loop: one try; a busy store answers as the last
      // frame did (it never turns a shown page back into the loading screen).
      .Ready = [s, last] { return s->tryRead(*last, readyLocked); },
  };
}

// All counts are read first. Absent domains yield zeros or empty lists, so the cards still draw.
rt::Result<std::string> overviewBody(live::wsStore& s, int width, int signalsView) {
  const std::int64_t brokers = listLenAt(s.domain("kafka/cluster"), {"brokers"});
  const auto [leader, replica] = brokerDisk(s);
  const std::int64_t topics = listLenAt(s.domain("kafka/topic-summary"), {"summary", "topic"});
  const std::int64_t messages = sumTopicField(s, "messages");
  const std::int64_t partitions = sumTopicField(s, "partitions");
  const groupStates groups = groupStateCounts(s);
  const auto [sinks, sources] = connectTypeCounts(s);
  // Registries counts entries with data, while schemas adds up the subject lists of every entry.
  // For example, registries with 3 and 4 subjects give 2 and 7.
  const std::int64_t registries = presenceCount(s, "kafka/schema-registry-summary");
  std::int64_t schemas = 0;
  for (const auto& r : s.domains("kafka/schema-registry-summary")) schemas += listLenAt(r, {"subjects"});
  const std::int64_t connectClusters = presenceCount(s, "kafka/connect");

  auto n = [](std::int64_t v) { return fmt::format("{}", v); };
  // The Schema Registry card gets an empty third item so that every card has three rows and the
  // same height.
  const std::vector<std::pair<std::string_view, std::vector<cardItem>>> cards = {
      {"Signals", signalsCardRows(s)},
      {"Brokers", {{"Count", n(brokers)}, {"Leader disk", humanBytes(leader)}, {"Replica disk", humanBytes(replica)}}},
      {"Topics", {{"Count", n(topics)}, {"Messages", n(messages)}, {"Partitions", n(partitions)}}},
      {"Groups", {{"Stable", n(groups.stable)}, {"Rebalancing", n(groups.rebalancing)}, {"Other", n(groups.other)}}},
      {"Schema Registry", {{"Registries", n(registries)}, {"Schemas", n(schemas)}, {"", ""}}},
      {"Kafka Connect", {{"Clusters", n(connectClusters)}, {"Sinks", n(sinks)}, {"Sources", n(sources)}}},
  };
  // The empty strings put a blank line between the cards, the charts and the signals panel.
  return style::JoinVertical(style::Position::Left,
                             {overviewCardRows(cards, width), "", chartPanels(s, width), "",
                              signalsPanel(s, width, signalsView)});
}

}  // namespace views
