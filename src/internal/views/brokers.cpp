/*
 * Builds the Brokers view as one tabbedDef with five tabs. Each tab's rows function reads one
 * store domain and turns it into TreeItems, recording each selectable row's record in the rowIndex
 * under its key. The notes function computes the throughput charts and the summary line on every
 * load, whatever the tab, and statusOf later reads them back to draw the Overview status block.
 * brokerDetail finds a row's record again in s.brokerIndex under s.mu. The public entry points
 * pass brokersDef() to the tabbed_view helpers, so the tab, index and width live in the store
 * fields named in .fields.
 */
#include "internal/views/brokers.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/acl_table.hpp"
#include "internal/views/config_table.hpp"
#include "internal/views/display.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/record_items.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "internal/views/topics.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

// The order here fixes the tab numbers: the constants below, the sort-state tabs and
// brokerSortColumns all index into it.
const std::vector<std::string> brokerTabs = {"Overview", "Disk", "Config", "KRaft", "ACLs"};

namespace {

// Used as positions in brokerTabs and as the tab number given to sortStateFor, so a tab's rows and
// its header read the same sort state.
constexpr int kOverview = 0, kDisk = 1, kConfig = 2, kKRaft = 3, kACLs = 4;
// Passed both to configHeaderLine and to configColumns, so the Config header and its rows share
// the first column's width.
constexpr int kConfigFirst = 6;  // the wanted width of the Config tab's Broker column

// The Host column takes what the other six fixed columns leave. Width 100 gives 26; anything at or
// below 90 gives 16, so narrower panes get rows wider than the pane.
int hostWidth(int width) { return std::max(width - 74, 16); }

// Column order must match the order brokerOverviewItems appends cells in and the order of
// brokerSortCols(), because the header zips those names with these widths.
std::vector<int> overviewWidths(int width) { return {8, 9, hostWidth(width), 7, 14, 13, 13}; }

// A frame with width 0 is drawn as if 100 wide, the same fallback the notes function uses, so
// charts and header are laid out for the same width.
int paneWidth(const tabFrame& f) { return f.width == 0 ? 100 : f.width; }

// The status block: the tab strip; on Overview the charts (while they leave
// the pane two brokers) and summary of the last load, then the tab's header.
std::string statusOf(const tabFrame& f) {
  const std::string strip = subTabStrip(f.tabs, f.tab);
  std::string header;
  // Disk and KRaft declare no header, so h is empty and their status is the strip alone.
  if (const auto& h = brokersDef().tabAt(f.tab).header) header = h(f);
  // Non-Overview tabs ignore the notes even though they are computed on every load.
  if (f.tab != kOverview) return header.empty() ? strip : strip + "\n" + header;
  // The charts and summary come from the last load's notes, not from the store now, so the status
  // matches the rows last built.
  const std::string& charts = f.notes->textOf("charts");
  const std::string summary = viewStyles()->muted.Render(f.notes->textOf("summary"));
  // Rows the block would take with charts: strip, charts, the summary line (the 1) and the header.
  // statusLeavesRows drops the charts when that would crowd out the rows; the summary and header
  // always stay.
  const int withCharts = style::Height(strip) + style::Height(charts) + 1 + style::Height(header);
  std::string out = strip;
  if (statusLeavesRows(f, withCharts)) out += "\n" + charts;
  return out + "\n" + summary + "\n" + header;
}

}  // namespace

// Built once on first call as a function-local static and returned by reference. The lambdas adapt
// each tab builder to the common rows signature; Disk and KRaft give no sortColumns or header, so
// they have no sortable columns.
const tabbedDef& brokersDef() {
  static const tabbedDef def{
      .sortName = "brokers",
      .tabs =
          {
              {.title = brokerTabs[kOverview],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                          loadNotes&) { return brokerOverviewItems(s, at.width, index); },
               .sortColumns = [](const tabFrame&) { return brokerSortColumns(kOverview); },
               .header = [](const tabFrame& f) { return brokerHeaderLine(paneWidth(f), f.sort); }},
              {.title = brokerTabs[kDisk],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex&,
                          loadNotes&) { return brokerDiskItems(s, at.width); }},
              {.title = brokerTabs[kConfig],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                          loadNotes&) { return brokerConfigItems(s, at.width, index); },
               .sortColumns = [](const tabFrame&) { return brokerSortColumns(kConfig); },
               .header =
                   [](const tabFrame& f) { return configHeaderLine(paneWidth(f), "Broker", kConfigFirst, f.sort); }},
              {.title = brokerTabs[kKRaft],
               .rows =
                   [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes&) {
                     // The fetch ages are taken against the clock at load time; the tests call
                     // brokerKraftItems directly with a fixed time instead.
                     return brokerKraftItems(s, at.width, index, std::chrono::system_clock::now());
                   }},
              {.title = brokerTabs[kACLs],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                          loadNotes&) { return brokerACLItems(s, at.width, index); },
               .sortColumns = [](const tabFrame&) { return brokerSortColumns(kACLs); },
               .header = [](const tabFrame& f) { return aclHeaderLine(paneWidth(f), true, f.sort); }},
          },
      .fields = {.tab = &live::wsStore::brokerTab,
                 .index = &live::wsStore::brokerIndex,
                 .width = &live::wsStore::brokerWidth},
      // Also on the other tabs, so that stepping back to Overview finds them.
      .notes =
          [](live::wsStore& s, const tabLoad& at, loadNotes& notes) {
            // Same width-0 fallback of 100 as paneWidth, so the charts fit the header drawn under
            // them.
            notes.text["charts"] = topicCharts(s, at.width == 0 ? 100 : at.width);
            notes.text["summary"] = brokerSummary(s);
          },
      .status = statusOf,
  };
  return def;
}

void cycleBrokerTab(live::wsStore& s, int step) { cycleTabNow(s, brokersDef(), step); }

int brokerTabIndex(live::wsStore& s) { return tabIndexNow(s, brokersDef()); }

// Must agree with the sortColumns lambdas above: Disk, KRaft and any unknown tab number give an
// empty list.
std::vector<std::string> brokerSortColumns(int tab) {
  switch (tab) {
    case kOverview:
      return sortNames(brokerSortCols());
    case kConfig:
      return sortNames(configSortCols("Broker"));
    case kACLs:
      return sortNames(aclSortCols(true));
    default:
      return {};
  }
}

std::string brokerStatus(live::wsStore& s) { return statusNow(s, brokersDef()); }

std::vector<shell::TreeItem> brokersTree(live::wsStore& s, int width, int height) {
  return loadNow(s, brokersDef(), width, height);
}

// Keys are the display text of the summary's broker map keys, and the std::map orders them as
// text, so "10" sorts before "2". A missing or non-map broker map gives an empty result.
std::map<std::string, brokerRollup> brokerRollups(live::wsStore& s) {
  std::map<std::string, brokerRollup> out;
  const Value data = s.domain("kafka/topic-summary");
  const live::Value* brokers = live::asMap(live::at(data, {"summary", "broker"}));
  if (brokers == nullptr) return out;
  for (const auto& e : brokers->Entries()) {
    out[live::display(e.key)] = brokerRollup{.leader = live::i64(kw(e.value, "bytes-leader")),
                                             .replica = live::i64(kw(e.value, "bytes")),
                                             .inSync = live::boolOf(kw(e.value, "in-sync?"))};
  }
  return out;
}

// Entries that are not maps are dropped. stable_sort by the numeric id gives 1, 2, 10 instead of
// text order, and brokers with equal ids keep their snapshot order.
std::vector<Value> brokerList(live::wsStore& s) {
  std::vector<Value> out;
  const Value data = s.domain("kafka/cluster");
  for (const auto& b : live::asList(kw(data, "brokers"))) {
    if (b.IsMap()) out.push_back(b);
  }
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    return live::i64(kw(a, "broker")) < live::i64(kw(b, "broker"));
  });
  return out;
}

// Names and widths come from the same sources as the rows, so each title sits over its column.
std::string brokerHeaderLine(int width, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(brokerSortCols())), overviewWidths(width), state);
}

// Disk totals add over the roll-up, while the broker count comes from brokerList, so a broker
// missing from the roll-up is counted but adds no disk. Example: leaders 2048 and 0 give "2.0KB";
// replicas 4096 and 1024 give "5.0KB".
std::string brokerSummary(live::wsStore& s) {
  std::int64_t leader = 0, replica = 0;
  for (const auto& [id, r] : brokerRollups(s)) {
    leader = addCount(leader, r.leader);
    replica = addCount(replica, r.replica);
  }
  const std::int64_t topics = live::listLenAt(s.domain("kafka/topic-summary"), {"summary", "topic"});
  return fmt::format("brokers {} · topics {} · leader disk {} · replica disk {} · messages {}", brokerList(s).size(),
                     topics, humanBytes(leader), humanBytes(replica),
                     formatCount(static_cast<double>(sumTopicField(s, "messages"))));
}

// Joins the cluster's brokers with the roll-up by id text. A broker the roll-up lacks keeps a
// default brokerRollup and shows as URP with zero disk. Rows are sorted after the join, so the
// Status and disk columns can be sorted on too.
std::vector<shell::TreeItem> brokerOverviewItems(live::wsStore& s, int width, live::rowIndex& index) {
  const auto list = brokerList(s);
  // An empty cluster gives the single placeholder row from emptyRow.
  if (list.empty()) return emptyRow("no brokers in the snapshot yet");
  const auto rolls = brokerRollups(s);
  std::vector<brokerRow> rows;
  rows.reserve(list.size());
  for (const auto& b : list) {
    brokerRow r{.b = b, .id = live::display(kw(b, "broker"))};
    if (auto it = rolls.find(r.id); it != rolls.end()) r.roll = it->second;
    rows.push_back(std::move(r));
  }
  sortByState(rows, brokerSortCols(), sortStateFor(s, "brokers", kOverview));

  const auto st = viewStyles();
  const auto w = overviewWidths(width);
  std::vector<shell::TreeItem> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    // Each cell is sanitized before it is padded, and the padding comes before any styling, so
    // escape codes never count toward a column's width.
    const std::string id = style::Sanitize(r.id);
    const std::string host = style::Sanitize(strOf(kw(r.b, "host")));
    const std::string rack = style::Sanitize(strOf(kw(r.b, "rack")));
    // The key uses the raw id rather than the sanitized one, and brokerDetail relies on the "b|"
    // prefix to add the disk figures.
    std::string key = "b|" + r.id;
    index[key] = r.b;
    std::string line = boldStyle().Render(padCell(id, w[0]));
    line += ' ';
    // inSync is the roll-up's "in-sync?" flag; false, including the default for a broker absent
    // from the roll-up, shows URP in the error style.
    line += r.roll.inSync ? st->muted.Render(padCell("in-sync", w[1])) : st->err.Render(padCell("URP", w[1]));
    line += ' ' + padCell(host, w[2]);
    line += ' ' + st->muted.Render(padCell(style::Sanitize(live::display(kw(r.b, "port"))), w[3]));
    line += ' ' + st->muted.Render(padCell(rack, w[4]));
    line += ' ' + padCell(humanBytes(r.roll.leader), w[5]);
    line += ' ' + padCell(humanBytes(r.roll.replica), w[6]);
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = fmt::format("broker {} {} {}", id, host, rack),
                                  .Key = std::move(key),
                                  .Selectable = true});
  }
  return out;
}

// Rows come in roll-up order, which is id text order. most is the largest leader or replica figure
// of any broker, so all bars share one scale. Each broker gives three unselectable, unkeyed rows,
// leader, replica and a blank, and the index is left untouched.
std::vector<shell::TreeItem> brokerDiskItems(live::wsStore& s, int width) {
  const auto rolls = brokerRollups(s);  // ordered by id text: "10" before "9"
  if (rolls.empty()) return emptyRow("no per-broker rollup yet");
  std::int64_t most = 0;
  for (const auto& [id, r] : rolls) most = std::max({most, r.leader, r.replica});
  // Bar cells are width - 44, clamped to 10..60: width 54 gives 10, width 300 gives 60.
  const int barWidth = std::max(std::min(width - 44, 60), 10);
  const auto st = viewStyles();
  std::vector<shell::TreeItem> out;
  out.reserve(rolls.size() * 3);
  for (const auto& [rawID, r] : rolls) {
    const std::string id = style::Sanitize(rawID);
    out.push_back({.Line = boldStyle().Render(fmt::format("broker {:<3}", id)) + " " +
                           st->muted.Render(fmt::format("leader  {:>9} ", humanBytes(r.leader))) +
                           textBar(r.leader, most, barWidth),
                   .Plain = fmt::format("broker {} leader disk", id)});
    // 11 blanks span "broker " plus the three-cell id and a blank, so "replica" lines up under
    // "leader".
    out.push_back({.Line = std::string(11, ' ') + st->muted.Render(fmt::format("replica {:>9} ", humanBytes(r.replica))) +
                           textBar(r.replica, most, barWidth),
                   .Plain = fmt::format("broker {} replica disk", id)});
    out.push_back({});
  }
  return out;
}

// Non-map entries are skipped, and the rest are sorted with the Config tab's sort state before
// keys are made.
std::vector<shell::TreeItem> brokerConfigItems(live::wsStore& s, int width, live::rowIndex& index) {
  std::vector<Value> recs;
  for (const auto& m : live::asList(s.domain("kafka/broker-config"))) {
    if (m.IsMap()) recs.push_back(m);
  }
  if (recs.empty()) return emptyRow("no broker-config snapshot yet");
  sortByState(recs, configSortCols("Broker"), sortStateFor(s, "brokers", kConfig));
  const auto w = configColumns(width, kConfigFirst);
  std::vector<shell::TreeItem> out;
  out.reserve(recs.size());
  for (const auto& r : recs) {
    const std::string broker = live::display(kw(r, "broker"));
    // Named by broker and setting rather than by position, so a detail asked
    // for after a re-sort still finds the row the user chose.
    std::string key = fmt::format("cfg|{}|{}", broker, strOf(kw(r, "config")));
    // A repeated broker and setting pair gets its position among the rows added: the second
    // "num.partitions" of broker 2 becomes "cfg|2|num.partitions|1".
    if (index.contains(key)) key += fmt::format("|{}", out.size());
    index[key] = r;
    out.push_back(configRow(key, padCell(style::Sanitize(broker), w.first), r, w.config, w.value, w.source));
  }
  return out;
}

// A missing or non-map summary gives one placeholder row. Otherwise there is an unselectable head
// line and a blank row, then one selectable row per replica map. Its key "kr|i" uses the list
// position counted over skipped entries too, so a non-map entry at index 1 leaves "kr|0" and
// "kr|2".
std::vector<shell::TreeItem> brokerKraftItems(live::wsStore& s, int width, live::rowIndex& index,
                                              std::chrono::system_clock::time_point now) {
  const Value data = s.domain("kafka/kraft-summary");
  if (!data.IsMap()) return emptyRow("no kraft summary (zookeeper cluster?)");
  const auto st = viewStyles();
  const std::int64_t hw = live::i64(kw(data, "high-watermark"));
  const std::string head =
      style::Sanitize(fmt::format("leader {} · epoch {} · high-watermark {}", live::display(kw(data, "leader-id")),
                                  live::display(kw(data, "leader-epoch")), hw));
  std::vector<shell::TreeItem> out{{.Line = st->muted.Render(head), .Plain = head}, {}};
  const auto replicas = live::asList(kw(data, "brokers"));
  for (std::size_t i = 0; i < replicas.size(); ++i) {
    const Value& m = replicas[i];
    if (!m.IsMap()) continue;
    std::string key = fmt::format("kr|{}", i);
    index[key] = m;
    // The leader is labelled "leader" whatever its type; other replicas show their type text.
    const std::string role = live::boolOf(kw(m, "leader?")) ? "leader" : style::Sanitize(strOf(kw(m, "type")));
    const std::int64_t logEnd = live::i64(kw(m, "log-end-offset"));
    // Lag is measured from the high-watermark: watermark 100 and log end 90 give lag 10 and a warn
    // pill. A replica at or past the watermark gets ok.
    const std::int64_t lag = hw - logEnd;
    const std::string text =
        fmt::format("{:<9} · log-end {} · lag {} · fetched {} ago", role, logEnd, lag,
                    live::relativeAge(live::i64(kw(m, "last-fetch-timestamp")), now));
    const std::string replica = style::Sanitize(live::display(kw(m, "replica-id")));
    // The detail text is cut to width - 26, the room left after the padded replica label and the
    // pill.
    out.push_back(shell::TreeItem{.Line = boldStyle().Render(fmt::format("replica {:<6}", replica)) + " " +
                                          statusPill(lag <= 0 ? "ok" : "warn") + " " +
                                          st->muted.Render(fit(text, width - 26)),
                                  .Plain = fmt::format("replica {} {}", replica, role),
                                  .Key = std::move(key),
                                  .Selectable = true});
  }
  return out;
}

// Each aclRow keeps the entry's position in the raw list, skipped entries included, and aclItems
// sorts the rows by the ACL tab's sort state.
std::vector<shell::TreeItem> brokerACLItems(live::wsStore& s, int width, live::rowIndex& index) {
  const Value data = s.domain("kafka/acl-config");
  const auto list = live::asList(data);
  std::vector<aclRow> rows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].IsMap()) rows.push_back(aclRow{static_cast<int>(i), list[i]});
  }
  if (rows.empty()) return emptyRow("no ACLs configured (or ACL snapshot not received)");
  return aclItems(rows, width, true, "acl", index, sortStateFor(s, "brokers", kACLs));
}

// True only for keys starting with "acl|"; an empty row gives false.
bool toggleBrokerRow(const shell::Row& row) { return !row.empty() && row[0].starts_with("acl|"); }

// The record is copied out under s.mu, so the lock is released before the items are built and the
// roll-up is read.
std::vector<shell::SummaryItem> brokerDetail(live::wsStore& s, const shell::Row& row) {
  std::optional<Value> rec;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.brokerIndex.find(row[0]); it != s.brokerIndex.end()) rec = it->second;
  }
  // Reached when the row is empty or its key is not in the last published index.
  if (!rec) return {{"row", "(not found)"}};
  std::vector<shell::SummaryItem> out = recordItems(*rec, {.mask = true});
  // row is not empty here, because rec is only set when it is. The disk figures are looked up
  // again by the record's broker id, with zero used when the roll-up no longer has it.
  if (row[0].starts_with("b|")) {
    const auto rolls = brokerRollups(s);
    const auto it = rolls.find(live::display(kw(*rec, "broker")));
    const brokerRollup r = it == rolls.end() ? brokerRollup{} : it->second;
    out.push_back({"leader disk", humanBytes(r.leader)});
    out.push_back({"replica disk", humanBytes(r.replica)});
  }
  return out;
}

// Starts from the generic tabbed resource and overrides name, key, detail and toggle. The lambda
// captures the shared_ptr by value, keeping the store alive for as long as the resource.
shell::Resource brokerResource(const std::shared_ptr<live::wsStore>& s) {
  shell::Resource r = tabbedResource(s, brokersDef());
  r.Name = "Brokers";
  r.Key = "brokers";
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return brokerDetail(*s, row);
  };
  r.OnToggleRow = toggleBrokerRow;
  return r;
}

}  // namespace views
