// What the Flink view asks of the store: the request context of a Flink
// cluster, the job-inspection request a job graph sends when it opens, and
// the optimistic patch of a job's state after an applied cancel.
#pragma once

#include <string>
#include <string_view>

#include "internal/live/store.hpp"

namespace live {

/// The request context of a Flink cluster: type "tessil", the channel
/// client's current tenant ("" without a client), the cluster id. Takes the
/// store lock (briefly); never call it with the lock held.
ws::Ctx flinkScope(wsStore& s, std::string_view cluster);

/// Sends flink/job-inspect-details {:id jid} in the cluster's context without
/// waiting for the answer (it arrives as flink/job-inspect-result and is filed
/// in flinkInspect). Nothing is sent without a client, a job id or a cluster
/// id; a send error is dropped.
void requestJobInspect(wsStore& s, std::string_view cluster, std::string_view jid);

/// Sets :state of job `jid` to `state`, copy on write: in the rows of
/// flinkJobs and in every jobs-summary entry (Flink job ids are unique).
/// Signals a reload when an entry changed.
void setFlinkJobState(wsStore& s, std::string_view jid, std::string_view state);

}  // namespace live
