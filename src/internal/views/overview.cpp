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

std::int64_t presenceCount(live::wsStore& s, std::string_view domain) {
  std::lock_guard lk(s.mu);
  std::int64_t n = 0;
  for (const auto* e : s.domainEntriesLocked(domain)) n += !e->data.IsNil();
  return n;
}

std::int64_t sumTopicField(live::wsStore& s, std::string_view field) {
  Value data = s.domain("kafka/topic-summary");
  std::int64_t sum = 0;
  for (const auto& t : asList(live::at(data, {"summary", "topic"}))) {
    if (t.IsMap()) sum += i64(kw(t, field));
  }
  return sum;
}

std::pair<std::int64_t, std::int64_t> brokerDisk(live::wsStore& s) {
  Value data = s.domain("kafka/topic-summary");
  const Value& brokers = live::at(data, {"summary", "broker"});
  std::int64_t leader = 0;
  std::int64_t replica = 0;
  if (brokers.IsMap()) {
    for (const auto& e : brokers.Entries()) {
      if (!e.value.IsMap()) continue;
      leader += i64(kw(e.value, "bytes-leader"));
      replica += i64(kw(e.value, "bytes"));
    }
  }
  return {leader, replica};
}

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
  for (const char* d : {"kafka/cluster", "kafka/topic-summary", "kafka/group-summary"}) {
    const auto* e = s.domainEntry(d);
    if (e == nullptr || e->data.IsNil()) return false;
  }
  return true;
}

}  // namespace

bool overviewReady(live::wsStore& s) {
  // One try of the lock for all three: the answer is the same as three asks.
  if (!s.mu.try_lock()) return false;
  std::lock_guard lk(s.mu, std::adopt_lock);
  return readyLocked(s);
}

shell::Resource overviewResource(const std::shared_ptr<live::wsStore>& s) {
  auto last = std::make_shared<std::atomic<bool>>(false);
  return {
      .Name = "Overview",
      .Key = "overview",
      .Body = [s](int width) { return overviewBody(*s, width); },
      .Live = true,
      // Every frame on the loop: one try; a busy store answers as the last
      // frame did (it never turns a shown page back into the loading screen).
      .Ready =
          [s, last] {
            if (s->mu.try_lock()) {
              std::lock_guard lk(s->mu, std::adopt_lock);
              last->store(readyLocked(*s));
            }
            return last->load();
          },
  };
}

rt::Result<std::string> overviewBody(live::wsStore& s, int width) {
  const std::int64_t brokers = listLenAt(s.domain("kafka/cluster"), {"brokers"});
  const auto [leader, replica] = brokerDisk(s);
  const std::int64_t topics = listLenAt(s.domain("kafka/topic-summary"), {"summary", "topic"});
  const std::int64_t messages = sumTopicField(s, "messages");
  const std::int64_t partitions = sumTopicField(s, "partitions");
  const groupStates groups = groupStateCounts(s);
  const auto [sinks, sources] = connectTypeCounts(s);
  const std::int64_t registries = presenceCount(s, "kafka/schema-registry-summary");
  std::int64_t schemas = 0;
  for (const auto& r : s.domains("kafka/schema-registry-summary")) schemas += listLenAt(r, {"subjects"});
  const std::int64_t connectClusters = presenceCount(s, "kafka/connect");

  const int c = std::max((width - 5) / 6, 16);
  auto n = [](std::int64_t v) { return fmt::format("{}", v); };
  std::vector<std::string> cards = {
      renderCard("Signals", signalsCardRows(s), c),
      renderCard("Brokers",
                 {{"Count", n(brokers)}, {"Leader disk", humanBytes(leader)}, {"Replica disk", humanBytes(replica)}},
                 c),
      renderCard("Topics", {{"Count", n(topics)}, {"Messages", n(messages)}, {"Partitions", n(partitions)}}, c),
      renderCard("Groups",
                 {{"Stable", n(groups.stable)}, {"Rebalancing", n(groups.rebalancing)}, {"Other", n(groups.other)}},
                 c),
      renderCard("Schema Registry", {{"Registries", n(registries)}, {"Schemas", n(schemas)}, {"", ""}}, c),
      renderCard("Kafka Connect", {{"Clusters", n(connectClusters)}, {"Sinks", n(sinks)}, {"Sources", n(sources)}}, c),
  };
  return style::JoinVertical(style::Position::Left,
                             {cardRow(cards), "", chartPanels(s, width), "", signalsPanel(s, width)});
}

}  // namespace views
