/*
 * Tests the metric series code: point merging and trimming, filing pushed answers in both point
 * shapes, the cursor layout and count, the scope read from cached entries, and the poller end to
 * end. The helpers build transit values, and put writes entries straight into the store's map
 * under their snapKey. points renders a series as "ts=val " pairs for string comparison. The last
 * test runs against a fake deployment and skips itself when that cannot start.
 */
#include "internal/live/metrics.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/live/testing_internal.hpp"
#include "internal/ws/codec_internal.hpp"
#include "internal/ws/codec.hpp"
#include "transit/transit.hpp"

namespace live {
namespace {

using testing::K;
using testing::S;
Value I(std::int64_t i) { return Value::Int(i); }
Value F(double f) { return Value::Float(f); }
Value V(std::initializer_list<Value> v) { return Value::Vector(v); }
// Every key becomes a keyword, as the store's payloads expect.
Value M(std::initializer_list<std::pair<std::string_view, Value>> kvs) {
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({K(k), v});
  return Value::Map(std::move(es));
}

// Each put also sets the store's cluster to "c1", the cluster the two-argument form's key names.
void put(wsStore& s, Value key, std::string_view domain, Value data) {
  s.cluster = "c1";
  s.entries[snapKey(key)] = wsEntry{.key = key, .domain = std::string(domain), .data = std::move(data)};
}
void put(wsStore& s, std::string_view domain, Value data) {
  put(s, V({K("cluster"), S("c1"), K(domain)}), domain, std::move(data));
}

// Each pair ends with a space, so expected strings end with one too.
std::string points(wsStore& s, std::string_view key) {
  std::string out;
  for (const auto& p : metricPoints(s, key)) out += fmt::format("{}={} ", p.ts, p.val);
  return out;
}

TEST(MetricsTest, MergePoints) {
  // Stored {1,2} and fresh {2,0} share time 2, leaving the three times 0, 1 and 2.
  EXPECT_EQ(mergePoints({{1, 1}, {2, 2}}, {{2, 20}, {0, 0.5}}).size(), 3u);
  EXPECT_EQ(mergePoints({{1, 1}, {2, 2}}, {{2, 20}})[1].val, 20);  // same time: the new value
  std::vector<metricPoint> stored, fresh;
  // The stored and fresh points together give 70 distinct times, 0..69. Trimming to 61 keeps
  // 9..69.
  for (int i = 0; i < 50; ++i) stored.push_back({i, double(i)});
  for (int i = 50; i < 70; ++i) fresh.push_back({i, double(i)});
  auto merged = mergePoints(stored, fresh);
  ASSERT_EQ(merged.size(), 61u);
  EXPECT_EQ(merged.front().ts, 9);
  EXPECT_EQ(merged.back().ts, 69);
}

TEST(MetricsTest, ApplyMetricsFilesUsablePoints) {
  wsStore s;
  // A queue of one holds the single signal that TryRecv checks at the end.
  s.notify = std::make_shared<refreshQueue>(1);
  s.metricSeries["topic.end.delta|orders"] = {{1000, 1}, {2000, 2}};
  // In the long form, the value is the seventh element.
  auto long7 = [](std::int64_t t, Value v) { return V({I(t), S("a"), S("b"), S("c"), S("d"), S("e"), v}); };
  // For "orders": [2000 2.5] replaces the stored 2000=2, the long point adds 3000=3, and the
  // three-element point is skipped. For the lag series: the float time 5000.9 is filed as 5000,
  // and the "junk" value as 0.
  s.applyMetrics(M({{"metrics", Value::CMap({
                                    {V({K("cluster"), S("c1"), S("topic.end.delta"), S("orders")}),
                                     V({V({I(2000), F(2.5)}), long7(3000, I(3)), V({I(4000), I(1), I(2)})})},
                                    {V({K("cluster"), S("c1"), K("group.offset.lag.total")}),
                                     V({V({F(5000.9), I(7)}), long7(6000, S("junk"))})},
                                    {V({K("cluster"), S("c1")}), V({V({I(1), I(1)})})},  // short key: skipped
                                })}}));
  EXPECT_EQ(points(s, "topic.end.delta|orders"), "1000=1 2000=2.5 3000=3 ");
  EXPECT_EQ(points(s, "group.offset.lag.total"), "5000=7 6000=0 ");
  EXPECT_TRUE(s.notify->TryRecv().has_value());
}

TEST(MetricsTest, ApplyMetricsIgnoresUnusablePushes) {
  wsStore s;
  s.notify = std::make_shared<refreshQueue>(1);
  s.metricSeries["x"] = {{1, 1}};
  // A plain map is not a composite-key map, so applyMetrics returns at once.
  s.applyMetrics(M({{"metrics", M({{"x", V({V({I(2), I(2)})})}})}}));  // a plain map, not composite-key
  // Neither point is usable, so nothing is filed and the shape of the first point is logged.
  s.applyMetrics(
      M({{"metrics", Value::CMap({{V({K("cluster"), S("c1"), S("x")}), V({V({I(2), I(2), I(2)}), S("nope")})}})}}));
  EXPECT_EQ(points(s, "x"), "1=1 ");
  // Only the debug entry signalled; nothing was filed.
  std::lock_guard lk(s.logMu);
  ASSERT_FALSE(s.logEntries.empty());
  EXPECT_EQ(s.logEntries.back().id, "metric shape");
  EXPECT_NE(s.logEntries.back().summary.find("npoints=2 p0len=3 kept=0 p0=[2 2 2]"), std::string::npos)
      << s.logEntries.back().summary;
}

// The expected count is 7 cluster series, 1 signal type, 1 topic and 3 connectors × 4 task series,
// 21 in all.
TEST(MetricsTest, Cursors) {
  metricsScope scope{.cluster = "c1",
                     .connectID = "k1",
                     .connectors = {"a", "b", "c"},
                     .signalTypes = {"kafka/lag"},
                     .topics = {"orders"}};
  auto cursors = metricCursors(
      scope, [](const std::string& key) -> std::int64_t { return key == "topic.end.delta|orders" ? 4242 : 0; }, 7);
  ASSERT_TRUE(cursors.IsCMap());
  auto es = cursors.Entries();
  ASSERT_EQ(es.size(), 7u + 1 + 1 + 12);
  EXPECT_EQ(transit::Encode(es[0].key).value(), R"(["~:cluster","c1",["topic.end.delta.total"]])");
  // The signal series follows the seven cluster series, at index 7.
  EXPECT_EQ(transit::Encode(es[7].key).value(), R"(["~:cluster","c1",["signals.kafka.lag.total"]])");
  EXPECT_EQ(transit::Encode(es[8].key).value(), R"(["~:cluster","c1",["topic.end.delta","orders"]])");
  EXPECT_EQ(transit::Encode(es[8].value).value(), R"(["^ ","~:start",4242])");  // the newest point, exactly
  EXPECT_EQ(transit::Encode(es[0].value).value(), R"(["^ ","~:start",7])");
  // Grouped by connector, the four task-state series each.
  EXPECT_EQ(transit::Encode(es[9].key).value(), R"(["~:connect","k1",["connect.connector.task.failed.total","a"]])");
  // Index 13 is 9 + 4: connector b starts after a's four series.
  EXPECT_EQ(transit::Encode(es[13].key).value(), R"(["~:connect","k1",["connect.connector.task.failed.total","b"]])");

  // With no Connect id, only 7 + 1 + 1 = 9 cursors remain.
  scope.connectID = "";
  EXPECT_EQ(metricCursors(
                scope, [](const std::string&) { return std::int64_t(0); }, 7)
                .size(),
            9u);
}

TEST(MetricsTest, ScopeOfARequest) {
  wsStore s;
  std::vector<Value> topics;
  // By bytes, the top five are g, f, e, d and c; b and h tie at 20. "a" is too small, and the
  // unnamed 99-byte topic is dropped. stable_sort keeps b, listed first, so the result is b c d e
  // f g.
  const std::pair<const char*, std::int64_t> sizes[] = {{"g", 70}, {"a", 10}, {"f", 60}, {"b", 20}, {"e", 50},
                                                        {"c", 30}, {"h", 20}, {"d", 40}, {"", 99}};
  for (const auto& [name, bytes] : sizes) topics.push_back(M({{"topic", S(name)}, {"bytes", I(bytes)}}));
  put(s, "kafka/topic-summary", M({{"summary", M({{"topic", Value::Vector(topics)}})}}));
  // The agg-metrics keys come back sorted: "a", then "z/y".
  put(s, "kafka/signals", M({{"health-score", M({{"agg-metrics", M({{"z/y", I(1)}, {"a", I(2)}})}})}}));
  std::lock_guard lk(s.mu);
  auto top = topTopicsLocked(s, 6);
  // b and h tie at the sixth place: exactly one of them, by name.
  ASSERT_EQ(top.size(), 6u);
  EXPECT_TRUE(top[0] == "b" || top[5] == "h") << fmt::format("{}", fmt::join(top, ","));
  EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
  EXPECT_EQ(std::count(top.begin(), top.end(), "a"), 0);
  EXPECT_EQ(signalTypesLocked(s), (std::vector<std::string>{"a", "z/y"}));
  // With no kafka/connect entry yet, the id is empty.
  EXPECT_EQ(connectScopeLocked(s).first, "");

  put(s, V({K("connect"), S("k1"), K("kafka/connect")}), "kafka/connect",
      M({{"connectors", V({M({{"name", S("z")}}), M({{"name", K("a")}}), M({{"name", I(3)}}), S("x")})}}));
  auto [id, names] = connectScopeLocked(s);
  EXPECT_EQ(id, "k1");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
}

// Without a channel client nothing is sent and nothing fails.
TEST(MetricsTest, PullWithoutClientDoesNothing) {
  wsStore s;
  s.cluster = "c1";
  // Without a client, pullMetrics returns before sending, so nothing is logged.
  s.pullMetrics();
  std::lock_guard lk(s.logMu);
  EXPECT_TRUE(s.logEntries.empty());
}

// Against the fake deployment's live channel: the poller's first request
// goes out at start in the session's request context, and the answer pushed
// back is filed and signalled.
TEST(MetricsTest, PollerAsksAndFilesTheAnswer) {
  testing::clearProxyEnvironment();
  testing::Fake fake;
  if (!fake.up()) GTEST_SKIP() << "node or the fake deployment is missing";
  Value answer = M({{"metrics", Value::CMap({{V({K("cluster"), S("c1"), S("topic.end.delta.total")}),
                                              V({V({I(1000), F(12.5)}), V({I(2000), F(20)})})}})}});
  // The fake answers each query/metrics request by pushing the encoded answer above.
  fake.config(
      {{"rules", {{"query/metrics", {{"push", "trevisk/metrics"}, {"data", transit::Encode(answer).value()}}}}}});
  auto notify = std::make_shared<refreshQueue>(1);
  auto store = testing::startFeed(fake, [&](feedConfig& c) {
    c.tenantID = "t1";
    c.notify = notify;
    c.initialStateWait = std::chrono::milliseconds(100);
    c.logPath = std::string();
  });
  ASSERT_TRUE(store) << store.error().Text();
  auto& s = **store;
  // Waits until the pushed answer has been filed.
  ASSERT_TRUE(testing::eventually([&] { return !metricSeriesCopy(s, "topic.end.delta.total").empty(); }));
  EXPECT_EQ(metricSeriesCopy(s, "topic.end.delta.total"), (std::vector<double>{12.5, 20}));

  auto sent = fake.receivedWith("query/metrics");
  ASSERT_FALSE(sent.empty());
  auto frame = ws::DecodeFrame(sent[0]["text"].get<std::string>());
  ASSERT_TRUE(frame);
  std::vector<ws::Event> events;
  ws::collectEvents(*frame, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(strOf(kw(events[0].Payload, "request-id")), "metrics");
  // The first request carries only the cluster series: the fresh store has no topic, signal or
  // connector cursors yet.
  EXPECT_EQ(kw(events[0].Payload, "cursors").size(), clusterSeries.size());
  // pullMetrics copies this context from the client under the store lock.
  const Value& rctx = kw(events[0].Payload, "request/ctx");
  EXPECT_EQ(strOf(kw(rctx, "type")), "zarvo");
  EXPECT_EQ(strOf(kw(rctx, "tenant-id")), "t1");
  EXPECT_EQ(strOf(kw(rctx, "cluster-id")), "c1");
  s.shutdown();
}

}  // namespace
}  // namespace live
