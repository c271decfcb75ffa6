#pragma once
// Every view of the registry over a store the fake deployment's live channel
// filled, for tests that look at all the views at once.

#include <functional>
#include <memory>

#include "cmd/tui/registry.hpp"
#include "internal/live/testing_internal.hpp"

namespace tuicmd::testing {

/// A suite whose feed (`s_`, started on the fake's live data) runs until the
/// store holds what `full` asks, and then stops: the data stays and no
/// update replaces it, so every frame sees the same.
class StillFeedSuite : public live::testing::LiveFeedSuite {
 protected:
  /// False when the store never filled within the deadline.
  bool fillThenStop(const std::function<bool(live::wsStore&)>& full) {
    const bool filled = live::testing::eventually([&] { return s_->hydrated() && full(*s_); });
    s_->shutdown();
    return filled;
  }

  /// The registry's views over `s_`, with --future and --debug.
  switcher everyView() const {
    switcher sw;
    sw.wsStore = s_;
    sw.debug = true;
    sw.future = true;
    return sw;
  }
};

}  // namespace tuicmd::testing
