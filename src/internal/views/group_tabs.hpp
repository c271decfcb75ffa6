#pragma once
// The Members, Assignments, Topics and ACLs tabs of the Groups view: their
// rows, column widths and header lines. Each narrows itself to the pinned
// group (`focus`, "" for none; its Group column then goes) and to the groups
// or assignments of the pinned topic.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// The Groups view's tabs, in strip order.
namespace groupTabId {
inline constexpr int kOverview = 0, kMembers = 1, kAssignments = 2, kTopics = 3, kACLs = 4;
}  // namespace groupTabId

/// The row key of an assignment: "ga|<group>|<topic>|<partition>".
std::string groupAssignKey(std::string_view group, std::string_view topic, std::int64_t partition);

/// Members: GROUP 28 (none while pinned), CLIENT (the rest, at least 16),
/// HOST 24, LAG 10, PARTS 7.
std::vector<int> groupMemberCols(int width, std::string_view focus);
/// Assignments: GROUP and CLIENT share the width beyond 73 (30 % and 34 %;
/// CLIENT 48 % while a group is pinned), TOPIC the rest, then PART 5,
/// OFFSET 12, END 12, LAG 10, RATE/s 8, IDLE 6, BROKER 7.
std::vector<int> groupAssignCols(int width, std::string_view focus);
/// Topics: TOPIC (the rest, at least 16), GROUPS 8 (none while pinned),
/// PARTS 8, LAG 12, RATE/s 10, IDLE 7.
std::vector<int> groupTopicCols(int width, std::string_view focus);

std::string groupMemberHeaderLine(int width, std::string_view focus, const shell::SortState& state);
std::string groupAssignHeaderLine(int width, std::string_view focus, const shell::SortState& state);
std::string groupTopicHeaderLine(int width, std::string_view focus, const shell::SortState& state);

/// Every connected member, keyed "gm|<group>|<member>".
std::vector<shell::TreeItem> groupMemberItems(live::wsStore& s, int width, std::string_view focus,
                                              live::rowIndex& index);
/// Every partition a group reads, keyed by groupAssignKey.
std::vector<shell::TreeItem> groupAssignmentItems(live::wsStore& s, int width, std::string_view focus,
                                                  live::rowIndex& index);
/// The assignments rolled up per topic; rows without key.
std::vector<shell::TreeItem> groupTopicItems(live::wsStore& s, int width, std::string_view focus);
/// The ACLs on groups, keyed "gacl|<n>".
std::vector<shell::TreeItem> groupACLItems(live::wsStore& s, int width, std::string_view focus,
                                           live::rowIndex& index);

}  // namespace views
