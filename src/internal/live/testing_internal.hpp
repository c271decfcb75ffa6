// Test helpers of the live store's tests: the fake deployment with the live
// channel's views, and small builders of Transit values.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "rt/context.hpp"
#include "support/fake_server.hpp"
#include "transit/transit.hpp"

namespace live::testing {

using nlohmann::json;
using namespace std::chrono_literals;

inline transit::Value K(std::string_view s) { return transit::Value::Keyword(s); }
inline transit::Value S(std::string_view s) { return transit::Value::String(s); }
inline transit::Value I(std::int64_t i) { return transit::Value::Int(i); }

/// The frame text of one event, as the deployment sends it.
inline std::string frame(std::string_view id, const transit::Value& payload) {
  return "+" + transit::Encode(transit::Value::Vector({transit::Value::Vector({K(id), payload})})).value();
}

/// Polls `pred` every 10 ms for up to `d`.
inline bool eventually(const std::function<bool()>& pred, rt::Duration d = 10s) {
  auto end = rt::Clock::now() + d;
  while (rt::Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

/// The fake deployment (tests/fake/server.mjs with its plugins) on loopback,
/// with the live channel's views of what it received.
class Fake : public fake::Server {
 public:
  void pushFrames(const std::vector<std::string>& frames) const { push({{"frames", frames}}); }
  int connections() const { return control("GET", "/__chsk/state").value("connections", -1); }

  /// The received messages holding an event of that id.
  std::vector<json> receivedWith(const std::string& id) const {
    std::vector<json> out;
    for (const auto& m : received()) {
      for (const auto& e : m["events"]) {
        if (e == id) out.push_back(m);
      }
    }
    return out;
  }
  /// Upgrade requests seen so far.
  int upgrades() const {
    int n = 0;
    for (const auto& r : requests()) n += r.value("upgrade", false) ? 1 : 0;
    return n;
  }
};

/// The upgrade honours the environment's proxy: keep it away from loopback.
inline void clearProxyEnvironment() {
  for (const char* k : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(k);
  }
}

}  // namespace live::testing
