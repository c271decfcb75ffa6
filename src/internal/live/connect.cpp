/*
 * Picks the current Kafka cluster's Connect entry out of the store, then copies it, builds a
 * request context from it, or replaces connectors in it. All three public functions find the entry
 * through connectEntryLocked, which needs the store lock held. connectSnapshot only tries the lock
 * for kUILockWait, connectScope waits for it, and editConnector signals only after releasing it.
 */
#include "internal/live/connect.hpp"

#include <mutex>

namespace live {

namespace {

// The Kafka cluster the initial state places a Connect cluster in; "" when
// it places it nowhere.
std::string placedIn(const wsStore& s, const std::string& connectID) {
  auto it = s.resourceClusters.find("connect|" + connectID);
  return it == s.resourceClusters.end() ? std::string() : it->second;
}

}  // namespace

const wsEntry* connectEntryLocked(const wsStore& s) {
  const wsEntry* unplaced = nullptr;
  int nUnplaced = 0;
  for (const wsEntry* e : s.domainEntriesLocked("kafka/connect")) {
    if (e->key.size() < 2) continue;
    const std::string id = display(e->key.Items()[1]);
    if (id.empty()) continue;
    const std::string where = placedIn(s, id);
    // A match returns at once, ahead of any unplaced entry: either the entry's own id is the
    // current cluster, or the initial state places it there.
    if (!s.cluster.empty() && (id == s.cluster || where == s.cluster)) return e;
    if (where.empty()) {
      unplaced = e;
      ++nUnplaced;
    }
  }
  // Unplaced entries A and B give nullptr, not a guess. Only a single unplaced entry, with no
  // match found, is returned.
  return nUnplaced == 1 ? unplaced : nullptr;
}

connectSnap connectSnapshot(wsStore& s) {
  if (!s.tryLockFor(kUILockWait)) return {};
  std::lock_guard lk(s.mu, std::adopt_lock);
  const wsEntry* e = connectEntryLocked(s);
  if (e == nullptr) return {};
  return {display(e->key.Items()[1]), e->data};
}

std::optional<ws::Ctx> connectScope(wsStore& s) {
  std::lock_guard lk(s.mu);
  const wsEntry* e = connectEntryLocked(s);
  if (e == nullptr || !s.client) return std::nullopt;
  ws::Ctx ctx = s.client->Ctx;
  const std::string id = display(e->key.Items()[1]);
  // Both ids must be non-empty. Without them the context would address no Connect or Kafka
  // cluster.
  if (id.empty() || ctx.ClusterID.empty()) return std::nullopt;
  ctx.ResourceID = id;
  ctx.ConnectID = id;
  return ctx;
}

bool editConnector(wsStore& s, std::string_view name, const std::function<Value(const Value&)>& replace) {
  bool changed = false;
  {
    std::lock_guard lk(s.mu);
    const wsEntry* found = connectEntryLocked(s);
    if (found == nullptr || !found->data.IsMap()) return false;
    // The entry is ours to replace (never its value in place): readers keep
    // the data they copied.
    wsEntry& e = s.entries.at(snapKey(found->key));
    auto [list, matched] = replaceWhere(
        asList(kw(e.data, "connectors")), [&](const Value& c) { return strOf(kw(c, "name")) == name; }, replace);
    if (matched) {
      e.data = e.data.Assoc(Value::Keyword("connectors"), Value::Vector(std::move(list)));
      changed = true;
    }
  }
  // Signalled after the lock is released, and only when some connector matched.
  if (changed) s.signal();
  return changed;
}

}  // namespace live
