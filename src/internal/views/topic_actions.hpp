#pragma once
// The row actions of the Topics and Groups views: new topic, add partitions,
// delete topic, edit a topic setting (Topics) and skip one message (Groups).
// Each is a dialog whose submit runs one mutation through the store's
// mutation service; a change that applied at once patches the store's copy
// of the snapshot (copy on write) so the view shows it before the next one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/tui/action_form.hpp"
#include "rt/error.hpp"
#include "transit/value.hpp"

namespace views {

using formPtr = std::shared_ptr<tui::ActionForm>;

/// The topic of a "t|" row; "" for any other row.
std::string selectedTopic(const shell::Row& row);
/// The store's current cluster id.
std::string activeCluster(live::wsStore& s);
/// The most common replication factor of the non-internal topics (the larger
/// on a tie); 3 when there is none.
int usualReplicationFactor(live::wsStore& s);
/// Publishes what the forms opened on the loop read (cluster, usual
/// replication factor, partitions per topic) in the store's topicFactsNow.
/// Background: the Topics view's loads call it.
void publishTopicFacts(live::wsStore& s);
/// A decimal whole number above 0, else "<what> must be a whole number above 0".
rt::Result<std::int64_t> positive(std::string_view text, std::string_view what);

/// The dialogs; null when the row is not of their kind.
formPtr createTopicForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);
formPtr addPartitionsForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);
formPtr deleteTopicForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);
formPtr editTopicConfigForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);
formPtr skipOffsetForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row);

/// The record of a Config row ("tcfg|..."), from the Topics view's index.
std::optional<transit::Value> topicConfigRecord(live::wsStore& s, std::string_view key);

/// Replaces, in the cached topic summary, every record of `topic` by
/// `replace` of it (nil drops it); signals a reload when something changed.
bool editTopicRecord(live::wsStore& s, std::string_view topic,
                     const std::function<transit::Value(const transit::Value&)>& replace);
/// Writes an applied setting into the cached topic configuration: :value,
/// :default? false, :source "DYNAMIC_TOPIC_CONFIG"; signals when changed.
bool applyTopicConfigChange(live::wsStore& s, std::string_view topic, std::string_view config,
                            std::string_view value);

/// The Topics actions: n, +, ctrl+d, e.
std::vector<shell::RowAction> topicActions(const std::shared_ptr<live::wsStore>& s);
/// The Groups actions: +.
std::vector<shell::RowAction> groupActions(const std::shared_ptr<live::wsStore>& s);
/// Gives the views keyed "topics" and "groups" their actions (replacing any).
void withTopicActions(std::vector<shell::Resource>& resources, const std::shared_ptr<live::wsStore>& s);

}  // namespace views
