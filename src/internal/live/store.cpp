#include "internal/live/store.hpp"

#include <algorithm>

namespace live {

const std::vector<rt::Duration> kBackoff = {1s, 2s, 5s, 10s, 20s, 30s};

const std::vector<std::string> coreDomains = {
    "kafka/cluster",         "kafka/broker",  "kafka/topic-summary", "kafka/group-summary",
    "kafka/simple-consumer-summary", "kafka/connect", "kafka/signals",       "kafka/streams-summary",
};

const std::vector<std::string> flinkDomains = {"flink/cluster", "flink/jobs-summary"};

oneShot oneShot::make() {
  auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
  return oneShot{std::move(ctx), std::move(cancel)};
}

bool taskGroup::spawn(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  if (stopped_) return false;
  threads_.emplace_back(std::move(fn));
  return true;
}

void taskGroup::stopAndJoin() {
  std::vector<std::thread> mine;
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
    mine.swap(threads_);
  }
  for (auto& t : mine) {
    // A task that ends the store from inside itself cannot wait for itself.
    if (t.get_id() == std::this_thread::get_id()) t.detach();
    else t.join();
  }
}

std::string snapKey(const Value& keyVector) {
  std::string out;
  bool first = true;
  for (const auto& part : keyVector.Items()) {
    if (!first) out += '|';
    first = false;
    out += display(part);
  }
  return out;
}

wsStore::wsStore() : done(oneShot::make()) {}

wsStore::~wsStore() {
  shutdown();
  // The client goes first: its threads run the store's hooks.
  client.reset();
}

bool wsStore::tryLockFor(rt::Duration d) {
  // Tried at least once. The lock is held only for copies and swaps, so a
  // short spin usually gets it without a sleep and a wake-up (which cost
  // milliseconds on a busy machine); then a timed wait, not polling.
  if (mu.try_lock()) return true;
  auto start = rt::Clock::now();
  auto spinEnd = start + std::min<rt::Duration>(d, 500us);
  while (rt::Clock::now() < spinEnd) {
    if (mu.try_lock()) return true;
  }
  auto left = d - (rt::Clock::now() - start);
  return left > rt::Duration::zero() && mu.try_lock_for(left);
}

bool wsStore::tryEdit(std::function<void(wsStore&)> fn) {
  // Queued first, so that edits run in the order they were made even when
  // the lock comes free between two of them.
  {
    std::lock_guard lk(deferMu);
    deferred.push_back(std::move(fn));
  }
  if (!mu.try_lock()) return false;
  runDeferredLocked();
  mu.unlock();
  return true;
}

void wsStore::runDeferredLocked() {
  std::vector<std::function<void(wsStore&)>> run;
  {
    std::lock_guard lk(deferMu);
    run.swap(deferred);
  }
  for (auto& fn : run) fn(*this);
}

void wsStore::signal() {
  if (notify) (void)notify->TrySend(std::monostate{});
}

namespace {

bool isResourceKind(std::string_view kind) {
  return kind == "connect" || kind == "schema" || kind == "ksqldb" || kind == "flink";
}

}  // namespace

bool wsStore::belongsLocked(const wsEntry& e, std::string_view clusterID) const {
  auto parts = e.key.Items();
  if (parts.size() < 2) return false;
  std::string scope = display(parts[1]);
  if (scope == clusterID) return true;
  std::string kind = parts[0].IsKeyword() ? std::string(parts[0].Text()) : "";
  if (!isResourceKind(kind)) return false;
  auto it = resourceClusters.find(kind + "|" + scope);
  return it == resourceClusters.end() || it->second.empty() || it->second == clusterID;
}

std::vector<const wsEntry*> wsStore::domainEntriesLocked(std::string_view domain) const {
  std::vector<const wsEntry*> out;
  // `entries` is ordered by snapshot key already.
  for (const auto& [key, e] : entries) {
    if (e.domain == domain) out.push_back(&e);
  }
  return out;
}

const wsEntry* wsStore::domainEntry(std::string_view domain) const {
  auto all = domainEntriesLocked(domain);
  if (all.empty()) return nullptr;
  if (cluster.empty()) return all.front();
  // The current cluster's own entry, never another cluster's.
  for (const auto* e : all) {
    if (belongsLocked(*e, cluster)) return e;
  }
  return nullptr;
}

bool wsStore::hydrated() {
  if (!tryLockFor(kUILockWait)) return false;
  bool h = updates > 0;
  mu.unlock();
  return h;
}

Value wsStore::domain(std::string_view d) {
  if (!tryLockFor(kUILockWait)) return Value();
  Value out;
  if (const auto* e = domainEntry(d)) out = e->data;
  mu.unlock();
  return out;
}

std::vector<std::string> wsStore::domainNames() {
  std::lock_guard lk(mu);
  return order;
}

std::map<std::string, Value> wsStore::domainEntriesByID(std::string_view d) {
  std::map<std::string, Value> out;
  std::lock_guard lk(mu);
  for (const auto* e : domainEntriesLocked(d)) {
    if (e->data.IsNil() || e->key.size() < 2) continue;
    out[display(e->key.Items()[1])] = e->data;
  }
  return out;
}

std::vector<Value> wsStore::domains(std::string_view d) {
  std::vector<Value> out;
  std::lock_guard lk(mu);
  for (const auto* e : domainEntriesLocked(d)) {
    if (!e->data.IsNil()) out.push_back(e->data);
  }
  return out;
}

void wsStore::rebind(const std::string& tenant, const std::string& clusterID) {
  // The old snapshots may be large: they are freed after the lock is released.
  std::map<std::string, wsEntry> oldEntries;
  std::unordered_map<std::string, wsEntry*> oldIndex;
  std::vector<std::string> oldOrder;
  {
    std::lock_guard lk(mu);
    cluster = clusterID;
    if (client) {
      client->Ctx.TenantID = tenant;
      client->Ctx.ClusterID = clusterID;
    }
    oldEntries.swap(entries);
    oldIndex.swap(entryIndex);
    oldOrder.swap(order);
    updates = 0;
    recvBytes = 0;
    decoding = false;
    sigAtBytes = 0;
  }
  sample.reset();
  std::map<std::string, std::vector<metricPoint>> oldSeries;
  {
    std::lock_guard lk(metricsMu);
    oldSeries.swap(metricSeries);
  }
  pull();
  pullMetrics();
}

}  // namespace live
