#include "internal/live/streams.hpp"

namespace live {

namespace {


bool isList(const Value& v) { return v.IsVector() || v.IsList() || v.IsSet(); }

}  // namespace

std::string streamsClusterOfPath(const Value& payloadMap) {
  auto path = asList(kw(payloadMap, "path"));
  if (path.size() < 2) return "";
  return display(path[path.size() - 2]);
}

void fileStreamsAnswer(wsStore& s, std::string_view id, const Value& m) {
  const std::string group = streamsGroupOfPath(m);
  if (group.empty()) return;
  const std::string named = streamsClusterOfPath(m);
  Value old;  // freed after the lock
  std::vector<Value> oldList;
  {
    std::lock_guard lk(s.mu);
    // An answer that names a cluster is about that cluster only; the session
    // may have moved on since it asked.
    if (!named.empty() && named != s.cluster) return;
    streamsKey key{s.cluster, group};
    if (id == "streams/topology-result") {
      const Value& topo = kw(m, "topologies");
      if (auto it = s.streamsTopo.find(key); it != s.streamsTopo.end()) old = std::move(it->second);
      if (topo.IsMap()) s.streamsTopo[key] = topo;
      else s.streamsTopo.erase(key);
    } else {
      const Value& metrics = kw(m, "metrics");
      if (auto it = s.streamsMetrics.find(key); it != s.streamsMetrics.end()) oldList = std::move(it->second);
      if (isList(metrics)) {
        auto list = asList(metrics);
        s.streamsMetrics[key] = std::vector<Value>(list.begin(), list.end());
      } else {
        s.streamsMetrics.erase(key);
      }
    }
  }
  s.signal();
}

void requestStreams(wsStore& s, const std::string& group) {
  if (group.empty()) return;
  ws::Client* c = nullptr;
  ws::Ctx ctx;
  {
    std::lock_guard lk(s.mu);
    c = s.client.get();
    if (c == nullptr) return;
    ctx = ws::Ctx{.Type = "zarvo", .TenantID = c->Ctx.TenantID, .ClusterID = s.cluster};
    s.streamsAsked.insert({s.cluster, group});
  }
  // A failed send is dropped: the application asks again when it is
  // expanded again or its graph opens.
  (void)c->SendCtx("streams/topology", Value::Map({{Value::Keyword("group-id"), Value::String(group)}}), ctx);
  (void)c->SendCtx("streams/metrics",
                   Value::Map({{Value::Keyword("filters"), Value::Map({{Value::Keyword("group-id"), Value::String(group)}})}}), ctx);
}

void requestStreamsLater(wsStore& s, const std::string& group) {
  if (group.empty()) return;
  // The task holds the store by reference: shutdown joins it first.
  (void)s.tasks.spawn([&s, group] {
    try {
      requestStreams(s, group);
    } catch (...) {
      s.recoverPanic("streams request");
    }
  });
}

std::optional<Value> streamsTopology(wsStore& s, const std::string& group) {
  std::lock_guard lk(s.mu);
  auto it = s.streamsTopo.find({s.cluster, group});
  if (it == s.streamsTopo.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<Value>> streamsMetricsOf(wsStore& s, const std::string& group) {
  std::lock_guard lk(s.mu);
  auto it = s.streamsMetrics.find({s.cluster, group});
  if (it == s.streamsMetrics.end()) return std::nullopt;
  return it->second;
}

}  // namespace live
