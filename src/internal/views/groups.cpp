#include "internal/views/groups.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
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
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

const std::vector<std::string> groupTabs = {"Overview", "Members", "Assignments", "Topics", "ACLs"};

namespace {

constexpr int kOverview = 0, kMembers = 1, kAssignments = 2, kTopics = 3, kACLs = 4;

// What the status block reads of the store lock's fields.
struct statusFields {
  int tab = 0;
  int width = 0;
  int height = 0;
  std::string group;
  std::string topic;
};

statusFields readStatusFields(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return {s.groupTab, s.groupWidth, s.groupHeight, s.groupFocus, s.topicFocus};
}

bool chartsShown(const statusFields& f) { return f.tab == kOverview && (f.height == 0 || f.height >= 30); }

// The status block from its parts; the charts and roll-up are given, as the
// view computes them on its background loads rather than on every frame.
std::string statusText(live::wsStore& s, const statusFields& f, const std::string& charts,
                       const std::string& rollup) {
  const auto st = viewStyles();
  const int width = f.width == 0 ? 100 : f.width;
  std::string tabLine = subTabStrip(groupTabs, f.tab);
  if (!f.group.empty()) tabLine += "  " + boldStyle().Render("▸ " + style::Sanitize(f.group));
  if (!f.topic.empty()) tabLine += "  " + st->muted.Render("▸ topic " + style::Sanitize(f.topic));
  std::vector<std::string> lines{tabLine};
  const std::string topicNote =
      f.topic.empty() ? std::string()
                      : st->muted.Render("narrowed to the groups reading " + style::Sanitize(f.topic) +
                                         " · unpin it on the Topics page");
  const shell::SortState sort = sortStateFor(s, "groups", f.tab);
  if (f.tab == kOverview) {
    if (chartsShown(f)) lines.push_back(charts);
    lines.push_back(st->muted.Render(rollup));
    if (!topicNote.empty()) lines.push_back(topicNote);
    lines.push_back(groupListHeaderLine(width, sort));
  } else {
    if (!topicNote.empty()) lines.push_back(topicNote);
    if (!f.group.empty()) {
      lines.push_back(st->muted.Render(fmt::format("filtered to {} · P clears it", style::Sanitize(f.group))));
    }
    switch (f.tab) {
      case kMembers:
        lines.push_back(groupMemberHeaderLine(width, f.group, sort));
        break;
      case kAssignments:
        lines.push_back(groupAssignHeaderLine(width, f.group, sort));
        break;
      case kTopics:
        lines.push_back(groupTopicHeaderLine(width, f.group, sort));
        break;
      default:
        lines.push_back(aclHeaderLine(width, false, sort));
        break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The charts and roll-up of the last tree build, for the status block drawn
// on every frame; and the last status fields, for a frame that finds the
// store lock busy.
struct groupsCache {
  std::mutex mu;
  bool have = false;
  std::string charts;
  std::string rollup;
  statusFields last;
  std::atomic<bool> ready{false};
};

}  // namespace

std::string groupCharts(live::wsStore& s, int width) {
  auto read = metricChart(s, "group.offset.delta.total", "Read/s", false);
  auto lag = metricChart(s, "group.offset.lag.total", "Total lag", false);
  read.height = 3;
  lag.height = 3;
  const int p = std::max((width - 3) / 2, 40);
  // The blank after the left panel's last line widens the whole left block
  // by one column: the gap between the panels.
  return joinH(chartPanel("Consumer read/s", p, {read}) + " ", chartPanel("Total lag", p, {lag}));
}

std::string groupRollup(live::wsStore& s) {
  const auto recs = groupRecords(s);
  std::int64_t members = 0, lag = 0;
  double read = 0;
  for (const auto& r : recs) {
    members = addCount(members, static_cast<std::int64_t>(live::asList(kw(r, "members")).size()));
    lag = addCount(lag, live::i64(kw(r, "lag")));
    read += f64(kw(r, "offset-delta"));
  }
  const groupStates n = groupStateCounts(s);
  return fmt::format("groups {} · {} stable · {} rebalancing · {} idle · members {} · lag {} · read {}/s",
                     recs.size(), n.stable, n.rebalancing, n.other, members,
                     formatCount(static_cast<double>(lag)), trimFloat(read));
}

std::string groupStatus(live::wsStore& s) {
  const statusFields f = readStatusFields(s);
  const int width = f.width == 0 ? 100 : f.width;
  return statusText(s, f, chartsShown(f) ? groupCharts(s, width) : std::string(),
                    f.tab == kOverview ? groupRollup(s) : std::string());
}

void cycleGroupTab(live::wsStore& s, int step) {
  {
    std::lock_guard lk(s.mu);
    s.groupTab = std::clamp(s.groupTab + step, 0, static_cast<int>(groupTabs.size()) - 1);
  }
  s.signal();
}

int groupTabIndex(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return s.groupTab;
}

std::vector<std::string> groupSortColumns(live::wsStore& s, int tab) {
  // Asked on the UI loop: a store busy for 250 ms reads as no pinned group.
  std::string focus;
  if (s.tryLockFor(live::kUILockWait)) {
    focus = s.groupFocus;
    s.mu.unlock();
  }
  switch (tab) {
    case kOverview:
      return sortNames(groupSortCols());
    case kMembers:
      return sortNames(memberSortCols(focus));
    case kAssignments:
      return sortNames(assignSortCols(focus));
    case kTopics:
      return sortNames(topicRollSortCols(focus));
    case kACLs:
      return sortNames(aclSortCols(false));
    default:
      return {};
  }
}

std::vector<shell::TreeItem> groupsTree(live::wsStore& s, int width, int height) {
  int tab = 0;
  std::string focus;
  {
    std::lock_guard lk(s.mu);
    s.groupWidth = width;
    s.groupHeight = height;
    tab = s.groupTab;
    focus = s.groupFocus;
  }
  live::rowIndex index;
  std::vector<shell::TreeItem> rows;
  switch (tab) {
    case kMembers:
      rows = groupMemberItems(s, width, focus, index);
      break;
    case kAssignments:
      rows = groupAssignmentItems(s, width, focus, index);
      break;
    case kTopics:
      rows = groupTopicItems(s, width, focus);
      break;
    case kACLs:
      rows = groupACLItems(s, width, focus, index);
      break;
    default:
      rows = groupListItems(s, width, focus, index);
      break;
  }
  {
    std::lock_guard lk(s.mu);
    s.groupIndex.swap(index);
  }
  return rows;  // the old index is freed here, outside the lock
}

std::vector<int> groupListCols(int width) { return {std::max(width - 61, 16), 10, 8, 7, 10, 9, 7}; }

std::string groupListHeaderLine(int width, const shell::SortState& state) {
  return sortedHeader({"GROUP", "STATE", "MEMBERS", "TOPICS", "LAG", "READ/s", "IDLE"}, groupListCols(width), state);
}

std::string groupStateCell(std::string_view state, int width) {
  const std::string text = padCell(style::Sanitize(state), width);
  if (state.empty()) return text;
  const auto st = viewStyles();
  if (state == "Stable") return st->muted.Render(text);
  if (state == "PreparingRebalance" || state == "CompletingRebalance") return st->warn.Render(text);
  return st->err.Render(text);
}

std::vector<shell::TreeItem> groupListItems(live::wsStore& s, int width, std::string_view focus,
                                            live::rowIndex& index) {
  const auto reading = pinnedGroups(s);
  auto recs = groupRecords(s);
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
    index[key] = r;
    const std::string shown = style::Sanitize(name);
    const std::string state = strOf(kw(r, "state"));
    std::string line;
    line.reserve(static_cast<std::size_t>(width) + 64);
    line += name == focus ? boldStyle().Render("● " + padCell(shown, w[0] - 2)) : padCell(shown, w[0]);
    line += ' ' + groupStateCell(state, w[1]);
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
    if (reading) return emptyForFocus("consumer groups", style::Sanitize(pins(s).first));
    return emptyRow("no group summary yet");
  }
  return out;
}

bool toggleGroupRow(live::wsStore& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("g|")) return false;
  std::string group = row[0].substr(2);
  std::lock_guard lk(s.mu);
  if (s.groupFocus == group) {
    s.groupFocus.clear();
  } else {
    s.groupFocus = std::move(group);
  }
  return true;
}

std::vector<shell::SummaryItem> groupDetail(live::wsStore& s, const shell::Row& row) {
  std::optional<Value> rec;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.groupIndex.find(row[0]); it != s.groupIndex.end()) rec = it->second;
  }
  if (!rec) return {{"row", "(not found)"}};
  auto text = [](const Value& v) { return style::Sanitize(strOf(v)); };
  auto shown = [](const Value& v) { return style::Sanitize(live::display(v)); };
  const Value& r = *rec;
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
  std::vector<shell::SummaryItem> out;
  for (const auto& name : live::sortedKeyNames(r)) {
    out.push_back({style::Sanitize(name), shown(live::valueByName(r, name))});
  }
  return out;
}

shell::Resource groupResource(const std::shared_ptr<live::wsStore>& s) {
  auto cache = std::make_shared<groupsCache>();
  return {
      .Name = "Groups",
      .Key = "groups",
      .Tree = [s, cache](int width, int height) -> rt::Result<std::vector<shell::TreeItem>> {
        auto rows = groupsTree(*s, width, height);
        // The costly parts of the status block, computed here rather than on
        // every frame.
        const statusFields f = readStatusFields(*s);
        std::string charts, rollup;
        if (f.tab == kOverview) {
          if (chartsShown(f)) charts = groupCharts(*s, width);
          rollup = groupRollup(*s);
        }
        std::lock_guard lk(cache->mu);
        cache->have = true;
        cache->charts = std::move(charts);
        cache->rollup = std::move(rollup);
        return rows;
      },
      .Status = [s, cache]() -> std::string {
        // Drawn several times a frame on the UI loop: the lock is tried, not
        // waited for; a busy store shows the fields of the last frame.
        std::lock_guard lk(cache->mu);
        if (s->tryLockFor(std::chrono::milliseconds(0))) {
          cache->last = {s->groupTab, s->groupWidth, s->groupHeight, s->groupFocus, s->topicFocus};
          s->mu.unlock();
        }
        const statusFields& f = cache->last;
        if (!cache->have) {
          // Before the first build: computed once, then kept.
          const int width = f.width == 0 ? 100 : f.width;
          cache->charts = groupCharts(*s, width);
          cache->rollup = groupRollup(*s);
          cache->have = true;
        }
        return statusText(*s, f, cache->charts, cache->rollup);
      },
      .RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
        return groupDetail(*s, row);
      },
      .Live = true,
      .Ready =
          [s, cache] {
            // Every frame on the UI loop: never wait for a busy store; it
            // answers as it did last time.
            if (s->tryLockFor(std::chrono::milliseconds(0))) {
              const live::wsEntry* e = s->domainEntry("kafka/group-summary");
              cache->ready = e != nullptr && !e->data.IsNil();
              s->mu.unlock();
            }
            return cache->ready.load();
          },
      .OnToggleRow = groupRowToggle,
      .OnCycleTab = [s](int step) { cycleGroupTab(*s, step); },
      .DetailEdit = [s](const std::string&, const shell::Row& row,
                        bool all) { return offsetResetEditor(s, row, all); },
      .OnPin = [s](const shell::Row& row) { return toggleGroupRow(*s, row); },
      .Sort = shell::SortSpec{.Tab = [s] { return groupTabIndex(*s); },
                              .TabColumns = [s](int tab) { return groupSortColumns(*s, tab); },
                              .Apply = sortSpec(s, "groups")},
  };
}

}  // namespace views
