// The data-inspect sample state of one live store: the sample requests sent
// and the records they brought back, under a lock of its own. The store
// empties it on a tenant or cluster switch; the sample protocol fills it.
#pragma once

#include <mutex>

namespace live {

struct sampleState {
  /// Guards every field of the sample state; never taken with the store lock.
  std::mutex mu;

  /// Forgets every request and result (takes `mu`).
  void reset() {
    std::lock_guard lk(mu);
  }
};

}  // namespace live
