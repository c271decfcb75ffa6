// The Kafka Connect cluster of the current Kafka cluster: which snapshot
// entry it is, the request context its mutations and queries go out in, and
// the copy-on-write edit of its cached connector list after an applied
// mutation.
//
// The choice is strict: the tenant's initial state places every Connect
// cluster in a Kafka cluster, and only the entry it places in the current
// one is taken (or whose scope is the current cluster itself). An entry it
// places nowhere is taken only when it is the only such entry and no entry
// is placed in the current cluster; among several such entries none is
// guessed, since a guess would show, and act on, another cluster's
// connectors.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/live/store.hpp"

namespace live {

/// The current cluster's Kafka Connect entry, or null. Caller holds the lock.
const wsEntry* connectEntryLocked(const wsStore& s);

/// The Connect cluster id and data of connectEntryLocked, copied under one
/// try of the store lock (up to kUILockWait); both empty when the lock stays
/// busy or there is no entry.
struct connectSnap {
  std::string id;  ///< the entry's scope id; "" when there is none
  Value data;
};
connectSnap connectSnapshot(wsStore& s);

/// The request context of the current Connect cluster: the channel client's
/// default context with ResourceID and ConnectID set to the Connect cluster
/// id. None without an entry, a Connect cluster id, a Kafka cluster id or a
/// client. Waits for the store lock: background use only.
std::optional<ws::Ctx> connectScope(wsStore& s);

/// Replaces, copy on write, every connector map named `name` in the current
/// Connect entry by `replace` of it (a non-map drops it), then signals.
/// Whether anything changed.
bool editConnector(wsStore& s, std::string_view name, const std::function<Value(const Value&)>& replace);

}  // namespace live
