// The metrics poller: once a minute it requests the metric series the views
// chart and pulls the other clusters and the platform inventory when due.
// The request itself (pullMetrics) and the filing of the answers
// (applyMetrics) are filled in with the metric series.
#include "internal/live/store.hpp"

namespace live {

namespace {
constexpr rt::Duration kMetricsTick = 60s;
}  // namespace

void wsStore::pollMetrics(const rt::Context& ctx) {
  try {
    pullMetrics();
    while (!ctx.WaitFor(kMetricsTick)) {
      pullMetrics();
      pullOthers();
      pullPlatformIfDue();
    }
  } catch (...) {
    recoverPanic("metrics poller");
  }
}

void wsStore::pullMetrics() {}

void wsStore::applyMetrics(const Value&) {}

}  // namespace live
