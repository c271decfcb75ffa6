#pragma once
// The Brokers view: a live tree view over the store with five tabs. Overview
// lists the current cluster's brokers (status, address, disk use) under the
// two throughput charts and a cluster summary line; Disk draws per-broker
// disk bars; Config lists the broker configuration entries, KRaft the
// metadata quorum, ACLs the cluster's access control list. It reads cached
// snapshots and metric series only and never sends anything.
//
// Row keys: "b|<broker>", "cfg|<broker>|<config>" (a repeat gets "|<n>"),
// "kr|<n>" and "acl|<n>" with n the position in the deployment's list. The
// rows' records are published in the store's brokerIndex, where the detail
// finds them by key.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/tabbed_view.hpp"

namespace views {

/// "Overview", "Disk", "Config", "KRaft", "ACLs"; the tab index is the position.
extern const std::vector<std::string> brokerTabs;

/// The declaration the view runs on (tabbed_view.hpp).
const tabbedDef& brokersDef();

/// "]" and "[": the next or previous tab, clamped to the five; then a reload.
void cycleBrokerTab(live::wsStore& s, int step);
int brokerTabIndex(live::wsStore& s);
/// The sortable column names of a tab (none for Disk and KRaft).
std::vector<std::string> brokerSortColumns(int tab);

/// The block above the rows: the tab strip; on Overview the charts, the
/// summary line and the column header; on Config and ACLs their header.
std::string brokerStatus(live::wsStore& s);

/// The rows of the current tab for a pane width; publishes the row index
/// (the Disk tab's is empty). Never fails.
std::vector<shell::TreeItem> brokersTree(live::wsStore& s, int width, int height);

/// Broker id text → its disk roll-up, from the topic summary's :broker map.
std::map<std::string, brokerRollup> brokerRollups(live::wsStore& s);
/// The broker maps of kafka/cluster, by numeric id (stable).
std::vector<transit::Value> brokerList(live::wsStore& s);
/// The Overview header: BROKER 8, STATUS 9, HOST (width - 74, at least 16),
/// PORT 7, RACK 14, LEADER DISK 13, REPLICA DISK 13.
std::string brokerHeaderLine(int width, const shell::SortState& state);
/// "brokers %d · topics %d · leader disk %s · replica disk %s · messages %s".
std::string brokerSummary(live::wsStore& s);

std::vector<shell::TreeItem> brokerOverviewItems(live::wsStore& s, int width, live::rowIndex& index);
std::vector<shell::TreeItem> brokerDiskItems(live::wsStore& s, int width);
std::vector<shell::TreeItem> brokerConfigItems(live::wsStore& s, int width, live::rowIndex& index);
/// The fetch ages are taken against `now`.
std::vector<shell::TreeItem> brokerKraftItems(live::wsStore& s, int width, live::rowIndex& index,
                                              std::chrono::system_clock::time_point now);
std::vector<shell::TreeItem> brokerACLItems(live::wsStore& s, int width, live::rowIndex& index);

/// Enter on an ACL row does nothing (true); other rows open the detail.
bool toggleBrokerRow(const shell::Row& row);
/// The row's record key by key (sensitive values masked); a broker row adds
/// its leader and replica disk. "row" / "(not found)" when the row is gone.
std::vector<shell::SummaryItem> brokerDetail(live::wsStore& s, const shell::Row& row);

/// The Brokers view.
shell::Resource brokerResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
