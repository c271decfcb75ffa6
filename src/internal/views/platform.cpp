/*
 * Builds the Platform view from the platform Kafka and Flink inventory snapshots and a census of
 * schema registries, Connect and ksqlDB clusters. The inventory keeps one record per cluster id,
 * chosen by tenant. The census joins advice ids with the scope ids of received snapshot entries.
 * platformRows produces the rows and fills a row index keyed like "k|id" or "connect|id", and
 * platformTree swaps that index into the store's platformIndex under the lock. platformDetail
 * later looks a row's key up in that index to show its record, and platformStatus gathers the
 * counts for the status line.
 */
#include "internal/views/platform.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/flink.hpp"
#include "internal/views/record_items.hpp"
#include "internal/views/signals_card.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using live::Value;

namespace {

// The tenant whose record a duplicate of another tenant displaces in platformRecordsOf.
constexpr std::string_view kGlobalTenant = "__platform_global";
// The most subjects a schema registry's detail lists before a "+N more" line.
constexpr std::size_t kSubjectsShown = 100;

// One census section: its header title, the kind used for advice lookup, labels and row keys, and
// the snapshot domain its entries come from.
struct censusKind {
  std::string_view title;
  std::string_view kind;
  std::string_view domain;
};

constexpr censusKind kCensus[] = {
    {"SCHEMA REGISTRIES", "schema", "kafka/schema-registry-summary"},
    {"CONNECT CLUSTERS", "connect", "kafka/connect"},
    {"KSQLDB CLUSTERS", "ksqldb", "kafka/ksqldb"},
};

// Element count of a list value, made signed so it formats alongside i64 counts.
std::int64_t len(const Value& v) { return static_cast<std::int64_t>(live::asList(v).size()); }

// The data of a platform domain. The inventory is the tenant's, not a
// cluster's: the current cluster's entry when there is one, else the first.
Value platformData(live::wsStore& s, std::string_view domain) {
  // Waits at most kUILockWait for the lock; on timeout the view gets an empty value instead of
  // blocking the frame. On success the guard adopts the held lock and releases it on every return
  // path.
  if (!s.tryLockFor(live::kUILockWait)) return Value();
  std::lock_guard lk(s.mu, std::adopt_lock);
  if (const auto* e = s.domainEntry(domain)) return e->data;
  auto all = s.domainEntriesLocked(domain);
  return all.empty() ? Value() : all.front()->data;
}

// A census member's summary of its entry's data (with colour).
std::string censusSummary(std::string_view kind, const Value& data) {
  // Each kind formats its own counts. Any kind other than schema or connect is formatted as
  // ksqldb.
  const auto st = viewStyles();
  if (kind == "schema") {
    return st->muted.Render(fmt::format("{} subjects · {} deleted", len(kw(data, "subjects")),
                                        len(kw(data, "deleted-subjects"))));
  }
  if (kind == "connect") {
    const Value& sum = kw(data, "summary");
    std::string out = st->muted.Render(fmt::format("{} connectors · {} tasks running",
                                                   live::i64(kw(sum, "n-connectors")),
                                                   live::i64(kw(sum, "n-running-tasks"))));
    // The failed part is appended, in the error style, only when at least one task has failed, so
    // zero shows nothing.
    if (const auto failed = live::i64(kw(sum, "n-failed-tasks")); failed >= 1) {
      out += st->err.Render(fmt::format(" · {} failed", failed));
    }
    return out;
  }
  return st->muted.Render(fmt::format("{} streams · {} tables · {} queries", len(kw(data, "streams")),
                                      len(kw(data, "tables")), len(kw(data, "queries"))));
}

// A bold header with its count, for example "CONNECT CLUSTERS [2]"; the plain text is the title
// without the count.
shell::TreeItem header(std::string_view title, std::size_t n) {
  return {.Line = boldStyle().Render(fmt::format("{} [{}]", title, n)), .Plain = std::string(title)};
}

// A muted note row whose plain text is the shorter text given separately.
shell::TreeItem note(std::string_view text, std::string_view plain) {
  return {.Line = viewStyles()->muted.Render(text), .Plain = std::string(plain)};
}

}  // namespace

// The first record seen for an id is held until a better one replaces it. Non-map items and
// records without a cluster id are skipped.
std::vector<platformRecord> platformRecordsOf(const Value& data, const std::string& tenant) {
  std::map<std::string, platformRecord> held;
  for (const auto& m : live::asList(data)) {
    if (!m.IsMap()) continue;
    platformRecord r{.id = strOf(kw(m, "cluster-id")),
                     .tenant = strOf(kw(m, "tenant-id")),
                     .observed = live::i64(kw(m, "last-observed")),
                     .rec = m};
    if (r.id.empty()) continue;
    auto it = held.find(r.id);
    if (it == held.end()) {
      held.emplace(r.id, std::move(r));
      continue;
    }
    const platformRecord& h = it->second;
    // A later record is better when it is the current tenant's and the held one is not, or when
    // the held one is global and the later one is neither global nor the held tenant's. For
    // example, global then other gives other, and other then acme, with acme current, gives acme.
    const bool better = (r.tenant == tenant && h.tenant != tenant) ||
                        (h.tenant != tenant && h.tenant == kGlobalTenant && r.tenant != kGlobalTenant);
    if (better) it->second = std::move(r);
  }
  // The records come out in id order, because the std::map holds them by id.
  std::vector<platformRecord> out;
  out.reserve(held.size());
  for (auto& [id, r] : held) out.push_back(std::move(r));
  return out;
}

std::vector<platformRecord> platformRecords(live::wsStore& s, std::string_view domain, const std::string& tenant) {
  return platformRecordsOf(platformData(s, domain), tenant);
}

// Each element of :topics is a list whose first item is the topic name. Each non-empty element
// counts as one partition, and distinct names count as topics. For example, [t1 0] [t1 1] [] "x"
// [t2 0] gives 2 topics and 3 partitions.
std::pair<std::int64_t, std::int64_t> kafkaInventoryStats(const Value& rec) {
  std::set<std::string> topics;
  std::int64_t partitions = 0;
  for (const auto& p : live::asList(kw(rec, "topics"))) {
    auto items = live::asList(p);
    if (items.empty()) continue;
    ++partitions;
    topics.insert(live::display(items[0]));
  }
  return {static_cast<std::int64_t>(topics.size()), partitions};
}

// Unions the kind's advice ids with the second key item (the scope id) of each domain entry, so a
// member both advised and received counts once.
std::int64_t censusCount(live::wsStore& s, std::string_view kind, std::string_view domain) {
  std::lock_guard lk(s.mu);
  std::set<std::string> ids;
  if (auto it = s.resourceCensus.find(std::string(kind)); it != s.resourceCensus.end()) ids = it->second;
  for (const auto* e : s.domainEntriesLocked(domain)) {
    if (e->key.size() >= 2) ids.insert(live::display(e->key.Items()[1]));
  }
  return static_cast<std::int64_t>(ids.size());
}

std::int64_t kafkaClusterCount(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  // The current cluster is added to the advised set, so it counts once even when advice also names
  // it.
  std::set<std::string> ids = s.adviceClusters;
  if (!s.cluster.empty()) ids.insert(s.cluster);
  return static_cast<std::int64_t>(ids.size());
}

std::string platformStatus(live::wsStore& s) {
  // kCensus[0], [1] and [2] must stay schema, connect and ksqldb, or the census counts would
  // appear under the wrong words.
  const auto [flink, jobs] = flinkCounts(s);
  std::string line = fmt::format("kafka {} · flink {} ({} jobs) · schema registries {} · connect {} · ksqldb {}",
                                 kafkaClusterCount(s), flink, jobs, censusCount(s, "schema", kCensus[0].domain),
                                 censusCount(s, "connect", kCensus[1].domain),
                                 censusCount(s, "ksqldb", kCensus[2].domain));
  // The health part is appended only when signalsHealth reports it present.
  if (const auto h = signalsHealth(s); h.present) {
    line += fmt::format("   {} health {}% ({} err / {} warn)", signalDot(h.status), h.percentage, h.errors,
                        h.warnings);
  }
  return line;
}

std::vector<shell::TreeItem> platformRows(live::wsStore& s, int width, live::rowIndex& index) {
  // Tenant and current cluster are copied under the lock, which is released before platformRecords
  // locks again through platformData.
  std::string tenant, current;
  {
    std::lock_guard lk(s.mu);
    if (s.client) tenant = s.client->Ctx.TenantID;
    current = s.cluster;
  }
  const auto kafka = platformRecords(s, "platform/kafka-clusters", tenant);
  const auto flink = platformRecords(s, "platform/flink-clusters", tenant);
  const auto now = std::chrono::system_clock::now();
  const auto st = viewStyles();
  std::vector<shell::TreeItem> rows;

  rows.push_back(header("KAFKA CLUSTERS", kafka.size()));
  // An empty inventory still gets its [0] header plus a note row.
  if (kafka.empty()) {
    rows.push_back(note("  platform inventory not received — classic deployments serve only the census above",
                        "no platform kafka inventory"));
  }
  for (const auto& r : kafka) {
    const auto [topics, partitions] = kafkaInventoryStats(r.rec);
    const std::string id = style::Sanitize(r.id), tenantText = style::Sanitize(r.tenant);
    const std::string summary = fmt::format("{} topics · {} partitions · tenant {} · observed {} ago · {}", topics,
                                            partitions, tenantText, live::relativeAge(r.observed, now), id);
    // Labels, ids and tenants come from deployment data and are sanitised for drawing, while the
    // raw id stays in the row key and the index.
    const std::string label = style::Sanitize(s.labelFor("cluster", r.id));
    std::string key = "k|" + r.id;
    index.emplace(key, r.rec);
    // The current cluster gets a dot in a two-column gutter and other rows get two spaces, so
    // labels line up. The label is padded to 26 columns and the summary is fitted to the width
    // minus 34.
    rows.push_back({.Line = "  " + (r.id == current ? st->ok.Render("● ") : std::string("  ")) + padCell(label, 26) +
                            " " + st->muted.Render(fit(summary, width - 34)),
                    .Plain = fmt::format("{} {} kafka {}", label, id, tenantText),
                    .Key = std::move(key),
                    .Selectable = true});
  }
  // An empty item separates sections and draws as a blank line.
  rows.push_back({});

  rows.push_back(header("FLINK CLUSTERS", flink.size()));
  if (flink.empty()) rows.push_back(note("  no flink clusters in the platform inventory", "no platform flink inventory"));
  for (const auto& r : flink) {
    const Value& sum = kw(r.rec, "summary");
    const std::string id = style::Sanitize(r.id), tenantText = style::Sanitize(r.tenant);
    const std::string summary =
        fmt::format("v{} · {} jobs running · slots {}/{} free · TMs {} · observed {} ago · {}",
                    style::Sanitize(strOf(kw(sum, "flink-version"))), live::i64(kw(sum, "jobs-running")),
                    live::i64(kw(sum, "slots-available")), live::i64(kw(sum, "slots-total")),
                    live::i64(kw(sum, "taskmanagers")), live::relativeAge(r.observed, now), id);
    const std::string label = style::Sanitize(s.labelFor("flink", r.id));
    std::string key = "f|" + r.id;
    index.emplace(key, r.rec);
    rows.push_back({.Line = "    " + padCell(label, 26) + " " + st->muted.Render(fit(summary, width - 34)),
                    .Plain = fmt::format("{} {} flink {}", label, id, tenantText),
                    .Key = std::move(key),
                    .Selectable = true});
  }

  // Entries and advice ids are read under one lock and copied out, so the rows below are built
  // without holding it.
  for (const auto& c : kCensus) {
    std::map<std::string, Value> byScope;
    std::set<std::string> members;
    {
      std::lock_guard lk(s.mu);
      for (const auto* e : s.domainEntriesLocked(c.domain)) {
        // emplace keeps the first entry when several share a scope id.
        if (e->key.size() >= 2) byScope.emplace(live::display(e->key.Items()[1]), e->data);
      }
      if (auto it = s.resourceCensus.find(std::string(c.kind)); it != s.resourceCensus.end()) members = it->second;
    }
    for (const auto& [id, data] : byScope) members.insert(id);
    rows.push_back({});
    rows.push_back(header(c.title, members.size()));
    if (members.empty()) rows.push_back(note("  none advertised", "none"));
    for (const auto& rawID : members) {
      const std::string id = style::Sanitize(rawID);
      std::string key = std::string(c.kind) + "|" + rawID;
      auto entry = byScope.find(rawID);
      const bool have = entry != byScope.end();
      // A member advertised but not received shows the awaiting summary and is not selectable,
      // since nothing is indexed for it.
      std::string summary = st->muted.Render("awaiting snapshot…");
      if (have) {
        // Only map data goes into the index. A row whose data is not a map is still selectable,
        // but its detail is not found.
        if (entry->second.IsMap()) index.emplace(key, entry->second);
        summary = censusSummary(c.kind, entry->second);
      }
      const std::string label = style::Sanitize(s.labelFor(c.kind, rawID));
      rows.push_back({.Line = "    " + padCell(label, 30) + " " +
                              fit(summary + st->muted.Render(" · " + id), width - 38),
                      .Plain = fmt::format("{} {} {}", label, id, c.kind),
                      .Key = std::move(key),
                      .Selectable = have});
    }
  }
  return rows;
}

std::vector<shell::TreeItem> platformTree(live::wsStore& s, int width) {
  // The rows are built into a local index without the lock, and the whole index is then swapped
  // in, so a reader sees either the old index or the new one.
  live::rowIndex index;
  auto rows = platformRows(s, width, index);
  {
    std::lock_guard lk(s.mu);
    s.platformIndex.swap(index);
  }
  return rows;  // the old index is freed here, outside the lock
}

// The lookup uses the index the last build published, so a row that build did not index reports
// "(not found)".
std::vector<shell::SummaryItem> platformDetail(live::wsStore& s, const shell::Row& row) {
  Value rec;
  bool found = false;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.platformIndex.find(row[0]); it != s.platformIndex.end()) {
      rec = it->second;
      found = true;
    }
  }
  if (!found) return {{"cluster", "(not found)"}};
  const std::string& key = row[0];
  // The id is the key after its first '|'. No kind contains '|', so an id that does contain one
  // stays whole.
  const std::string id = style::Sanitize(key.substr(key.find('|') + 1));
  auto text = [](const Value& v) { return style::Sanitize(strOf(v)); };
  std::vector<shell::SummaryItem> out;
  // Census kinds are told apart by key prefix; k| and f| inventory records fall through to the
  // shared lines below.
  if (key.starts_with("schema|")) {
    const auto subjects = live::asList(kw(rec, "subjects"));
    out.push_back({"Registry", id});
    out.push_back({"Subjects", fmt::format("{}", subjects.size())});
    // At most kSubjectsShown subjects are listed. For example, 150 subjects give 100 lines plus
    // "+50 more".
    for (std::size_t i = 0; i < subjects.size() && i < kSubjectsShown; ++i) {
      out.push_back({"  " + text(kw(subjects[i], "subject")), text(kw(subjects[i], "topic"))});
    }
    if (subjects.size() > kSubjectsShown) out.push_back({"…", fmt::format("+{} more", subjects.size() - kSubjectsShown)});
    return out;
  }
  if (key.starts_with("connect|")) {
    out.push_back({"Connect cluster", id});
    for (const auto& c : live::asList(kw(rec, "connectors"))) {
      out.push_back({"  " + text(kw(c, "name")),
                     fmt::format("{} · {} · {} tasks", text(kw(c, "type")), text(kw(c, "state")), len(kw(c, "tasks")))});
    }
    return out;
  }
  if (key.starts_with("ksqldb|")) {
    out.push_back({"ksqlDB cluster", id});
    for (const char* k : {"streams", "tables", "queries"}) out.push_back({k, fmt::format("{}", len(kw(rec, k)))});
    return out;
  }
  out.push_back({"Cluster", text(kw(rec, "cluster-id"))});
  out.push_back({"Tenant", text(kw(rec, "tenant-id"))});
  out.push_back({"Last observed", live::display(live::epochMillisAny(kw(rec, "last-observed")))});
  out.push_back({"Materialized", live::display(live::epochMillisAny(kw(rec, "materialized")))});
  if (key.starts_with("k|")) {
    const auto [topics, partitions] = kafkaInventoryStats(rec);
    out.push_back({"Topics", fmt::format("{}", topics)});
    out.push_back({"Partitions", fmt::format("{}", partitions)});
  }
  // The record's summary map follows the fixed fields as indented key lines.
  for (auto& item : recordItems(kw(rec, "summary"), {.indent = "  "})) out.push_back(std::move(item));
  return out;
}

const tabbedDef& platformDef() {
  // Built on the first call and reused after it; the single tab builds its rows through
  // platformRows at the load's width.
  static const tabbedDef def{
      .sortName = "platform",
      .tabs = {{.title = "Platform",
                .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes&) {
                  return platformRows(s, at.width, index);
                }}},
      .fields = {.index = &live::wsStore::platformIndex},
      // The counts take the store lock: built with the load, drawn from the frame.
      .notes = [](live::wsStore& s, const tabLoad&, loadNotes& n) { n.text["status"] = platformStatus(s); },
      .status = [](const tabFrame& f) { return f.notes->textOf("status"); },
  };
  return def;
}

shell::Resource platformResource(const std::shared_ptr<live::wsStore>& s) {
  // Starts from the skeleton's resource and sets the name, key and row detail; the lambda's copy
  // of the shared pointer keeps the store alive while the detail function exists.
  shell::Resource r = tabbedResource(s, platformDef());
  r.Name = "Platform";
  r.Key = "platform";
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return platformDetail(*s, row);
  };
  return r;
}

}  // namespace views
