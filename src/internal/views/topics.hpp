#pragma once
// The Topics view: a live tree view over the store with four tabs. Overview
// lists the current cluster's topics under two charts and a roll-up line;
// Config lists the topic configuration entries, Reassign the active partition
// reassignments, ACLs the ACLs on topics. A pinned topic or group narrows
// the tabs. The rows' records are published in the store's topicIndex, where
// the detail and the row actions find them by row key.
//
// Row keys name their record by identity, so an action reaches the row the
// user saw even when the list re-sorted since: "t|<topic>",
// "tcfg|<topic>|<config>", and "re|<n>" / "tacl|<n>" with n the position in
// the deployment's list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/tabbed_view.hpp"

namespace views {

/// "Overview", "Config", "Reassign", "ACLs"; the tab index is the position.
extern const std::vector<std::string> topicTabs;

/// The row key of a topic configuration entry.
std::string topicConfigKey(std::string_view topic, std::string_view config);

/// The declaration the view runs on (tabbed_view.hpp).
const tabbedDef& topicsDef();

/// The block above the rows: the tab strip (with the pins), on Overview the
/// charts (unless the pane is 1 to 29 lines high), the roll-up and the column
/// header; on the other tabs the pin notes and the tab's header.
std::string topicStatus(live::wsStore& s);
/// The "Producer write/s" and "Consumer read/s" chart panels side by side.
std::string topicCharts(live::wsStore& s, int width);
/// "topics %d · partitions %d · leader disk %s · replica disk %s · messages %s · URPs %d".
std::string topicRollup(live::wsStore& s);

/// "]" and "[": the next or previous tab, clamped to the four; then a reload.
void cycleTopicTab(live::wsStore& s, int step);
int topicTabIndex(live::wsStore& s);
/// The sortable column names of a tab (none for Reassign).
std::vector<std::string> topicSortColumns(live::wsStore& s, int tab);

/// The rows of the current tab for a pane width × height; publishes the
/// row index.
std::vector<shell::TreeItem> topicsTree(live::wsStore& s, int width, int height);
std::vector<shell::TreeItem> topicListItems(live::wsStore& s, int width, live::rowIndex& index);
std::vector<shell::TreeItem> topicConfigItems(live::wsStore& s, int width, live::rowIndex& index);
std::vector<shell::TreeItem> topicReassignItems(live::wsStore& s, live::rowIndex& index);
std::vector<shell::TreeItem> topicACLItems(live::wsStore& s, int width, live::rowIndex& index);

/// The Overview columns: TOPIC (width - 74, at least 16), PARTS 7, RF 4,
/// SIZE 10, MESSAGES 12, WRITE/s 10, LAST WRITE 11, STATUS 8.
struct topicColumns {
  std::vector<std::string> titles;
  std::vector<int> widths;
};
topicColumns topicListCols(int width);
std::string topicListHeaderLine(int width, const shell::SortState& state);

/// Enter on a topic ACL row does nothing (true); other rows open the detail.
bool toggleTopicRow(const shell::Row& row);
/// The record of the row, key by key; sensitive values masked.
std::vector<shell::SummaryItem> topicDetail(live::wsStore& s, const shell::Row& row);

/// The Topics view. Its row actions are added by withTopicActions.
shell::Resource topicResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
