/*
 * Builds the Flink tree of clusters, jobs and task managers from the live store, and wires it into
 * a shell resource. flinkRows copies what it needs under the store lock, decides which clusters
 * are expanded, renders the rows, and publishes the jobs and task-manager indexes. It also
 * publishes an atomically swapped row table, so callbacks on the UI loop can resolve a row key
 * without the lock. makeFlinkView runs flinkRows on a tabbed skeleton, and toggleFlinkRow's edits
 * to expandedFlink show up at the next build. The free helpers format durations, job state pills,
 * task rollups, record rates, plan descriptions and a plan's topological order.
 */
#include "internal/views/flink.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

// Each branch truncates to whole units. For example, 5,400,000 ms gives "1h30m", 90,061,000 ms
// gives "1d1h", and 999 ms gives "0s".
std::string fmtDurationMs(std::int64_t ms) {
  if (ms <= 0) return "-";
  if (ms < 60'000) return fmt::format("{}s", ms / 1000);
  if (ms < 3'600'000) return fmt::format("{}m", ms / 60'000);
  if (ms < 86'400'000) return fmt::format("{}h{:02}m", ms / 3'600'000, ms % 3'600'000 / 60'000);
  return fmt::format("{}d{}h", ms / 86'400'000, ms % 86'400'000 / 3'600'000);
}

std::string flinkJobPill(std::string_view state) {
  const auto st = viewStyles();
  // The state is padded to 9 columns so that pills of different states line up.
  std::string text = fmt::format("● {:<9}", style::Sanitize(state));
  if (state == "FAILED" || state == "FAILING") return st->err.Render(text);
  if (state == "RUNNING" || state == "FINISHED") return st->ok.Render(text);
  return st->warn.Render(text);
}

// The names come in the order sortedKeyNames gives. For {RUNNING: 3, FAILED: 0, FINISHED: 2},
// FAILED is skipped because its count is 0.
std::string taskRollup(const Value& counts) {
  std::string out;
  for (const auto& name : live::sortedKeyNames(counts)) {
    const std::int64_t n = live::i64(live::valueByName(counts, name));
    if (n <= 0) continue;
    if (!out.empty()) out += " · ";
    out += fmt::format("{} {}", n, name);
  }
  return out.empty() ? "no tasks" : out;
}

std::pair<double, double> jobRates(const Value& job) {
  double in = 0, out = 0;
  // Vertices that are not maps are skipped, so a malformed entry adds nothing to either sum.
  for (const auto& v : live::asList(kw(job, "vertices"))) {
    if (!v.IsMap()) continue;
    const Value& m = kw(v, "metrics");
    in += f64(kw(m, "read-records-delta"));
    out += f64(kw(m, "write-records-delta"));
  }
  return {in, out};
}

std::string cleanDesc(std::string_view text) {
  auto replaceAll = [](std::string s, std::string_view from, std::string_view to) {
    // The search resumes just past the inserted text, so a replacement is never scanned again. For
    // example, "a<br/>+- b" becomes "a +- b" and then "a + b".
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
    return s;
  };
  std::string s = replaceAll(replaceAll(std::string(text), "<br/>", " "), "+- ", "+ ");
  std::string out;
  bool blank = false;
  // Any run of white space becomes one space, and only when a non-blank character follows. This
  // drops both leading and trailing blanks.
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Kahn's algorithm. pending holds each node's unresolved input count, and next maps an id to the
// ids that consume it.
std::vector<Value> flinkTopoOrder(const std::vector<Value>& nodes) {
  std::unordered_map<std::string, std::size_t> pos;
  std::unordered_map<std::string, std::size_t> pending;
  std::unordered_map<std::string, std::vector<std::string>> next;
  std::vector<std::string> ids;
  ids.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    ids.push_back(strOf(kw(nodes[i], "id")));
    pos[ids.back()] = i;
    pending[ids.back()] = live::asList(kw(nodes[i], "inputs")).size();
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // An input id that no node declares still gets a next entry, but it is never emitted. Its
    // consumers stay pending, and the function returns the list unchanged.
    for (const auto& in : live::asList(kw(nodes[i], "inputs"))) next[strOf(kw(in, "id"))].push_back(ids[i]);
  }
  auto byPos = [&](const std::string& a, const std::string& b) { return pos[a] < pos[b]; };
  std::vector<std::string> ready;
  for (const auto& [id, n] : pending) {
    if (n == 0) ready.push_back(id);
  }
  // Ready ids are re-sorted by original position after every step, so ties keep list order. For
  // [A, B(input A), C], ready is [A, C]. A is emitted, B becomes ready, and [B, C] are emitted in
  // that order.
  std::sort(ready.begin(), ready.end(), byPos);
  std::vector<Value> out;
  out.reserve(nodes.size());
  while (!ready.empty()) {
    const std::string id = ready.front();
    ready.erase(ready.begin());
    out.push_back(nodes[pos[id]]);
    for (const auto& succ : next[id]) {
      if (--pending[succ] == 0) ready.push_back(succ);
    }
    std::sort(ready.begin(), ready.end(), byPos);
  }
  // Fewer outputs than inputs means a cycle, a dangling input or a repeated id (pos and pending
  // hold one entry per id), so the input order is kept.
  return out.size() < nodes.size() ? nodes : out;
}

// The row key is the row's first cell. The loaded shared_ptr keeps this snapshot alive even if a
// concurrent build stores a new table.
std::optional<flinkRowRef> flinkView::row(const shell::Row& r) const {
  if (r.empty()) return std::nullopt;
  auto table = rows.load();
  auto it = table->find(r[0]);
  if (it == table->end()) return std::nullopt;
  return it->second;
}

void flinkView::setJobState(std::string_view jid, std::string_view state) {
  // Copy-on-write: a private copy is edited and then stored, so readers holding the old table
  // never see a partial change. The next flinkRows build replaces the table wholesale.
  auto table = std::make_shared<flinkRowTable>(*rows.load());
  for (auto& [key, ref] : *table) {
    // Every job row with that jid is updated, including "#n" duplicates and the same jid under
    // other clusters.
    if (ref.kind != flinkRowRef::Kind::Job || ref.id != jid) continue;
    ref.state = std::string(state);
    ref.rec = live::withFields(ref.rec, {{"state", Value::String(state)}});
  }
  rows.store(std::move(table));
}

std::pair<int, std::int64_t> flinkCounts(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  // Starts from the advertised ids so that clusters without a snapshot yet are still counted. Only
  // received snapshots add to running.
  std::set<std::string> ids = s.flinkClusters;
  std::int64_t running = 0;
  for (const live::wsEntry* e : s.domainEntriesLocked("flink/cluster")) {
    auto key = live::asList(e->key);
    // Entries whose key has fewer than two elements carry no cluster id and are ignored here, as
    // in collectLocked.
    if (key.size() < 2) continue;
    ids.insert(live::display(key[1]));
    running += live::i64(live::at(e->data, {"summary", "jobs-running"}));
  }
  return {static_cast<int>(ids.size()), running};
}

namespace {

// One cluster as the tree sees it.
struct clusterRec {
  std::string id;
  std::string label;
  Value summary;
  std::vector<Value> tms;
  std::vector<Value> jobs;
  // Filled in by flinkRows from expandedFlink or the default, after collection.
  bool expanded = false;
};

// The cluster entries by id, then their jobs: with the store lock held.
std::vector<clusterRec> collectLocked(live::wsStore& s) {
  std::vector<clusterRec> out;
  for (const live::wsEntry* e : s.domainEntriesLocked("flink/cluster")) {
    auto key = live::asList(e->key);
    if (key.size() < 2) continue;
    clusterRec c{.id = live::display(key[1])};
    const Value& summary = kw(e->data, "summary");
    if (summary.IsMap()) c.summary = summary;
    for (const auto& tm : live::asList(kw(e->data, "taskmanagers"))) {
      if (tm.IsMap()) c.tms.push_back(tm);
    }
    out.push_back(std::move(c));
  }
  // Sorted by id so that cluster order is stable across builds regardless of how the entries are
  // enumerated.
  std::stable_sort(out.begin(), out.end(), [](const clusterRec& a, const clusterRec& b) { return a.id < b.id; });
  std::unordered_map<std::string, const live::wsEntry*> jobs;
  for (const live::wsEntry* e : s.domainEntriesLocked("flink/jobs-summary")) {
    auto key = live::asList(e->key);
    // emplace keeps the first jobs-summary entry seen for a cluster id.
    if (key.size() >= 2) jobs.emplace(live::display(key[1]), e);
  }
  for (auto& c : out) {
    auto it = jobs.find(c.id);
    if (it == jobs.end()) continue;
    for (const auto& j : live::asList(kw(it->second->data, "jobs"))) {
      if (j.IsMap()) c.jobs.push_back(j);
    }
    std::stable_sort(c.jobs.begin(), c.jobs.end(),
                     [](const Value& a, const Value& b) { return strOf(kw(a, "name")) < strOf(kw(b, "name")); });
  }
  for (auto& c : out) {
    // As labelFor reads it, without taking the lock again.
    auto label = s.labels.find("flink|" + c.id);
    c.label = label == s.labels.end() || label->second.empty() ? c.id : label->second;
  }
  return out;
}

// A key not taken yet in `table`: `key`, else `key#2`, `key#3`, ...
std::string uniqueKey(const flinkRowTable& table, std::string key) {
  if (!table.contains(key)) return key;
  for (int n = 2;; ++n) {
    std::string k = fmt::format("{}#{}", key, n);
    if (!table.contains(k)) return k;
  }
}

std::string clusterLine(const clusterRec& c, bool expandable, int width) {
  const auto st = viewStyles();
  const Value& sm = c.summary;
  const std::int64_t running = live::i64(kw(sm, "jobs-running"));
  const std::int64_t failed = live::i64(kw(sm, "jobs-failed"));
  const std::string version = style::Sanitize(strOf(kw(sm, "flink-version")));
  std::string summary = st->muted.Render(fmt::format("v{:<7}  {} jobs running", version, running));
  if (failed > 0) summary += st->err.Render(fmt::format(" · {} failed", failed));
  summary += st->muted.Render(fmt::format("   slots {}/{} free   TMs {} · {}", live::i64(kw(sm, "slots-available")),
                                          live::i64(kw(sm, "slots-total")), live::i64(kw(sm, "taskmanagers")),
                                          style::Sanitize(c.id)));
  // Non-expandable clusters get two spaces so their labels align with the marked ones.
  const char* marker = !expandable ? "  " : c.expanded ? "▾ " : "▸ ";
  // The label takes a 24-column cell, and the summary is fitted to what remains after the fixed 44
  // columns. Any failed job turns the pill to error.
  return boldStyle().Render(marker + padCell(style::Sanitize(c.label), 24)) + "  " +
         statusPill(failed >= 1 ? "error" : "ok") + "  " + fit(summary, width - 44);
}

}  // namespace

std::vector<shell::TreeItem> flinkRows(flinkView& v, int width, int height, live::rowIndex& jobs) {
  live::wsStore& s = *v.s;
  const auto now = v.clock();
  std::vector<clusterRec> clusters;
  int pending = 0;
  std::map<std::string, Value> inspect;
  {
    std::lock_guard lk(s.mu);
    inspect = s.flinkInspect;  // values share their storage: a cheap copy
    clusters = collectLocked(s);
    std::set<std::string> have;
    for (const auto& c : clusters) have.insert(c.id);
    // pending counts advertised clusters that have no snapshot yet. Each one becomes part of the
    // trailing "not yet received" line.
    for (const auto& id : s.flinkClusters) pending += have.contains(id) ? 0 : 1;
    std::size_t count = 0;
    // This estimates the fully expanded line count: per cluster 1 + jobs + task managers, plus one
    // blank separator before every cluster but the first. For example, clusters with 2 jobs + 1 TM
    // and 3 jobs give 4 + 5 = 9.
    for (const auto& c : clusters) count += 1 + c.jobs.size() + c.tms.size() + (count > 0 ? 1 : 0);
    if (pending > 0) count += 1 + (count > 0 ? 1 : 0);
    // Default expansion is on only when everything fits the pane. A height of 10 with the 9 lines
    // above expands; a height of 8 does not. The store keeps the default so toggleFlinkRow flips
    // against it.
    s.flinkDefaultExpand = height > 0 && count <= static_cast<std::size_t>(height);
    for (auto& c : clusters) {
      auto it = s.expandedFlink.find(c.id);
      // An explicit choice in expandedFlink overrides the default for that cluster.
      c.expanded = it == s.expandedFlink.end() ? s.flinkDefaultExpand : it->second;
    }
  }
  {
    std::lock_guard lk(v.seenMu);
    // Publishes the copied inspections under seenMu. The previous map ends up in inspect and is
    // freed when the function returns.
    v.inspectSeen.swap(inspect);
  }
  const auto st = viewStyles();
  // The placeholder appears only when nothing is advertised and nothing has been received. Pending
  // clusters alone still get the pending line.
  if (clusters.empty() && pending == 0) {
    const std::string text = "no Flink clusters advertised by this deployment — Flink runs on Tessil/Platform hosts";
    return {shell::TreeItem{.Line = st->muted.Render(text), .Plain = "no flink clusters"}};
  }

  live::rowIndex tms;
  auto table = std::make_shared<flinkRowTable>();
  std::vector<shell::TreeItem> out;
  for (const auto& c : clusters) {
    // A blank, unselectable item separates cluster groups.
    if (!out.empty()) out.push_back({});
    const bool expandable = !c.jobs.empty() || !c.tms.empty();
    // The "x|" prefix marks clusters with no children, which toggleFlinkRow treats as a no-op.
    const std::string key = (expandable ? "c|" : "x|") + c.id;
    table->emplace(key, flinkRowRef{.kind = flinkRowRef::Kind::Cluster, .cluster = c.id, .label = c.label});
    out.push_back(shell::TreeItem{
        .Line = clusterLine(c, expandable, width),
        .Plain = style::Sanitize(fmt::format("{} {} flink {}", c.label, c.id, strOf(kw(c.summary, "flink-version")))),
        .Key = key,
        .Selectable = true});
    // Collapsed clusters contribute no child rows, and their jobs and task managers go into
    // neither the indexes nor the row table.
    if (!c.expanded) continue;
    for (const auto& j : c.jobs) {
      const std::string name = strOf(kw(j, "name"));
      const std::string state = strOf(kw(j, "state"));
      const std::string jid = strOf(kw(j, "jid"));
      const std::string jkey = uniqueKey(*table, "j|" + c.id + "|" + jid);
      // The skeleton swaps this index into the store's flinkJobs after the load.
      jobs[jkey] = j;
      table->emplace(jkey, flinkRowRef{.kind = flinkRowRef::Kind::Job, .cluster = c.id, .label = c.label,
                                       .id = jid, .name = name, .state = state, .rec = j});
      const auto [in, outRate] = jobRates(j);
      // Job rows take a 36-column name cell plus fixed prefixes, so the metrics get width - 60.
      const std::string metrics = fmt::format("{} · in {}/s out {}/s · up {}", taskRollup(kw(j, "status-counts")),
                                              trimFloat(in), trimFloat(outRate),
                                              fmtDurationMs(live::i64(kw(j, "duration"))));
      const std::string shownName = style::Sanitize(name);
      out.push_back(shell::TreeItem{
          .Line = "   └ " + flinkJobPill(state) + "  " + padCell(shownName, 36) + " " +
                  st->muted.Render(fit(style::Sanitize(metrics), width - 60)),
          .Plain = fmt::format("{} {} {}", shownName, style::Sanitize(state), style::Sanitize(c.id)),
          .Key = jkey,
          .Selectable = true});
    }
    for (const auto& tm : c.tms) {
      const std::string id = strOf(kw(tm, "id"));
      const std::string mkey = uniqueKey(*table, "m|" + c.id + "|" + id);
      tms[mkey] = tm;
      table->emplace(mkey, flinkRowRef{.kind = flinkRowRef::Kind::TaskManager, .cluster = c.id, .label = c.label,
                                       .id = id, .rec = tm});
      const std::string text = fmt::format(
          "slots {}/{} free · heartbeat {}", live::i64(kw(tm, "freeSlots")), live::i64(kw(tm, "slotsNumber")),
          live::relativeAge(live::i64(kw(tm, "timeSinceLastHeartbeat")), now));
      const std::string shownID = style::Sanitize(id);
      out.push_back(shell::TreeItem{.Line = "   └ " + st->muted.Render("▣ taskmgr ") + " " + padCell(shownID, 36) +
                                            " " + st->muted.Render(fit(text, width - 60)),
                                    .Plain = fmt::format("{} taskmanager {}", shownID, style::Sanitize(c.id)),
                                    .Key = mkey,
                                    .Selectable = true});
    }
  }
  if (pending > 0) {
    if (!out.empty()) out.push_back({});
    out.push_back(shell::TreeItem{
        .Line = st->muted.Render(fmt::format("… {} flink cluster(s) advertised, snapshots not yet received", pending)),
        .Plain = "pending"});
  }
  {
    std::lock_guard lk(s.mu);
    // Swapped under the lock, so store readers see either the old index or the new one whole.
    s.flinkTMs.swap(tms);
  }
  // The row table is stored last. Until then, row() and setJobState work against the previous
  // build's table.
  v.rows.store(std::move(table));
  return out;  // the old index is freed here, outside the lock
}

std::vector<shell::TreeItem> flinkTree(flinkView& v, int width, int height) {
  // An empty result from the skeleton's tree becomes an empty list.
  auto rows = v.skeleton->resource().Tree(width, height);
  return rows ? *rows : std::vector<shell::TreeItem>{};
}

std::shared_ptr<flinkView> makeFlinkView(std::shared_ptr<live::wsStore> s) {
  auto v = std::make_shared<flinkView>(s);
  std::weak_ptr<flinkView> weak = v;  // the skeleton is the view's: no cycle
  v->skeleton.emplace(
      std::move(s),
      tabbedDef{.sortName = "flink",
                .tabs = {{.title = "Flink",
                          .rows = [weak](live::wsStore&, const tabLoad& at, live::rowIndex& index, loadNotes&) {
                            // Once the view is gone, loads return no rows instead of touching a
                            // freed view.
                            auto view = weak.lock();
                            return view ? flinkRows(*view, at.width, at.height, index)
                                        : std::vector<shell::TreeItem>{};
                          }}},
                .fields = {.index = &live::wsStore::flinkJobs}});
  return v;
}

bool toggleFlinkRow(flinkView& v, const shell::Row& row) {
  // An empty row has no key, so there is nothing to flip or open.
  if (row.empty()) return false;
  // A cluster without children consumes Enter but changes nothing.
  if (row[0].starts_with("x|")) return true;
  if (!row[0].starts_with("c|")) return false;
  // A flip that waits for the lock still flips against the default in
  // force when it is applied, which is what the row showed.
  v.skeleton->edit([id = row[0].substr(2)](live::wsStore& s) {
    auto it = s.expandedFlink.find(id);
    const bool cur = it == s.expandedFlink.end() ? s.flinkDefaultExpand : it->second;
    s.expandedFlink[id] = !cur;
  });
  return true;
}

shell::Resource flinkResource(const std::shared_ptr<live::wsStore>& s) {
  auto v = makeFlinkView(s);
  shell::Resource r = v->skeleton->resource();  // Tree, Status, Ready, Live
  r.Name = "Flink";
  r.Key = "flink";
  // The detail callback captures only the store. The callbacks below capture the view, which keeps
  // it alive as long as the resource does.
  r.RowDetailText = [s](const shell::Row& row) -> rt::Result<std::string> { return flinkDetailText(*s, row); };
  r.RowGraph = [v](const shell::Row& row) -> rt::Result<std::shared_ptr<tui::Graph>> { return flinkJobGraph(v, row); };
  r.OnToggleRow = [v](const shell::Row& row) { return toggleFlinkRow(*v, row); };
  r.Actions = {
      {.Key = "s", .Help = "stop the selected job with a savepoint",
       .Form = [v](const shell::Row& row) { return stopJobForm(v, row); }},
      {.Key = "ctrl+d", .Help = "cancel the selected job",
       .Form = [v](const shell::Row& row) { return cancelJobForm(v, row); }},
      {.Key = "c", .Help = "trigger a checkpoint", .Form = [v](const shell::Row& row) { return checkpointForm(v, row); }},
      {.Key = "v", .Help = "trigger a savepoint", .Form = [v](const shell::Row& row) { return savepointForm(v, row); }},
  };
  r.Views = {
      {.Key = "l", .Help = "logs of the jobmanager or taskmanager",
       .Title = [v](const shell::Row& row) { return flinkLogTitle(*v, row); },
       .Text = [v](const shell::Row& row) { return flinkLogs(*v, row); },
       .Tail = true},
      {.Key = "t", .Help = "thread dump of the jobmanager or taskmanager",
       .Title = [v](const shell::Row& row) { return flinkDumpTitle(*v, row); },
       .Text = [v](const shell::Row& row) { return flinkThreadDump(*v, row); }},
      {.Key = "h", .Help = "checkpoint history of the selected job",
       .Title = [v](const shell::Row& row) { return flinkCheckpointTitle(*v, row); },
       .Text = [v](const shell::Row& row) { return flinkCheckpoints(*v, row); }},
  };
  return r;
}


}  // namespace views
