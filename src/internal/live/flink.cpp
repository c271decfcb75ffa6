/*
 * Offers three store helpers for Flink clusters, each touching wsStore state only under s.mu.
 * flinkScope and requestJobInspect build a "tessil" context that carries the channel client's
 * tenant. requestJobInspect reads the client pointer and tenant under the lock and sends only
 * after releasing it. setFlinkJobState rewrites the matching jobs in flinkJobs and in jobs-summary
 * entries, and signals only when an entry changed.
 */
#include "internal/live/flink.hpp"

namespace live {

ws::Ctx flinkScope(wsStore& s, std::string_view cluster) {
  ws::Ctx ctx{.Type = "tessil", .ClusterID = std::string(cluster)};
  std::lock_guard lk(s.mu);
  if (s.client) ctx.TenantID = s.client->Ctx.TenantID;
  return ctx;
}

void requestJobInspect(wsStore& s, std::string_view cluster, std::string_view jid) {
  if (jid.empty() || cluster.empty()) return;
  ws::Client* c = nullptr;
  ws::Ctx ctx{.Type = "tessil", .ClusterID = std::string(cluster)};
  {
    std::lock_guard lk(s.mu);
    c = s.client.get();
    if (c != nullptr) ctx.TenantID = c->Ctx.TenantID;
  }
  if (c == nullptr) return;
  (void)c->SendCtx("flink/job-inspect-details", Value::Map({{Value::Keyword("id"), Value::String(jid)}}), ctx);
}

void setFlinkJobState(wsStore& s, std::string_view jid, std::string_view state) {
  const Value newState = Value::String(state);
  auto isJob = [&](const Value& j) { return strOf(kw(j, "jid")) == jid; };
  auto patch = [&](const Value& j) { return withFields(j, {{"state", newState}}); };
  bool changed = false;
  std::vector<Value> garbage;
  {
    std::lock_guard lk(s.mu);
    for (auto& [key, rec] : s.flinkJobs) {
      if (isJob(rec)) rec = patch(rec);
    }
    for (auto& [sk, e] : s.entries) {
      if (e.domain != "flink/jobs-summary" || !e.data.IsMap()) continue;
      auto [jobs, hit] = replaceWhere(asList(kw(e.data, "jobs")), isJob, patch);
      if (!hit) continue;
      Value next = withFields(e.data, {{"jobs", Value::Vector(std::move(jobs))}});
      // The replaced data is held in garbage and released at clear(), after the lock is dropped,
      // so its destruction does not run under s.mu.
      garbage.push_back(std::exchange(e.data, std::move(next)));
      changed = true;
    }
  }
  garbage.clear();
  if (changed) s.signal();
}

}  // namespace live
