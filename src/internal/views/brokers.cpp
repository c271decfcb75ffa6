#include "internal/views/brokers.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/acl_table.hpp"
#include "internal/views/config_table.hpp"
#include "internal/views/display.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "internal/views/topics.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

const std::vector<std::string> brokerTabs = {"Overview", "Disk", "Config", "KRaft", "ACLs"};

namespace {

constexpr int kOverview = 0, kDisk = 1, kConfig = 2, kKRaft = 3, kACLs = 4;
constexpr int kConfigFirst = 6;  // the wanted width of the Config tab's Broker column

int hostWidth(int width) { return std::max(width - 74, 16); }

std::vector<int> overviewWidths(int width) { return {8, 9, hostWidth(width), 7, 14, 13, 13}; }

// What the status block reads of the store lock's fields.
struct statusFields {
  int tab = 0;
  int width = 0;
};

statusFields readStatusFields(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return {s.brokerTab, s.brokerWidth};
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The status block from its parts; the charts and summary are given, as the
// view computes them on its background loads rather than on every frame.
std::string statusText(live::wsStore& s, const statusFields& f, const std::string& charts,
                       const std::string& summary) {
  const int width = f.width == 0 ? 100 : f.width;
  std::vector<std::string> lines{subTabStrip(brokerTabs, f.tab)};
  switch (f.tab) {
    case kOverview:
      lines.push_back(charts);
      lines.push_back(viewStyles()->muted.Render(summary));
      lines.push_back(brokerHeaderLine(width, sortStateFor(s, "brokers", kOverview)));
      break;
    case kConfig:
      lines.push_back(configHeaderLine(width, "Broker", kConfigFirst, sortStateFor(s, "brokers", f.tab)));
      break;
    case kACLs:
      lines.push_back(aclHeaderLine(width, true, sortStateFor(s, "brokers", f.tab)));
      break;
    default:
      break;
  }
  return joinLines(lines);
}

// The charts and summary of the last tree build, for the status block drawn
// on every frame; and the last status fields, for a frame that finds the
// store lock busy.
struct brokersCache {
  std::mutex mu;
  bool have = false;
  std::string charts;
  std::string summary;
  statusFields last;
};

}  // namespace

void cycleBrokerTab(live::wsStore& s, int step) {
  // Runs on the UI loop: the lock is tried, not waited for; a step that
  // finds the store busy is dropped.
  if (s.tryLockFor(live::kUILockWait)) {
    s.brokerTab = std::clamp(s.brokerTab + step, 0, static_cast<int>(brokerTabs.size()) - 1);
    s.mu.unlock();
  }
  s.signal();
}

int brokerTabIndex(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return s.brokerTab;
}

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

std::string brokerStatus(live::wsStore& s) {
  const statusFields f = readStatusFields(s);
  if (f.tab != kOverview) return statusText(s, f, {}, {});
  return statusText(s, f, topicCharts(s, f.width == 0 ? 100 : f.width), brokerSummary(s));
}

std::vector<shell::TreeItem> brokersTree(live::wsStore& s, int width, int /*height*/) {
  int tab = 0;
  {
    std::lock_guard lk(s.mu);
    s.brokerWidth = width;
    tab = s.brokerTab;
  }
  live::rowIndex index;
  std::vector<shell::TreeItem> rows;
  switch (tab) {
    case kDisk:
      rows = brokerDiskItems(s, width);
      break;
    case kConfig:
      rows = brokerConfigItems(s, width, index);
      break;
    case kKRaft:
      rows = brokerKraftItems(s, width, index, std::chrono::system_clock::now());
      break;
    case kACLs:
      rows = brokerACLItems(s, width, index);
      break;
    default:
      rows = brokerOverviewItems(s, width, index);
      break;
  }
  {
    std::lock_guard lk(s.mu);
    s.brokerIndex.swap(index);
  }
  return rows;  // the old index is freed here, outside the lock
}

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

std::string brokerHeaderLine(int width, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(brokerSortCols())), overviewWidths(width), state);
}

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

std::vector<shell::TreeItem> brokerOverviewItems(live::wsStore& s, int width, live::rowIndex& index) {
  const auto list = brokerList(s);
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
    const std::string id = style::Sanitize(r.id);
    const std::string host = style::Sanitize(strOf(kw(r.b, "host")));
    const std::string rack = style::Sanitize(strOf(kw(r.b, "rack")));
    std::string key = "b|" + r.id;
    index[key] = r.b;
    std::string line = boldStyle().Render(padCell(id, w[0]));
    line += ' ';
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

std::vector<shell::TreeItem> brokerDiskItems(live::wsStore& s, int width) {
  const auto rolls = brokerRollups(s);  // ordered by id text: "10" before "9"
  if (rolls.empty()) return emptyRow("no per-broker rollup yet");
  std::int64_t most = 0;
  for (const auto& [id, r] : rolls) most = std::max({most, r.leader, r.replica});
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
    out.push_back({.Line = std::string(11, ' ') + st->muted.Render(fmt::format("replica {:>9} ", humanBytes(r.replica))) +
                           textBar(r.replica, most, barWidth),
                   .Plain = fmt::format("broker {} replica disk", id)});
    out.push_back({});
  }
  return out;
}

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
    if (index.contains(key)) key += fmt::format("|{}", out.size());
    index[key] = r;
    out.push_back(configRow(key, padCell(style::Sanitize(broker), w.first), r, w.config, w.value, w.source));
  }
  return out;
}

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
    const std::string role = live::boolOf(kw(m, "leader?")) ? "leader" : style::Sanitize(strOf(kw(m, "type")));
    const std::int64_t logEnd = live::i64(kw(m, "log-end-offset"));
    const std::int64_t lag = hw - logEnd;
    const std::string text =
        fmt::format("{:<9} · log-end {} · lag {} · fetched {} ago", role, logEnd, lag,
                    live::relativeAge(live::i64(kw(m, "last-fetch-timestamp")), now));
    const std::string replica = style::Sanitize(live::display(kw(m, "replica-id")));
    out.push_back(shell::TreeItem{.Line = boldStyle().Render(fmt::format("replica {:<6}", replica)) + " " +
                                          statusPill(lag <= 0 ? "ok" : "warn") + " " +
                                          st->muted.Render(fit(text, width - 26)),
                                  .Plain = fmt::format("replica {} {}", replica, role),
                                  .Key = std::move(key),
                                  .Selectable = true});
  }
  return out;
}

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

bool toggleBrokerRow(const shell::Row& row) { return !row.empty() && row[0].starts_with("acl|"); }

std::vector<shell::SummaryItem> brokerDetail(live::wsStore& s, const shell::Row& row) {
  std::optional<Value> rec;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.brokerIndex.find(row[0]); it != s.brokerIndex.end()) rec = it->second;
  }
  if (!rec) return {{"row", "(not found)"}};
  const bool sensitive = live::boolOf(kw(*rec, "sensitive?"));
  std::vector<shell::SummaryItem> out;
  for (const auto& name : live::sortedKeyNames(*rec)) {
    std::string value = sensitive && name == "value" ? "••••••" : live::display(live::valueByName(*rec, name));
    out.push_back({style::Sanitize(name), style::Sanitize(value)});
  }
  if (row[0].starts_with("b|")) {
    const auto rolls = brokerRollups(s);
    const auto it = rolls.find(live::display(kw(*rec, "broker")));
    const brokerRollup r = it == rolls.end() ? brokerRollup{} : it->second;
    out.push_back({"leader disk", humanBytes(r.leader)});
    out.push_back({"replica disk", humanBytes(r.replica)});
  }
  return out;
}

shell::Resource brokerResource(const std::shared_ptr<live::wsStore>& s) {
  auto cache = std::make_shared<brokersCache>();
  return {
      .Name = "Brokers",
      .Key = "brokers",
      .Tree = [s, cache](int width, int height) -> rt::Result<std::vector<shell::TreeItem>> {
        auto rows = brokersTree(*s, width, height);
        // The costly parts of the status block, computed here rather than on
        // every frame (also on the other tabs, so that stepping back to
        // Overview finds them ready).
        std::string charts = topicCharts(*s, width);
        std::string summary = brokerSummary(*s);
        std::lock_guard lk(cache->mu);
        cache->have = true;
        cache->charts = std::move(charts);
        cache->summary = std::move(summary);
        return rows;
      },
      .Status = [s, cache]() -> std::string {
        // Drawn several times a frame on the UI loop: the lock is tried, not
        // waited for; a busy store shows the fields of the last frame.
        std::lock_guard lk(cache->mu);
        if (s->tryLockFor(std::chrono::milliseconds(0))) {
          cache->last = {s->brokerTab, s->brokerWidth};
          s->mu.unlock();
        }
        const statusFields& f = cache->last;
        if (f.tab == kOverview && !cache->have) {
          // Before the first build: computed once, then kept.
          cache->charts = topicCharts(*s, f.width == 0 ? 100 : f.width);
          cache->summary = brokerSummary(*s);
          cache->have = true;
        }
        return statusText(*s, f, cache->charts, cache->summary);
      },
      .RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
        return brokerDetail(*s, row);
      },
      .Live = true,
      .Ready = [s] { return s->hydrated(); },
      .OnToggleRow = toggleBrokerRow,
      .OnCycleTab = [s](int step) { cycleBrokerTab(*s, step); },
      .Sort = shell::SortSpec{.Tab = [s] { return brokerTabIndex(*s); },
                              .TabColumns = [](int tab) { return brokerSortColumns(tab); },
                              .Apply = sortSpec(s, "brokers")},
  };
}

}  // namespace views
