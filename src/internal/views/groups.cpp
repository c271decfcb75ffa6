/*
 * Builds the Groups view as one static tab declaration and lets the generic tabbed-view helpers
 * (statusNow, cycleTabNow, tabIndexNow, loadNow) run on it. Each of the five tabs is wired through
 * groupTab to a row builder, a sort-column list and a header line. The declaration's notes hook
 * computes the charts and roll-up only for an Overview load, and statusOf reads them back by name.
 * Overview rows are keyed "g|<group>" in the row index, which groupDetail later reads from the
 * store's groupIndex under its mutex. Pinning goes through the pinGroupEdit closure handed to the
 * store's tryEdit.
 */
#include "internal/views/groups.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/acl_table.hpp"
#include "internal/views/charts.hpp"
#include "internal/views/display.hpp"
#include "internal/views/group_tabs.hpp"
#include "internal/views/offset_reset.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/record_items.hpp"
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

// The order must match the groupTabId constants, because groupTab looks up each title by its tab
// id.
const std::vector<std::string> groupTabs = {"Overview", "Members", "Assignments", "Topics", "ACLs"};

namespace {

using namespace groupTabId;

// Charts appear only on Overview, and a height of 0 counts as shown. For example, a height of 29
// hides them and 30 shows them.
bool chartsShown(int tab, int height) { return tab == kOverview && (height == 0 || height >= 30); }

// The status block: the tab strip with the pins; on Overview the charts and
// roll-up of the last load and the column header; on the other tabs the pin
// notes and the tab's header.
std::string statusOf(const tabFrame& f) {
  const auto st = viewStyles();
  // The focus order comes from fields.focus in groupsDef: slot 0 is groupFocus and slot 1 is
  // topicFocus.
  const std::string& group = f.focus[0];
  const std::string& topic = f.focus[1];
  std::string tabLine = subTabStrip(f.tabs, f.tab);
  if (!group.empty()) tabLine += "  " + boldStyle().Render("▸ " + style::Sanitize(group));
  if (!topic.empty()) tabLine += "  " + st->muted.Render("▸ topic " + style::Sanitize(topic));
  std::vector<std::string> lines{tabLine};
  const std::string topicNote =
      topic.empty() ? std::string()
                    : st->muted.Render("narrowed to the groups reading " + style::Sanitize(topic) +
                                       " · unpin it on the Topics page");
  if (f.tab == kOverview) {
    // The notes hook stores "charts" only when chartsShown held for the load's height, so the same
    // test here keeps a missing note from being read.
    if (chartsShown(f.tab, f.height)) lines.push_back(f.notes->textOf("charts"));
    lines.push_back(st->muted.Render(f.notes->textOf("rollup")));
    if (!topicNote.empty()) lines.push_back(topicNote);
  } else {
    if (!topicNote.empty()) lines.push_back(topicNote);
    if (!group.empty()) {
      lines.push_back(st->muted.Render(fmt::format("filtered to {} · P clears it", style::Sanitize(group))));
    }
  }
  // The current tab's column header is always the last line of the block.
  lines.push_back(groupsDef().tabAt(f.tab).header(f));
  std::string out;
  // Lines are joined by newlines with no trailing newline.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// A width of 0 falls back to 100, the same default the notes hook uses for the charts.
int paneWidth(const tabFrame& f) { return f.width == 0 ? 100 : f.width; }

// A tab's declaration: its rows from the builder given the pinned group.
using rowsOf = std::vector<shell::TreeItem> (*)(live::wsStore&, int, std::string_view, live::rowIndex&);
// Turns a builder of (store, width, group, index) into a tabDef. Only focus[0], the pinned group,
// reaches the builder, the sort columns and the header, and the loadNotes argument is ignored. The
// tab id must lie in 0..4 to index groupTabs.
tabDef groupTab(int tab, rowsOf rows, std::vector<std::string> (*columns)(std::string_view),
                std::string (*header)(int, std::string_view, const shell::SortState&)) {
  return tabDef{
      .title = groupTabs[static_cast<std::size_t>(tab)],
      .rows = [rows](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                     loadNotes&) { return rows(s, at.width, at.focus[0], index); },
      .sortColumns = [columns](const tabFrame& f) { return columns(f.focus[0]); },
      .header = [header](const tabFrame& f) { return header(paneWidth(f), f.focus[0], f.sort); },
  };
}

}  // namespace

std::string groupCharts(live::wsStore& s, int width) {
  auto read = metricChart(s, "group.offset.delta.total", "Read/s", false);
  auto lag = metricChart(s, "group.offset.lag.total", "Total lag", false);
  // Each chart is three rows high.
  read.height = 3;
  lag.height = 3;
  // The status has the width less its padding of one blank each side.
  return chartPanelPair(width - 2, "Consumer read/s", {read}, "Total lag", {lag});
}

std::string groupRollup(live::wsStore& s) {
  const auto recs = groupRecords(s);
  std::int64_t members = 0, lag = 0;
  double read = 0;
  for (const auto& r : recs) {
    // Members are counted as the length of each group's member list, not its active count. For
    // example, groups with 3 and 2 members give 5.
    members = addCount(members, static_cast<std::int64_t>(live::asList(kw(r, "members")).size()));
    lag = addCount(lag, live::i64(kw(r, "lag")));
    read += f64(kw(r, "offset-delta"));
  }
  // The "idle" figure printed is the `other` count of groupStateCounts.
  const groupStates n = groupStateCounts(s);
  return fmt::format("groups {} · {} stable · {} rebalancing · {} idle · members {} · lag {} · read {}/s",
                     recs.size(), n.stable, n.rebalancing, n.other, members,
                     formatCount(static_cast<double>(lag)), trimFloat(read));
}

const tabbedDef& groupsDef() {
  // Built once on first call as a function-local static, and shared by every caller after that.
  static const tabbedDef def{
      .sortName = "groups",
      .tabs =
          {
              groupTab(
                  kOverview, groupListItems, [](std::string_view) { return sortNames(groupSortCols()); },
                  [](int width, std::string_view, const shell::SortState& sort) {
                    return groupListHeaderLine(width, sort);
                  }),
              groupTab(
                  kMembers, groupMemberItems, [](std::string_view g) { return sortNames(memberSortCols(g)); },
                  groupMemberHeaderLine),
              groupTab(
                  kAssignments, groupAssignmentItems,
                  [](std::string_view g) { return sortNames(assignSortCols(g)); }, groupAssignHeaderLine),
              groupTab(
                  kTopics,
                  [](live::wsStore& s, int width, std::string_view g, live::rowIndex&) {
                    return groupTopicItems(s, width, g);
                  },
                  [](std::string_view g) { return sortNames(topicRollSortCols(g)); }, groupTopicHeaderLine),
              groupTab(
                  kACLs, groupACLItems, [](std::string_view) { return sortNames(aclSortCols(false)); },
                  [](int width, std::string_view, const shell::SortState& sort) {
                    return aclHeaderLine(width, false, sort);
                  }),
          },
      .fields = {.tab = &live::wsStore::groupTab,
                 .index = &live::wsStore::groupIndex,
                 .width = &live::wsStore::groupWidth,
                 .height = &live::wsStore::groupHeight,
                 .focus = {&live::wsStore::groupFocus, &live::wsStore::topicFocus}},
      .notes =
          [](live::wsStore& s, const tabLoad& at, loadNotes& notes) {
            // Non-Overview loads skip the chart and roll-up work, since their status block does
            // not show it.
            if (at.tab != kOverview) return;
            if (chartsShown(at.tab, at.height)) notes.text["charts"] = groupCharts(s, at.width == 0 ? 100 : at.width);
            notes.text["rollup"] = groupRollup(s);
          },
      // Ready once the group summary is there.
      .readyLocked =
          [](live::wsStore& s) {
            // The view counts as ready only when the "kafka/group-summary" entry exists and its
            // data is not nil.
            const live::wsEntry* e = s.domainEntry("kafka/group-summary");
            return e != nullptr && !e->data.IsNil();
          },
      .status = statusOf,
  };
  return def;
}

std::string groupStatus(live::wsStore& s) { return statusNow(s, groupsDef()); }

void cycleGroupTab(live::wsStore& s, int step) { cycleTabNow(s, groupsDef(), step); }

int groupTabIndex(live::wsStore& s) { return tabIndexNow(s, groupsDef()); }

std::vector<std::string> groupSortColumns(live::wsStore& s, int tab) {
  std::string focus;
  {
    // The focus is copied under the store mutex so the column list is built without holding the
    // lock.
    std::lock_guard lk(s.mu);
    focus = s.groupFocus;
  }
  // The topic slot is left empty because sortColumns reads only focus[0].
  return groupsDef().tabAt(tab).sortColumns(tabFrame{.tab = tab, .focus = {focus, ""}});
}

std::vector<shell::TreeItem> groupsTree(live::wsStore& s, int width, int height) {
  return loadNow(s, groupsDef(), width, height);
}

// Six fixed columns take 51 cells, and GROUP gets width - 61 with a floor of 16. For example,
// width 100 gives 39 and width 70 gives 16.
std::vector<int> groupListCols(int width) { return {std::max(width - 61, 16), 10, 8, 7, 10, 9, 7}; }

std::string groupListHeaderLine(int width, const shell::SortState& state) {
  return sortedHeader({"GROUP", "STATE", "MEMBERS", "TOPICS", "LAG", "READ/s", "IDLE"}, groupListCols(width), state);
}

std::string groupStateCell(std::string_view state, int width) {
  // The text is padded before styling so that escape codes do not count toward the cell width. An
  // empty state stays unstyled.
  const std::string text = padCell(style::Sanitize(state), width);
  if (state.empty()) return text;
  const auto st = viewStyles();
  if (state == "Stable") return st->muted.Render(text);
  if (state == "PreparingRebalance" || state == "CompletingRebalance") return st->warn.Render(text);
  return st->err.Render(text);
}

std::vector<shell::TreeItem> groupListItems(live::wsStore& s, int width, std::string_view focus,
                                            live::rowIndex& index) {
  // When pinnedGroups returns a set, groups outside it are skipped below.
  const auto reading = pinnedGroups(s);
  auto recs = groupRecords(s);
  // Records are sorted with the Overview tab's sort state before filtering.
  sortByState(recs, groupSortCols(), sortStateFor(s, "groups", kOverview));

  const auto w = groupListCols(width);
  const auto st = viewStyles();
  const styleWrap muted(st->muted);
  std::vector<shell::TreeItem> out;
  out.reserve(recs.size());
  for (const auto& r : recs) {
    const std::string name = strOf(kw(r, "group"));
    if (reading && !reading->contains(name)) continue;
    std::string key = "g|" + name;
    // The index key and Ref use the raw name, and only the shown text is sanitized.
    index[key] = r;
    const std::string shown = style::Sanitize(name);
    const std::string state = strOf(kw(r, "state"));
    std::string line;
    line.reserve(static_cast<std::size_t>(width) + 64);
    // The pinned group gets a two-cell "● " prefix, so the name is padded to w[0] - 2 to keep the
    // column width.
    line += name == focus ? boldStyle().Render("● " + padCell(shown, w[0] - 2)) : padCell(shown, w[0]);
    line += ' ' + groupStateCell(state, w[1]);
    // MEMBERS shows active over total, for example "2/3".
    line += ' ' + padCell(fmt::format("{}/{}", live::i64(kw(r, "n-active-members")),
                                      live::asList(kw(r, "members")).size()),
                          w[2]);
    line += ' ' + muted(padCell(live::display(kw(r, "n-topics")), w[3]));
    line += ' ' + padCell(formatCount(f64(kw(r, "lag"))), w[4]);
    line += ' ' + muted(padCell(trimFloat(f64(kw(r, "offset-delta"))), w[5]));
    line += ' ' + muted(padCell(live::display(kw(r, "inactive-mins")), w[6]));
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = fmt::format("{} group {}", shown, style::Sanitize(state)),
                                  .Key = std::move(key),
                                  .Ref = name,
                                  .Selectable = true});
  }
  if (out.empty()) {
    // An empty list under a pin gets a focus-specific empty row instead of the "no group summary
    // yet" notice.
    if (reading) return emptyForFocus("consumer groups", style::Sanitize(pins(s).first));
    return emptyRow("no group summary yet");
  }
  return out;
}

bool toggleGroupRow(live::wsStore& s, const shell::Row& row) {
  // Only Overview rows carry "g|", and substr(2) strips that prefix to leave the group name.
  if (row.empty() || !row[0].starts_with("g|")) return false;
  s.tryEdit(pinGroupEdit(row[0].substr(2)));
  return true;
}

std::function<void(live::wsStore&)> pinGroupEdit(std::string group) {
  return [group = std::move(group)](live::wsStore& s) {
    // Pinning the group that is already pinned clears the pin, so the same key both pins and
    // unpins.
    if (s.groupFocus == group) {
      s.groupFocus.clear();
    } else {
      s.groupFocus = group;
    }
  };
}

std::vector<shell::SummaryItem> groupDetail(live::wsStore& s, const shell::Row& row) {
  std::optional<Value> rec;
  if (!row.empty()) {
    // The record is copied out under the lock so the detail is formatted without holding it.
    std::lock_guard lk(s.mu);
    if (auto it = s.groupIndex.find(row[0]); it != s.groupIndex.end()) rec = it->second;
  }
  // Covers both an empty row and a key that is missing from the index.
  if (!rec) return {{"row", "(not found)"}};
  auto text = [](const Value& v) { return style::Sanitize(strOf(v)); };
  auto shown = [](const Value& v) { return style::Sanitize(live::display(v)); };
  const Value& r = *rec;
  // Group rows get the curated list of facts. Member, assignment and ACL records fall through to
  // the generic key-by-key listing.
  if (row[0].starts_with("g|")) {
    return {
        {"Group", text(kw(r, "group"))},
        {"State", text(kw(r, "state"))},
        {"Simple", shown(kw(r, "simple?"))},
        {"Assignor", text(kw(r, "assignor"))},
        {"Coordinator", shown(kw(r, "coordinator"))},
        {"Members", fmt::format("{}", live::asList(kw(r, "members")).size())},
        {"Active members", shown(kw(r, "n-active-members"))},
        {"Topics", shown(kw(r, "n-topics"))},
        {"Lag", shown(kw(r, "lag"))},
        {"Read rate", trimFloat(f64(kw(r, "offset-delta"))) + " rec/s"},
        {"Inactive (min)", shown(kw(r, "inactive-mins"))},
    };
  }
  return recordItems(r);
}

shell::Resource groupResource(const std::shared_ptr<live::wsStore>& s) {
  // Starts from the generic tabbed resource and then overrides the name and key.
  shell::Resource r = tabbedResource(s, groupsDef());
  r.Name = "Groups";
  r.Key = "groups";
  // Capturing the shared_ptr keeps the store alive for as long as the resource holds the callback.
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return groupDetail(*s, row);
  };
  r.OnToggleRow = groupRowToggle;
  // The first string argument is ignored, and the row and the all-rows flag go to the offset-reset
  // editor.
  r.DetailEdit = [s](const std::string&, const shell::Row& row, bool all) { return offsetResetEditor(s, row, all); };
  // Loop: the pin is written when the store is free, else by the next try.
  r.OnPin = [s](const shell::Row& row) { return toggleGroupRow(*s, row); };
  return r;
}

}  // namespace views
