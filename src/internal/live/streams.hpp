// The Streams application answers: what the store asks the deployment about
// one application (its topology and its metrics) and how it files the
// answers. Answers are kept per Kafka cluster and application, so that an
// application of the same group on another cluster never shows them, and a
// late answer about a cluster the session has left is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"

namespace live {

/// The cluster a Streams answer is about: the display text of the element
/// before the application in its :path ([:kafka "c1" "app"] → "c1"); "" when
/// the path names no cluster.
std::string streamsClusterOfPath(const Value& payloadMap);

/// Files "streams/topology-result" (:topologies when it is a map, else the
/// stored one is dropped) or "streams/metrics-result" (:metrics when it is a
/// list, else dropped: a missing list is no answer, an empty one is) under
/// the application of the path, on the current cluster; an answer naming
/// another cluster is dropped. Signals when something was filed.
void fileStreamsAnswer(wsStore& s, std::string_view id, const Value& payloadMap);

/// Sends "streams/topology" {:group-id g} and then "streams/metrics"
/// {:filters {:group-id g}} in the current tenant and cluster, and notes the
/// application as asked. Nothing without a channel client or a group; a send
/// that fails is dropped. A socket write may take its full time limit, so
/// this never runs on the UI loop: see requestStreamsLater.
void requestStreams(wsStore& s, const std::string& group);

/// requestStreams on a task of the store (joined by shutdown); returns at once.
void requestStreamsLater(wsStore& s, const std::string& group);

/// The stored topologies of an application of the current cluster; none
/// before an answer. Takes the store lock.
std::optional<Value> streamsTopology(wsStore& s, const std::string& group);

/// The stored metrics list of an application of the current cluster; none
/// before an answer that held a list. Takes the store lock.
std::optional<std::vector<Value>> streamsMetricsOf(wsStore& s, const std::string& group);

}  // namespace live
