// Filing pushed events into the store: snapshot updates, the initial state's
// labels, Streams and Flink results, query refusals and mutation notes. Runs
// on the channel's reader thread, one event at a time.
#include "internal/live/store.hpp"
#include "internal/live/streams.hpp"
#include "internal/ws/preview.hpp"
#include "rt/strconv.hpp"

namespace live {

namespace {

// Preview budget for mutation notes; each note starts from a fresh copy of it.
constexpr std::int64_t kNoteBudget = 200;

// Exact event IDs that are handed to applySample.
bool isSampleEvent(std::string_view id) {
  return id == "trevisk/sample-job" || id == "trevisk/sample-batch" || id == "trevisk.sample/progress" ||
         id == "trevisk/sample" || id == "trevisk/sample-error";
}

}  // namespace

// The last element of the payload's "path" list, rendered through display; an absent or empty path
// gives "".
std::string streamsGroupOfPath(const Value& payloadMap) {
  auto path = asList(kw(payloadMap, "path"));
  if (path.empty()) return "";
  return display(path.back());
}

void wsStore::apply(const ws::Event& ev) { apply(ev.ID, ev.Payload); }

// deliver sees every event first, whatever its ID. A non-map payload is swapped for an empty Value
// in the kw lookups, but the metrics, mutation and sample branches still get the raw payload. IDs
// matching no branch are only delivered.
void wsStore::apply(std::string_view id, const Value& payload) {
  deliver(id, payload);
  static const Value kNone;
  const Value& m = payload.IsMap() ? payload : kNone;

  if (id == "trevisk/snapshots-update") {
    const Value& snaps = kw(m, "snapshots");
    if (!snaps.IsCMap()) return;
    // Keys and values are read before the lock, so that it is held for
    // the map updates only; replaced snapshots (which can be large) are
    // freed after it.
    struct item {
      std::string sk;
      Value key;
      std::string dom;
      bool isMap;
      std::int64_t captured;
      Value data, jobID;
    };
    std::vector<item> items;
    items.reserve(snaps.size());
    for (const auto& e : snaps.Entries()) {
      // A non-vector key becomes an empty vector. The domain is the key's third element when it is
      // a keyword, else "?".
      Value k = e.key.IsVector() ? e.key : Value::Vector({});
      auto parts = k.Items();
      std::string dom = parts.size() > 2 && parts[2].IsKeyword() ? std::string(parts[2].Text()) : "?";
      std::string sk = snapKey(k);
      const Value& v = e.value;
      items.push_back({std::move(sk), std::move(k), std::move(dom), v.IsMap(), i64(kw(v, "captured")),
                       kw(v, "data"), kw(v, "job/id")});
    }
    std::vector<Value> garbage;
    garbage.reserve(items.size() * 2);
    bool first = false;
    {
      std::lock_guard lk(mu);
      // A key seen for the first time gets an entry, an index slot and a place at the end of
      // `order`, so entries keep first-arrival order. The update count rises for every listed key,
      // but capture time, data and job ID change only when the value is a map.
      for (auto& it : items) {
        wsEntry* found = nullptr;
        if (auto hit = entryIndex.find(it.sk); hit != entryIndex.end()) found = hit->second;
        if (found == nullptr) {
          found = &entries[it.sk];
          found->key = std::move(it.key);
          found->domain = std::move(it.dom);
          entryIndex.emplace(it.sk, found);
          order.push_back(it.sk);
        }
        wsEntry& entry = *found;
        ++entry.updates;
        if (it.isMap) {
          entry.captured = it.captured;
          garbage.push_back(std::exchange(entry.data, std::move(it.data)));
          garbage.push_back(std::exchange(entry.jobID, std::move(it.jobID)));
        }
      }
      // Only the very first snapshot update triggers pullMetrics, and that call runs after the
      // lock is released. Every update also clears a stored query refusal and the pulling flag.
      first = updates == 0;
      ++updates;
      guardErr.clear();
      pulling = false;
    }
    garbage.clear();
    if (first) pullMetrics();
    signal();
    return;
  }
  if (id == "trevisk/snapshots-advice") {
    handleAdvice(m);
    return;
  }
  if (id == "zarvo/initial-state") {
    applyInitialState(m);
    // markInitReady needs mu held. applyInitialState takes and releases mu itself, so it runs
    // before this lock.
    std::lock_guard lk(mu);
    markInitReady();
    return;
  }
  if (id == "trevisk/metrics") {
    applyMetrics(payload);
    return;
  }
  if (id == "streams/topology-result" || id == "streams/metrics-result") {
    fileStreamsAnswer(*this, id, m);
    return;
  }
  if (id == "flink/job-inspect-result") {
    std::string job = strOf(kw(m, "id"));
    // Results without a job ID are dropped; a later result for the same job replaces the earlier
    // one.
    if (job.empty()) return;
    {
      std::lock_guard lk(mu);
      flinkInspect[job] = m;
    }
    signal();
    return;
  }
  if (id == "query-handler/guard-failure") {
    std::string reason = display(kw(m, "error/message"));
    // Only the latest refusal and its time are kept, and pulling stops. An empty message becomes
    // "query refused".
    if (reason.empty()) reason = "query refused";
    {
      std::lock_guard lk(mu);
      guardErr = reason;
      guardAt = std::chrono::system_clock::now();
      pulling = false;
    }
    debugf("guard-failure", "err={}", rt::Quote(reason));
    signal();
    return;
  }
  if (id == "trevisk/mutation" || id == "trevisk/scheduled-mutation") {
    // Mutations are only logged, as a preview cut to the budget, and then signalled; the store
    // itself is not changed.
    std::int64_t budget = kNoteBudget;
    debugf(id == "trevisk/mutation" ? "mutation applied" : "mutation staged", "{}", ws::preview(payload, budget));
    signal();
    return;
  }
  if (isSampleEvent(id)) {
    applySample(id, payload);
    return;
  }
}

// Uses the tenancy entry named like the client's TenantID, read under the lock, and otherwise the
// first of sortedKeyNames. With names t1 and t2 and tenant t2, t2 is used; with no client or no
// match, t1 is used.
void wsStore::applyInitialState(const Value& m) {
  const Value& tenancy = kw(m, "tenancy");
  if (!tenancy.IsMap()) return;
  std::string tenant;
  {
    std::lock_guard lk(mu);
    if (client) tenant = client->Ctx.TenantID;
  }
  auto names = sortedKeyNames(tenancy);
  const Value* data = nullptr;
  if (!names.empty()) {
    std::string chosen = names.front();
    for (const auto& n : names) {
      if (n == tenant) chosen = n;
    }
    const Value& v = valueByName(tenancy, chosen);
    if (v.IsMap()) data = &v;
  }
  static const Value kNone;
  const Value& td = data != nullptr ? *data : kNone;

  std::map<std::string, std::string> newLabels, newClusters;
  // Cluster labels are keyed "cluster|<id>", the id taken from "name" or else "id". Entries
  // lacking an id or a label are skipped.
  for (const auto& c : asList(kw(td, "clusters"))) {
    std::string cid = strOf(kw(c, "name"));
    if (cid.empty()) cid = strOf(kw(c, "id"));
    std::string label = strOf(kw(c, "label"));
    if (!cid.empty() && !label.empty()) newLabels["cluster|" + cid] = label;
  }
  static const std::pair<std::string_view, std::string_view> kinds[] = {
      {"flink", "flink-clusters"}, {"connect", "connect-clusters"}, {"schema", "schemas"}, {"ksqldb", "ksqldb-clusters"}};
  // For each resource kind, the map key is a list whose second element is the resource ID. The
  // label and the owning cluster ID are stored under "<kind>|<id>".
  for (const auto& [kind, field] : kinds) {
    const Value& res = kw(td, field);
    if (!res.IsCMap()) continue;
    for (const auto& e : res.Entries()) {
      auto key = asList(e.key);
      if (key.size() < 2) continue;
      std::string rid = display(key[1]);
      std::string label = strOf(kw(e.value, "label"));
      std::string cid = strOf(kw(e.value, "cluster-id"));
      std::string k = std::string(kind) + "|" + rid;
      if (!label.empty()) newLabels[k] = label;
      if (!cid.empty()) newClusters[k] = cid;
    }
  }
  // An initial state with no labels or clusters leaves the old maps in place. Otherwise both maps
  // are replaced wholesale, and the old contents, swapped into the locals, are freed after the
  // lock.
  if (newLabels.empty() && newClusters.empty()) return;
  {
    std::lock_guard lk(mu);
    labels.swap(newLabels);
    resourceClusters.swap(newClusters);
  }
  signal();
}

// The caller holds mu. The one-shot is created if nothing has made it yet, then closed.
void wsStore::markInitReady() {
  if (!initReady) initReady = oneShot::make();
  initReady->close();
}

// A missing or empty label falls back to the ID itself: labelFor("flink", "j1") gives "j1" when no
// label is known.
std::string wsStore::labelFor(std::string_view kind, std::string_view id) {
  std::string key = std::string(kind) + "|" + std::string(id);
  std::lock_guard lk(mu);
  auto it = labels.find(key);
  return it == labels.end() || it->second.empty() ? std::string(id) : it->second;
}

// An unknown resource gives an empty cluster ID.
std::string wsStore::clusterFor(std::string_view kind, std::string_view id) {
  std::string key = std::string(kind) + "|" + std::string(id);
  std::lock_guard lk(mu);
  auto it = resourceClusters.find(key);
  return it == resourceClusters.end() ? "" : it->second;
}

}  // namespace live
