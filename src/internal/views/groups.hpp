#pragma once
// The Groups view: a live tree view over the store with five tabs. Overview
// lists the current cluster's consumer groups under two charts and a roll-up
// line; Members, Assignments, Topics and ACLs (group_tabs.hpp) list the
// groups' members, the partitions they read, those partitions rolled up per
// topic, and the ACLs on groups. A pinned group or topic narrows the tabs.
// The rows' records are published in the store's groupIndex, where the
// detail, the skip dialog and the offset-reset editor find them by row key.
//
// Row keys name their record by identity, so an action reaches the row the
// user saw even when the list re-sorted since: "g|<group>",
// "gm|<group>|<member>", "ga|<group>|<topic>|<partition>", and "gacl|<n>"
// with n the position of the ACL in the deployment's list.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/tabbed_view.hpp"

namespace views {

/// "Overview", "Members", "Assignments", "Topics", "ACLs"; the tab index is
/// the position.
extern const std::vector<std::string> groupTabs;

/// The declaration the view runs on (tabbed_view.hpp).
const tabbedDef& groupsDef();

/// The block above the rows: the tab strip (with the pins), on Overview the
/// charts (unless the pane is 1 to 29 lines high), the roll-up and the column
/// header; on the other tabs the pin notes and the tab's header.
std::string groupStatus(live::wsStore& s);
/// The "Consumer read/s" and "Total lag" chart panels side by side.
std::string groupCharts(live::wsStore& s, int width);
/// "groups %d · %d stable · %d rebalancing · %d idle · members %d · lag %s · read %s/s".
std::string groupRollup(live::wsStore& s);

/// "]" and "[": the next or previous tab, clamped to the five; then a reload.
void cycleGroupTab(live::wsStore& s, int step);
int groupTabIndex(live::wsStore& s);
/// The sortable column names of a tab, narrowed by the pinned group.
std::vector<std::string> groupSortColumns(live::wsStore& s, int tab);

/// The rows of the current tab for a pane width × height; publishes the row
/// index.
std::vector<shell::TreeItem> groupsTree(live::wsStore& s, int width, int height);
/// The Overview rows, entered in `index` under "g|<group>".
std::vector<shell::TreeItem> groupListItems(live::wsStore& s, int width, std::string_view focus,
                                            live::rowIndex& index);

/// The Overview column widths: GROUP (width - 61, at least 16), STATE 10,
/// MEMBERS 8, TOPICS 7, LAG 10, READ/s 9, IDLE 7.
std::vector<int> groupListCols(int width);
std::string groupListHeaderLine(int width, const shell::SortState& state);
/// The state cut or padded to the width: "Stable" muted, the two rebalancing
/// states as a warning, any other non-empty state as an error.
std::string groupStateCell(std::string_view state, int width);

/// "p" on a group row pins its group, or unpins it when pinned already.
/// False (nothing changes) for any other row. Tries the store lock once:
/// when busy, the pin is written by whoever takes it next.
bool toggleGroupRow(live::wsStore& s, const shell::Row& row);
/// The store edit that pins `group`, or unpins it when pinned already.
std::function<void(live::wsStore&)> pinGroupEdit(std::string group);
/// The detail of a row: a group's eleven facts, or any other record key by
/// key; "row" "(not found)" when the key is not in the index.
std::vector<shell::SummaryItem> groupDetail(live::wsStore& s, const shell::Row& row);

/// The Groups view. Its row actions are added by withTopicActions.
shell::Resource groupResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
