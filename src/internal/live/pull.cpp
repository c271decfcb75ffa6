// Snapshot pulls: what the store asks the deployment for, and when. Advice
// names snapshots that changed; the store pulls the current cluster when the
// advice concerns it (at most every 2 s, and every 10 s while a pull is
// unanswered), the other advised clusters at most once a minute, the Flink
// clusters it has heard of with every pull, and the platform inventory once
// a minute or when advised. Decisions and payloads are made under the store
// lock; sends happen after it is released.
#include <algorithm>

#include "internal/live/store.hpp"

namespace live {

namespace {

constexpr rt::Duration kPullGap = 2s;
constexpr rt::Duration kPullRetry = 10s;
constexpr rt::Duration kOthersGap = 60s;
constexpr rt::Duration kPlatformGap = 60s;


bool isCore(std::string_view domain) {
  return std::find(coreDomains.begin(), coreDomains.end(), domain) != coreDomains.end();
}

}  // namespace

namespace {

// The job ids of a pull for `clusterID`: the cached entries (all of them, or
// only the cluster's own), then every core domain the cluster has no entry
// of, as [:cluster id :domain] → nil.
Value jobIDsLocked(const wsStore& s, const std::string& clusterID, bool ownOnly) {
  std::vector<transit::Entry> out;
  std::set<std::string> seen;
  for (const auto& sk : s.order) {
    auto it = s.entries.find(sk);
    if (it == s.entries.end() || it->second.key.size() == 0) continue;
    const wsEntry& e = it->second;
    bool own = s.belongsLocked(e, clusterID);
    if (ownOnly && !own) continue;
    out.push_back({e.key, e.jobID});
    // Another cluster's copy does not stand in for this cluster's.
    if (own) seen.insert(e.domain);
  }
  for (const auto& d : coreDomains) {
    if (seen.contains(d)) continue;
    out.push_back({Value::Vector({Value::Keyword("cluster"), Value::String(clusterID), Value::Keyword(d)}), Value()});
  }
  return Value::CMap(std::move(out));
}

}  // namespace

Value wsStore::pullJobIDs(const std::string& clusterID) const { return jobIDsLocked(*this, clusterID, false); }

std::vector<tessilPull> wsStore::tessilPullsLocked() const {
  std::vector<tessilPull> out;
  for (const auto& id : flinkClusters) {  // a std::set: sorted as text
    std::vector<transit::Entry> ids;
    for (const auto& d : flinkDomains) {
      Value key = Value::Vector({Value::Keyword("flink"), Value::String(id), Value::Keyword(d)});
      auto it = entries.find(snapKey(key));
      ids.push_back({key, it != entries.end() ? it->second.jobID : Value()});
    }
    out.push_back({id, Value::CMap(std::move(ids))});
  }
  return out;
}

bool wsStore::adviceRelevant(const Value& m) {
  std::lock_guard lk(mu);
  for (const auto& el : asList(kw(m, "job-ids"))) {
    auto parts = asList(el);
    if (parts.size() < 3) continue;
    if (entries.contains(snapKey(el))) return true;
    if (!parts[2].IsKeyword()) continue;
    std::string dom(parts[2].Text());
    std::string kind = parts[0].IsKeyword() ? std::string(parts[0].Text()) : "";
    if (kind == "flink") {
      if (dom == "flink/cluster" || dom == "flink/jobs-summary") return true;
      continue;
    }
    if (kind == "platform") {
      if (dom.starts_with("platform/")) {
        platformDirty = true;
        return true;
      }
      continue;
    }
    if (!isCore(dom)) continue;
    std::string scope = display(parts[1]);
    if (kind == "cluster") {
      if (scope == cluster) return true;
      othersDirty = true;
      continue;
    }
    if (kind == "connect" || kind == "schema" || kind == "ksqldb") {
      auto it = resourceClusters.find(kind + "|" + scope);
      if (it != resourceClusters.end() && !it->second.empty() && it->second != cluster) {
        othersDirty = true;
        continue;
      }
      return true;
    }
    return true;
  }
  return false;
}

void wsStore::handleAdvice(const Value& m) {
  bool relevant = boolOf(kw(m, "force?")) || (m.IsMap() && adviceRelevant(m));
  bool due = false;
  {
    std::lock_guard lk(mu);
    for (const auto& el : asList(kw(m, "job-ids"))) {
      auto parts = asList(el);
      if (parts.size() < 3 || !parts[0].IsKeyword()) continue;
      std::string_view kind = parts[0].Text();
      std::string id = display(parts[1]);
      if (kind == "flink") flinkClusters.insert(id);
      else if (kind == "cluster") adviceClusters.insert(id);
      else if (kind == "connect" || kind == "schema" || kind == "ksqldb") resourceCensus[std::string(kind)].insert(id);
    }
    auto now = rt::Clock::now();
    due = relevant && now - lastPull >= kPullGap && (!pulling || now - lastPull > kPullRetry);
  }
  if (due) pull();
  pullOthers();
}

void wsStore::pull() {
  ws::Client* c = nullptr;
  ws::Ctx ctx;
  Value jobIDs;
  std::vector<tessilPull> flink;
  bool platform = false;
  {
    std::lock_guard lk(mu);
    auto now = rt::Clock::now();
    lastPull = now;
    c = client.get();
    if (c != nullptr) ctx = c->Ctx;
    pulling = c != nullptr;
    jobIDs = pullJobIDs(cluster);
    flink = tessilPullsLocked();
    platform = platformDueLocked();
    if (platform) {
      platformDirty = false;
      lastPlatformPull = now;
    }
  }
  if (c == nullptr) return;
  (void)c->SnapshotPullCtx(jobIDs, ctx);
  for (const auto& f : flink) {
    (void)c->SnapshotPullCtx(f.jobIDs, ws::Ctx{.Type = "tessil", .TenantID = ctx.TenantID, .ClusterID = f.id});
  }
  if (platform) platformPull(c, ctx.TenantID);
}

void wsStore::pullOthers() {
  ws::Client* c = nullptr;
  std::string tenant;
  std::vector<std::pair<std::string, Value>> pulls;
  {
    std::lock_guard lk(mu);
    auto now = rt::Clock::now();
    if (!othersDirty || now - lastOthersPull <= kOthersGap || !client) return;
    c = client.get();
    tenant = c->Ctx.TenantID;
    for (const auto& id : adviceClusters) {
      // Each cluster is asked with its own cached job ids.
      if (id != cluster) pulls.emplace_back(id, jobIDsLocked(*this, id, true));
    }
    othersDirty = false;
    lastOthersPull = now;
  }
  for (const auto& [id, jobIDs] : pulls) {
    (void)c->SnapshotPullCtx(jobIDs, ws::Ctx{.Type = "zarvo", .TenantID = tenant, .ClusterID = id});
  }
}

bool wsStore::platformDueLocked() const {
  return platformDirty || lastPlatformPull == rt::Clock::time_point{} ||
         rt::Clock::now() - lastPlatformPull > kPlatformGap;
}

void wsStore::pullPlatformIfDue() {
  ws::Client* c = nullptr;
  std::string tenant;
  {
    std::lock_guard lk(mu);
    if (!client || !platformDueLocked()) return;
    c = client.get();
    tenant = c->Ctx.TenantID;
    platformDirty = false;
    lastPlatformPull = rt::Clock::now();
  }
  platformPull(c, tenant);
}

Value wsStore::platformPullPayload(const std::string& tenant) const {
  std::vector<transit::Entry> ids;
  for (const auto& sk : order) {
    auto it = entries.find(sk);
    if (it == entries.end() || !it->second.domain.starts_with("platform/")) continue;
    ids.push_back({it->second.key, it->second.jobID});
  }
  return Value::Map({
      {Value::Keyword("job-ids"), Value::CMap(std::move(ids))},
      {Value::Keyword("force?"), Value()},
      {Value::Keyword("nav-opts"), Value::Map({{Value::Keyword("ordered"), Value::String("label")},
                                  {Value::Keyword("tenant-id"), Value::String(tenant)},
                                  {Value::Keyword("panel"), Value::Keyword("platform/kafka-clusters")}})},
      {Value::Keyword("request/ctx"), Value::Map({{Value::Keyword("type"), Value::Keyword("platform")}, {Value::Keyword("tenant-id"), Value::String(tenant)}})},
  });
}

void wsStore::platformPull(ws::Client* c, const std::string& tenant) {
  Value payload;
  {
    std::lock_guard lk(mu);
    payload = platformPullPayload(tenant);
  }
  if (c != nullptr) (void)c->Send("snapshot.pull/platform", payload);
}

}  // namespace live
