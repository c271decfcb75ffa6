// Test helpers of the live store's tests: the fake deployment with the live
// channel's views, a feed started against it, and small builders of Transit
// values.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/live/store.hpp"
#include "internal/live/values.hpp"
#include "rt/context.hpp"
#include "support/fake_server.hpp"
#include "support/fake_suite.hpp"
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

// The connection and loading lines as a frame shows them once it has read
// the store. A frame never waits for the lock: while the feed holds it, a
// frame shows the line it read last, or the busy text before it has read
// any. These read as frames do until one has read the store.
inline std::string connLine(wsStore& s) {
  std::string line;
  eventually([&] { return !(line = s.connStatus()).starts_with("BUSY "); }, 5s);
  return line;
}

inline std::string loadLine(wsStore& s) {
  std::string line;
  eventually([&] { return (line = s.loadStatus()) != "feed not responding"; }, 5s);
  return line;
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
  /// The payloads of the events of that id in the received messages, oldest
  /// first.
  std::vector<transit::Value> sentPayloads(const std::string& id) const {
    std::vector<transit::Value> out;
    std::function<void(const transit::Value&)> walk = [&](const transit::Value& x) {
      auto items = asList(x);
      if (items.size() == 2 && items[0].IsKeyword() && items[0].Text() == id) {
        out.push_back(items[1]);
        return;
      }
      for (const auto& i : items) walk(i);
    };
    for (const auto& m : receivedWith(id)) {
      std::string text = m["text"].get<std::string>();
      auto v = transit::Decode(text.starts_with("+") ? text.substr(1) : text);
      if (v) walk(*v);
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

using fake::clearProxyEnvironment;

/// A suite sharing one fake deployment with the live channel, `fake_`.
using FakeSuite = fake::Suite<Fake>;

/// A feed's settings against `f`: the token "good-token" (which the fake
/// accepts), tenant "acme", cluster "c1", and retries and limits short
/// enough for loopback.
inline feedConfig feedSettings(const Fake& f) {
  return feedConfig{.baseURL = f.url(),
                    .tokens = [](bool, const std::function<void(const std::string&)>&) { return std::string("good-token"); },
                    .tenantID = "acme",
                    .clusterID = "c1",
                    .notify = std::make_shared<refreshQueue>(1),
                    .backoff = {100ms},
                    .initialStateWait = 2s,
                    .dialTimeout = 5s};
}

/// Starts a feed on feedSettings(f), changed first by `adjust` when given.
inline rt::Result<std::shared_ptr<wsStore>> startFeed(const Fake& f,
                                                      const std::function<void(feedConfig&)>& adjust = nullptr) {
  feedConfig cfg = feedSettings(f);
  if (adjust) adjust(cfg);
  return startWSFeed(cfg);
}

/// A FakeSuite whose SetUp also turns the fake's live data on and starts a
/// feed on it, `s_`, which TearDown shuts down. A suite's own SetUp calls
/// this one first and returns when IsSkipped() or HasFatalFailure().
class LiveFeedSuite : public FakeSuite {
 protected:
  void SetUp() override {
    FakeSuite::SetUp();
    if (IsSkipped()) return;
    fake_->config({{"live", true}});
    auto st = startFeed(*fake_);
    ASSERT_TRUE(st.has_value()) << st.error().Text();
    s_ = *st;
  }
  void TearDown() override {
    if (s_) s_->shutdown();
  }

  std::shared_ptr<wsStore> s_;
};

}  // namespace live::testing
