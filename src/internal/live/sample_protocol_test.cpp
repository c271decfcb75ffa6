/*
 * Tests the sample protocol with unit checks of the query map and event parsing, then end-to-end
 * runs against a fake server. The fake is configured with partitions, records per partition,
 * records per leg, a delay or a failure mode. Each suite test connects a store through the fake
 * and starts queries. It waits with eventually for the shown request to reach an expected state,
 * and counts the query/sample payloads the fake received. TearDown shuts the store down, which
 * stops the sample worker.
 */
#include "internal/live/sample_protocol.hpp"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "transit/transit.hpp"

namespace live {
namespace {

using testing::eventually;
using testing::json;
using namespace std::chrono_literals;

using testing::K;
using testing::S;

// The payloads of every query/sample the fake received, in order.
std::vector<Value> samplesSent(const testing::Fake& f) { return f.sentPayloads("query/sample"); }

class SampleProtocol : public testing::FakeSuite {
 protected:
  // Shutdown stops the sample worker before the fake goes away.
  void TearDown() override {
    if (store_) store_->shutdown();
  }
  std::shared_ptr<wsStore> connect(const json& sample = json::object()) {
    // The fake is configured first, so the feed sees these sample settings from the start.
    fake_->config({{"sample", sample}});
    auto s = testing::startFeed(*fake_, [](feedConfig& c) {
      c.tenantID = "t1";
      c.initialStateWait = 50ms;
    });
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Text());
    // Kept so TearDown can shut it down, even when a test ends early.
    store_ = s ? *s : nullptr;
    return store_;
  }
  // A copy of the shown request's fields, under the sample lock.
  sampleResult shown() {
    // A copy is taken under the lock because the feed reader and the worker change the request
    // concurrently.
    auto lk = store_->sample.Lock();
    const sampleResult* r = store_->sample.shown();
    return r ? *r : sampleResult{};
  }
  // True once the shown request has finished with exactly this many records.
  bool doneWith(std::size_t records) {
    sampleResult r = shown();
    return r.done && r.records.size() == records;
  }

  std::shared_ptr<wsStore> store_;
};

TEST(SliceQuery, Payloads) {
  auto serde = [](std::string_view field, std::string_view type) {
    return Value::Map({{K("field"), K(field)}, {K("registry-id"), Value()}, {K("subject-id"), Value()},
                       {K("text"), Value()}, {K("type"), S(type)}});
  };
  // Not streaming, so limit and limitScan must be absent. The blank valSerde must become "Auto",
  // and the filter must keep its spaces.
  sampleQuery q{.topics = {"b", "a"}, .valSerde = "", .window = "Last hour", .kjq = " x = 1 ", .streaming = false,
                .limit = "5", .limitScan = "9"};
  Value want = Value::Map({{K("mode"), S("timestamp")},
                           {K("period"), S("PT1H")},
                           {K("order"), S("desc")},
                           {K("ordered"), S("timestamp")},
                           {K("timestamp-mode"), S("timestamp")},
                           {K("tab"), S("recent")},
                           {K("topic"), S("b")},
                           {K("topic-type"), S("string")},
                           {K("topics"), Value::Vector({Value::Map({{K("topic"), S("b")}}), Value::Map({{K("topic"), S("a")}})})},
                           {K("key-serde"), S("Auto")},
                           {K("val-serde"), S("Auto")},
                           {K("headers-serde"), S("None")},
                           {K("key-strategy"), S("topic-name")},
                           {K("val-strategy"), S("topic-name")},
                           {K("key"), serde("key", "Auto")},
                           {K("value"), serde("value", "Auto")},
                           {K("kjq"), S(" x = 1 ")}});
  EXPECT_EQ(sliceQuery(q), want) << transit::ToString(sliceQuery(q));

  struct Case {
    sampleQuery q;
    std::vector<std::pair<std::string, Value>> has;
    std::vector<std::string> lacks;
  } cases[] = {
      {{.topics = {"t"}, .window = "Recent"}, {{"mode", S("recent")}}, {"period", "kjq", "stream?", "limit"}},
      {{.topics = {"t"}, .window = "whatever"}, {{"mode", S("recent")}}, {"period"}},
      {{.topics = {"t"}, .window = "Earliest"}, {{"mode", S("timestamp")}, {"period", S("EARLIEST")}}, {}},
      {{.topics = {"t"}, .window = "Last 15 min"}, {{"period", S("PT15M")}}, {}},
      {{.topics = {"t"}, .window = "Last day"}, {{"period", S("P1D")}}, {}},
      {{.topics = {"t"}, .valSerde = "JSON", .kjq = "   "}, {{"val-serde", S("JSON")}, {"value", serde("value", "JSON")}}, {"kjq"}},
      {{.topics = {"t"}, .streaming = true, .limit = " 50 ", .limitScan = ""},
       {{"stream?", S("true")}, {"limit", S("50")}},
       {"limit-scan"}},
  };
  for (const auto& c : cases) {
    Value m = sliceQuery(c.q);
    for (const auto& [k, v] : c.has) EXPECT_EQ(kw(m, k), v) << k << " in " << transit::ToString(m);
    for (const auto& k : c.lacks) EXPECT_EQ(m.FindKeyword(k), nullptr) << k << " in " << transit::ToString(m);
  }
}

TEST(SampleEvents, PayloadShapes) {
  // A store without a client: begin is called directly, and events are applied by hand.
  wsStore s;
  auto [id, t] = s.sample.begin("t", {.topics = {"t"}});
  // A batch that is no map is ignored; a final reply that is no map completes the latest request.
  EXPECT_TRUE(applySampleEvent(s, "trevisk/sample-batch", Value::Vector({Value::Map({})})));
  EXPECT_TRUE(applySampleEvent(s, "trevisk/sample-batch",
                               Value::Map({{K("request-id"), S(id)}, {K("records"), Value::Vector({Value::Map({}), Value::Int(1)})}})));
  // A final reply that is not a map has no request-id, so it completes the latest request with no
  // error and no more data.
  EXPECT_TRUE(applySampleEvent(s, "trevisk/sample", Value::Int(3)));
  EXPECT_FALSE(applySampleEvent(s, "trevisk/other", Value()));
  auto lk = s.sample.Lock();
  const sampleResult* r = s.sample.shown();
  EXPECT_TRUE(r->done);
  EXPECT_FALSE(r->hasMore);
  // Of the valid batch [{} 1], only the map was kept.
  EXPECT_EQ(r->records.size(), 1u);
  EXPECT_EQ(r->errMsg, "");
  // Released before applying the event, because applySampleEvent takes the same non-recursive
  // sample lock.
  lk.unlock();
  applySampleEvent(s, "trevisk/sample-error", Value::Map({{K("request-id"), S(id)}}));
  lk.lock();
  EXPECT_EQ(s.sample.shown()->errMsg, "query failed");
}

TEST_F(SampleProtocol, QueryContinueAndRunOut) {
  // Two partitions of 30 with legs of 20 give totals of 20, 40 and then 60, with no more after
  // that.
  auto s = connect({{"partitions", 2}, {"perPartition", 30}, {"perLeg", 20}});
  ASSERT_TRUE(s);
  sampleQuery q{.topics = {"orders"}, .valSerde = "JSON", .window = "Recent", .limit = "7"};
  startSample(*s, q);
  // The second call falls inside the debounce window, so only one send is expected.
  startSample(*s, q);  // the same query again at once is skipped
  ASSERT_TRUE(eventually([&] { return doneWith(20); }));
  sampleResult r = shown();
  EXPECT_TRUE(r.acked);
  EXPECT_TRUE(r.hasMore);
  EXPECT_EQ(cursorScanned(r.cursors), 20);
  auto sent = samplesSent(*fake_);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(kw(sent[0], "request-id"), S("inspect-1"));
  // The first send must carry the query map exactly as sliceQuery builds it, and the context must
  // carry the cluster id.
  EXPECT_EQ(kw(sent[0], "query"), sliceQuery(q));
  EXPECT_EQ(kw(kw(sent[0], "request/ctx"), "cluster-id"), S("c1"));

  continueSample(*s);
  ASSERT_TRUE(eventually([&] { return doneWith(40); }));
  sent = samplesSent(*fake_);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(kw(sent[1], "request-id"), S("inspect-1"));
  Value cont = kw(sent[1], "query");
  EXPECT_EQ(kw(cont, "continuation?"), Value::Bool(true));
  EXPECT_EQ(kw(cont, "cursors"), r.cursors);
  EXPECT_EQ(kw(cont, "elapsed"), Value::Int(7));
  // With the three continuation keys removed, the continuation must equal the original query.
  EXPECT_EQ(cont.Dissoc(K("continuation?")).Dissoc(K("cursors")).Dissoc(K("elapsed")), sliceQuery(q));

  continueSample(*s);
  ASSERT_TRUE(eventually([&] { return doneWith(60); }));
  EXPECT_FALSE(shown().hasMore);
  // hasMore is now false, so continueTarget refuses. The nap gives the worker time to send
  // anything it wrongly queued.
  continueSample(*s);  // nothing more to read: nothing is sent
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(samplesSent(*fake_).size(), 3u);
}

TEST_F(SampleProtocol, StreamingContinuesUntilTheResultLimit) {
  auto s = connect({{"partitions", 2}, {"perPartition", 100}, {"perLeg", 20}});
  ASSERT_TRUE(s);
  // Legs of 20 against a limit of 50: totals of 20 and 40 continue, and 60 stops, for three sends
  // in all.
  startSample(*s, {.topics = {"orders"}, .window = "Earliest", .streaming = true, .limit = "50"});
  ASSERT_TRUE(eventually([&] { return doneWith(60); }));
  // Waits so that a fourth send, if one were made, would be counted.
  std::this_thread::sleep_for(100ms);
  auto sent = samplesSent(*fake_);
  ASSERT_EQ(sent.size(), 3u);
  for (const Value& p : sent) EXPECT_EQ(kw(kw(p, "query"), "stream?"), S("true"));
  EXPECT_EQ(kw(kw(sent[0], "query"), "limit"), S("50"));
}

TEST_F(SampleProtocol, StreamingStopsWhenEveryPartitionIsRead) {
  // Two partitions of 10 with legs of 8 give 20 records over three sends. The limit of 1000 is
  // never reached, so cursor exhaustion is what ends the stream.
  auto s = connect({{"partitions", 2}, {"perPartition", 10}, {"perLeg", 8}});
  ASSERT_TRUE(s);
  startSample(*s, {.topics = {"orders"}, .streaming = true, .limit = "1000"});
  ASSERT_TRUE(eventually([&] { return doneWith(20); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(samplesSent(*fake_).size(), 3u);
  EXPECT_TRUE(cursorExhausted(shown().cursors));
}

TEST_F(SampleProtocol, CancelStopsAfterTheCurrentLeg) {
  // The 150 ms delay keeps the second leg in flight long enough for the cancel to land.
  auto s = connect({{"partitions", 1}, {"perPartition", 1000}, {"perLeg", 5}, {"delayMs", 150}});
  ASSERT_TRUE(s);
  // No limit is given, so the default of 100 applies and would allow many legs.
  startSample(*s, {.topics = {"orders"}, .streaming = true});
  ASSERT_TRUE(eventually([&] { return samplesSent(*fake_).size() >= 2; }));
  // The cancel arrives while the second leg is running; that leg still finishes, but no third is
  // sent.
  s->sample.cancelStream();
  ASSERT_TRUE(eventually([&] { return shown().done; }));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(samplesSent(*fake_).size(), 2u);
  EXPECT_TRUE(shown().cancelled);
}

TEST_F(SampleProtocol, ServerErrorsAndSilence) {
  auto s = connect({{"mode", "error"}});
  ASSERT_TRUE(s);
  startSample(*s, {.topics = {"orders"}});
  ASSERT_TRUE(eventually([&] { return shown().done; }));
  // In error mode the final reply carries an error, which becomes errMsg.
  EXPECT_EQ(shown().errMsg, "bad filter");

  fake_->config({{"sample", {{"mode", "fail"}}}});
  startSample(*s, {.topics = {"payments"}});
  ASSERT_TRUE(eventually([&] { return shown().done; }));
  EXPECT_EQ(shown().errMsg, "sampler gave up");
  // In fail mode the records that arrived before the error are kept alongside it.
  EXPECT_EQ(shown().records.size(), 20u);

  fake_->config({{"sample", {{"mode", "silent"}}}});
  // Shortened so the watchdog fires within the test's 3 s wait.
  s->sample.watchdogAfter = 300ms;
  auto asked = std::chrono::steady_clock::now();
  startSample(*s, {.topics = {"silent"}});
  ASSERT_TRUE(eventually([&] { return shown().done; }, 3s));
  // Ended by the watchdog, not before it (a bound that holds however slow
  // the machine is, unlike a look after a fixed nap).
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
  // No records and no error arrived, so the timeout text is set.
  EXPECT_EQ(shown().errMsg, kSampleTimedOut);
}

TEST_F(SampleProtocol, FailedSendFailsTheRequest) {
  auto s = connect();
  ASSERT_TRUE(s);
  // Closing the client makes the worker's send fail, which ends the request with "send failed: ".
  s->client->Close();
  startSample(*s, {.topics = {"orders"}});
  ASSERT_TRUE(eventually([&] { return shown().done; }));
  EXPECT_TRUE(shown().errMsg.starts_with("send failed: ws: ")) << shown().errMsg;
}

}  // namespace
}  // namespace live
