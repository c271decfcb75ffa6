// The lineage graph of a topic: the Kafka Connect source connectors that
// write it, the topic, then the sink connectors, consumer groups and Streams
// applications that read it, drawn left to right; and the panel of each node
// (topic facts with the write-rate chart, schema subjects and non-default
// settings; a group's partitions; a connector's tasks and topics).
//
// A build copies what it reads from the store once, under one short try of
// the store lock, and the panels read that same copy: nothing here waits on
// the store lock from the UI loop. The shell rebuilds the graph on every
// reload, so the copy is as fresh as the graph.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/tui/graph.hpp"
#include "transit/value.hpp"

namespace views {

/// What one build reads of the store.
struct lineageSnap {
  transit::Value topics;   ///< kafka/topic-summary data
  transit::Value groups;   ///< kafka/group-summary data
  transit::Value connect;  ///< kafka/connect data
  transit::Value streams;  ///< kafka/streams-summary data
  transit::Value configs;  ///< kafka/topic-config data
  bool producers = false;  ///< a kafka/producer-summary snapshot exists
  /// kafka/schema-registry-summary data by registry id.
  std::vector<std::pair<std::string, transit::Value>> registries;
  bool hideInternal = false;
  /// The values of the series "topic.end.delta|" + topic, oldest first.
  std::vector<double> writeSeries;
};

/// One consumer group that reads the topic.
struct lineageGroup {
  std::string name;
  std::int64_t lag = 0;
  double rate = 0;
  int parts = 0;
  bool streams = false;
};

/// The copy a build of `topic` works from; none when the store lock stays
/// busy for a moment.
std::shared_ptr<const lineageSnap> lineageCopy(live::wsStore& s, const std::string& topic);

/// The Topics view's RowGraph: the lineage graph of a "t|<topic>" row; none
/// for any other row, an unknown topic, or a busy store.
rt::Result<std::shared_ptr<tui::Graph>> topicLineage(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);
/// The graph over a copy (the clock for the list form's ages comes in).
std::shared_ptr<tui::Graph> lineageGraph(const std::shared_ptr<live::wsStore>& s, const std::string& topic,
                                         std::shared_ptr<const lineageSnap> snap);

/// Sets the store's watched topic and asks for its metrics at once. It sends
/// over the channel: the graph runs it as its OnOpen, a background command.
void watchTopicSeries(const std::shared_ptr<live::wsStore>& s, const std::string& topic);

/// "%d URP" for a positive :n-urp, else "URP".
std::string topicURPLabel(const transit::Value& record);
/// (status, text) of a connector from its state and failed tasks.
std::pair<std::string, std::string> connectorHealth(const transit::Value& connector);
/// The texts of a connector's :topics.
std::set<std::string> connectorTopics(const transit::Value& connector);
/// The groups that read `topic` (leaving out `skip`), largest lag first.
std::vector<lineageGroup> groupsReading(const lineageSnap& d, const std::string& topic, const std::set<std::string>& skip);
/// The lines of a panel, cut into columns at blank lines (at most two).
std::vector<std::vector<std::string>> splitAtBlank(const std::vector<std::string>& lines);

/// The panels: the list form (Detail) and the columns form (DetailColumns).
std::vector<std::string> lineagePanel(live::wsStore& s, const lineageSnap& d, const std::string& topic,
                                      const std::string& id, std::chrono::system_clock::time_point now);
std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> lineageColumns(
    live::wsStore& s, const lineageSnap& d, const std::string& topic, const std::string& id,
    std::chrono::system_clock::time_point now);

/// The cached age text of a topic's last write: made once per last-write time.
std::string lastWriteAge(live::wsStore& s, const std::string& topic, std::int64_t at,
                         std::chrono::system_clock::time_point now);

}  // namespace views
