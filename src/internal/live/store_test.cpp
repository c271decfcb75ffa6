// The store without a channel: snapshot access, locking, the refresh signal,
// rebinding, and filing pushed events.
#include "internal/live/store.hpp"

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"

namespace live {
namespace {

using namespace testing;

// Builds the usual three-part key vector (kind keyword, scope text, domain keyword);
// key("cluster", "c1", "kafka/broker") files under the snapshot key "cluster|c1|kafka/broker".
Value key(std::string_view kind, std::string_view scope, std::string_view domain) {
  return Value::Vector({K(kind), S(scope), K(domain)});
}

// A snapshots-update payload: key vector → {:data d}.
Value update(std::vector<std::pair<Value, Value>> snaps) {
  std::vector<transit::Entry> es;
  // Each snapshot's value carries :data and a job id of "j-" plus its snapshot key, so every
  // entry's jobID is distinct; the outer map is a CMap because its keys are vectors.
  for (auto& [k, d] : snaps) es.push_back({k, Value::Map({{K("data"), d}, {K("job/id"), S("j-" + snapKey(k))}})});
  return Value::Map({{K("snapshots"), Value::CMap(std::move(es))}});
}

// Receives without blocking and so consumes the pending signal: each call sees only signals sent
// since the previous one.
bool takeSignal(wsStore& s) { return s.notify->TryRecv().has_value(); }

class StoreTest : public ::testing::Test {
 protected:
  // Capacity 1, so a second signal before a receive is absorbed by the pending one.
  void SetUp() override { s.notify = std::make_shared<refreshQueue>(1); }
  wsStore s;
};

// The initial state below puts connect cluster cc-a in c2 and names no cluster for cc-b, so cc-b
// counts for any cluster.
TEST_F(StoreTest, DomainEntryIsTheCurrentClustersOwn) {
  s.apply("trevisk/snapshots-update",
          update({{key("cluster", "c1", "kafka/topic-summary"), S("c1 data")},
                  {key("cluster", "11", "kafka/topic-summary"), S("11 data")},
                  {key("cluster", "c2", "kafka/broker"), S("c2 brokers")},
                  {key("connect", "cc-a", "kafka/connect"), S("connect a")},
                  {key("connect", "cc-b", "kafka/connect"), S("connect b")},
                  {Value::Vector({K("cluster")}), S("one part")}}));
  // cc-a belongs to c2, cc-b to no known cluster.
  s.apply("zarvo/initial-state",
          Value::Map({{K("tenancy"),
                       Value::Map({{S("t1"), Value::Map({{K("connect-clusters"),
                                                          Value::CMap({{Value::Vector({K("connect"), S("cc-a")}),
                                                                        Value::Map({{K("cluster-id"), S("c2")}})}})}})}})}}));
  struct Case {
    std::string cluster, domain, want;
  };
  // With cluster "" the first entry by snapshot key wins: "cluster|11|…" sorts before
  // "cluster|c1|…" because '1' sorts before 'c', hence "11 data".
  const Case cases[] = {
      {"c1", "kafka/topic-summary", "c1 data"},
      {"11", "kafka/topic-summary", "11 data"},
      {"1", "kafka/topic-summary", ""},  // a suffix of c1 and 11 is not a match
      {"c9", "kafka/topic-summary", ""},  // another cluster's entry is never shown
      {"c1", "kafka/broker", ""},
      {"", "kafka/topic-summary", "11 data"},  // no cluster: the first by snapshot key
      {"c2", "kafka/connect", "connect a"},    // placed in c2 by the initial state
      {"c1", "kafka/connect", "connect b"},    // cc-b's cluster is unknown
      {"c1", "?", ""},
  };
  for (const auto& c : cases) {
    // The cluster is set under the store lock, the lock under which `cluster` is read.
    s.withLock([&] { s.cluster = c.cluster; });
    EXPECT_EQ(display(s.domain(c.domain)), c.want) << c.cluster << " " << c.domain;
  }
  auto byID = s.domainEntriesByID("kafka/topic-summary");
  // Only the c1 and 11 topic-summary entries share that domain, one per scope id.
  EXPECT_EQ(byID.size(), 2u);
  EXPECT_EQ(display(byID["c1"]), "c1 data");
  // The one-part key [:cluster] is filed with domain "?" but has no scope id, so it adds nothing
  // by id.
  EXPECT_TRUE(s.domainEntriesByID("?").empty());  // a one-part key has no scope
  // domains ignores the cluster and gives both connect entries.
  EXPECT_EQ(s.domains("kafka/connect").size(), 2u);
  // `order` keeps first-arrival order, and the c1 topic summary was the first snapshot in the
  // update.
  EXPECT_EQ(s.domainNames().front(), "cluster|c1|kafka/topic-summary");
}

TEST_F(StoreTest, BusyLockGivesNothingInsteadOfWaiting) {
  // Even a zero wait tries once, so a free lock is taken; the caller then owes the unlock on the
  // next line.
  EXPECT_TRUE(s.tryLockFor(0ms));
  s.mu.unlock();
  s.apply("trevisk/snapshots-update", update({{key("cluster", "", "kafka/broker"), S("b")}}));
  std::atomic<bool> held{false}, release{false};
  // The holder keeps the store lock until released; the test waits for `held` so every read below
  // meets a busy lock.
  std::thread holder([&] {
    std::lock_guard lk(s.mu);
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  auto t0 = rt::Clock::now();
  // hydrated and domain each give up after their 250 ms wait; connStatus and loadStatus try once
  // and, with no earlier reading to fall back on, report the busy texts at once.
  EXPECT_FALSE(s.tryLockFor(0ms));
  EXPECT_FALSE(s.hydrated());
  EXPECT_TRUE(s.domain("kafka/broker").IsNil());
  EXPECT_EQ(s.connStatus(), "BUSY — the feed is not responding; data is stale");
  EXPECT_EQ(s.loadStatus(), "feed not responding");
  // The whole block waits roughly two 250 ms tries, well under the 2 s bound and under kBusyAfter.
  EXPECT_LT(rt::Clock::now() - t0, 2s);
  release = true;
  holder.join();
  // Once the lock is free the same reads see the update applied before the holder started.
  EXPECT_TRUE(s.hydrated());
  EXPECT_EQ(s.domain("kafka/broker"), S("b"));
}

TEST_F(StoreTest, SignalsCoalesce) {
  s.signal();
  s.signal();
  EXPECT_TRUE(takeSignal(s));
  EXPECT_FALSE(takeSignal(s));
  // `notify` is null here, and signal must tolerate that.
  wsStore bare;  // no queue: nothing happens
  bare.signal();
}

// A rebind resets the snapshot counters (hydrated turns false) and recvBytes, but keeps tabs,
// focus and the initial-state labels.
TEST_F(StoreTest, RebindEmptiesTheSnapshotsAndKeepsViewState) {
  s.apply("trevisk/snapshots-update", update({{key("cluster", "c1", "kafka/broker"), S("b")}}));
  s.withLock([&] {
    s.topicTab = 2;
    s.topicFocus = "orders";
    s.labels["cluster|c1"] = "Prod";
    s.recvBytes = 10;
  });
  {
    // metricSeries is guarded by metricsMu, not the store lock.
    std::lock_guard lk(s.metricsMu);
    s.metricSeries["x"] = {{1, 2}};
  }
  s.rebind("t2", "c2");
  EXPECT_FALSE(s.hydrated());
  EXPECT_TRUE(s.domainNames().empty());
  EXPECT_TRUE(s.domain("kafka/broker").IsNil());
  s.withLock([&] {
    EXPECT_EQ(s.cluster, "c2");
    EXPECT_EQ(s.topicTab, 2);
    EXPECT_EQ(s.topicFocus, "orders");
    EXPECT_EQ(s.labels.size(), 1u);
    EXPECT_EQ(s.recvBytes, 0);
  });
  std::lock_guard lk(s.metricsMu);
  EXPECT_TRUE(s.metricSeries.empty());
}

TEST_F(StoreTest, SnapshotUpdatesAreFiled) {
  Value k1 = key("cluster", "c1", "kafka/broker");
  // Three shapes in one update: a proper key, a key that is no vector (filed under "" with domain
  // "?"), and a key whose domain is text rather than a keyword (also domain "?").
  s.apply("trevisk/snapshots-update",
          Value::Map({{K("snapshots"),
                       Value::CMap({{k1, Value::Map({{K("captured"), Value::Float(1700.9)},
                                                     {K("data"), S("v1")},
                                                     {K("job/id"), I(5)}})},
                                    {S("not a vector"), Value::Map({{K("data"), S("odd")}})},
                                    {Value::Vector({K("cluster"), S("c1"), S("text-domain")}),
                                     Value::Map({{K("data"), S("t")}})}})}}));
  // A filed update sends one refresh signal.
  EXPECT_TRUE(takeSignal(s));
  // The value is no map, so only the entry's update count moves; data, capture time and job id
  // stay.
  s.apply("trevisk/snapshots-update", Value::Map({{K("snapshots"), Value::CMap({{k1, S("not a map")}})}}));
  s.withLock([&] {
    ASSERT_EQ(s.order, (std::vector<std::string>{"cluster|c1|kafka/broker", "", "cluster|c1|text-domain"}));
    const wsEntry& e = s.entries.at("cluster|c1|kafka/broker");
    EXPECT_EQ(e.updates, 2);  // the second value was no map: only the count moved
    // The float capture time 1700.9 is truncated to 1700.
    EXPECT_EQ(e.captured, 1700);
    EXPECT_EQ(e.data, S("v1"));
    EXPECT_EQ(e.jobID, I(5));
    EXPECT_EQ(s.entries.at("").domain, "?");
    EXPECT_EQ(s.entries.at("cluster|c1|text-domain").domain, "?");
    // The store counts update events, not entries: the first apply filed three entries, yet two
    // applies give 2.
    EXPECT_EQ(s.updates, 2);
  });
  // Other shapes change nothing and do not signal.
  (void)takeSignal(s);
  // A plain map of snapshots (not a CMap) and a payload that is no map are both ignored, with no
  // signal and no count.
  s.apply("trevisk/snapshots-update", Value::Map({{K("snapshots"), Value::Map({})}}));
  s.apply("trevisk/snapshots-update", S("x"));
  EXPECT_FALSE(takeSignal(s));
  s.withLock([&] { EXPECT_EQ(s.updates, 2); });
}

TEST_F(StoreTest, AnEmptyUpdateClearsARefusal) {
  // A refusal without :error/message shows as "query refused".
  s.apply("query-handler/guard-failure", Value::Map({}));
  // `pulling` is set so the test can see the next update clear it.
  s.withLock([&] { s.pulling = true; });
  EXPECT_EQ(s.loadStatus(), "Refused by the server: query refused");
  EXPECT_EQ(s.connStatus(), "");  // no data yet: only the loading screen says so
  // An update with an empty snapshot map still hydrates the store, clears the refusal and ends the
  // pull.
  s.apply("trevisk/snapshots-update", Value::Map({{K("snapshots"), Value::CMap({})}}));
  EXPECT_TRUE(s.hydrated());
  s.withLock([&] {
    EXPECT_EQ(s.guardErr, "");
    EXPECT_FALSE(s.pulling);
  });
  s.apply("query-handler/guard-failure", Value::Map({{K("error/message"), S("too many topics")}}));
  // With data present, a refusal moves to the connection line as "REFUSED …" ending in " — " and
  // the message.
  EXPECT_TRUE(s.connStatus().starts_with("REFUSED ")) << s.connStatus();
  EXPECT_TRUE(s.connStatus().ends_with(" — too many topics"));
}

TEST_F(StoreTest, InitialState) {
  auto state = [](Value tenancy) { return Value::Map({{K("tenancy"), tenancy}}); };
  auto tenant = [](std::string_view label) {
    return Value::Map({{K("clusters"), Value::Vector({Value::Map({{K("name"), S("")}, {K("id"), S("c1")}, {K("label"), S(label)}}),
                                                      Value::Map({{K("name"), S("c2")}}),
                                                      S("junk")})},
                       {K("schemas"), Value::CMap({{Value::Vector({K("schema"), S("r1")}),
                                                    Value::Map({{K("label"), S("Registry")}, {K("cluster-id"), S("c1")}})},
                                                   {Value::Vector({K("schema")}), Value::Map({{K("label"), S("short")}})}})}});
  };
  {
    std::lock_guard lk(s.mu);
    // initReady is made under the lock so the initial state has a signal to close.
    s.initReady = oneShot::make();
  }
  // No tenant of the client's (there is no client): the first by name.
  s.apply("zarvo/initial-state", state(Value::Map({{S("b"), tenant("B")}, {S("a"), tenant("A")}})));
  EXPECT_TRUE(takeSignal(s));
  EXPECT_TRUE(s.initReady->closed());
  EXPECT_EQ(s.labelFor("cluster", "c1"), "A");
  // c2 carries only a name and no label, and labelFor answers "c2"; the "junk" element and the
  // one-part schema key are skipped.
  EXPECT_EQ(s.labelFor("cluster", "c2"), "c2");
  EXPECT_EQ(s.labelFor("schema", "r1"), "Registry");
  EXPECT_EQ(s.clusterFor("schema", "r1"), "c1");
  // An unknown resource has no cluster: "".
  EXPECT_EQ(s.clusterFor("schema", "r9"), "");

  // Nothing usable keeps what was there, sends no signal, and still
  // releases the wait for the initial state.
  s.withLock([&] { s.initReady = oneShot::make(); });
  // An empty payload and a tenant with no data both leave the labels as they were.
  s.apply("zarvo/initial-state", Value::Map({}));
  s.apply("zarvo/initial-state", state(Value::Map({{S("a"), Value::Map({})}})));
  EXPECT_FALSE(takeSignal(s));
  EXPECT_TRUE(s.initReady->closed());
  EXPECT_EQ(s.labelFor("cluster", "c1"), "A");
}

TEST_F(StoreTest, StreamsFlinkAndNotes) {
  s.withLock([&] { s.cluster = "c1"; });
  auto path = Value::Vector({K("kafka"), S("c1"), S("app-1")});
  const streamsKey app{"c1", "app-1"};
  // Answers are keyed by the session's cluster c1 and the path's last element, app-1.
  s.apply("streams/topology-result", Value::Map({{K("path"), path}, {K("topologies"), Value::Map({{K("t"), I(1)}})}}));
  s.apply("streams/metrics-result", Value::Map({{K("path"), path}, {K("metrics"), Value::Vector({I(1), I(2)})}}));
  s.apply("flink/job-inspect-result", Value::Map({{K("id"), K("job-7")}, {K("x"), I(1)}}));
  s.withLock([&] {
    EXPECT_TRUE(s.streamsTopo.contains(app));
    EXPECT_EQ(s.streamsMetrics[app].size(), 2u);
    EXPECT_TRUE(s.flinkInspect.contains("job-7"));
  });
  EXPECT_TRUE(takeSignal(s));
  // Without a path nothing changes and nothing is signalled; nor for an
  // answer about another cluster (the session left it). A topology that is
  // no map drops the earlier one.
  s.apply("streams/topology-result", Value::Map({{K("topologies"), Value::Map({})}}));
  // A job-inspect answer whose id is no keyword is not filed.
  s.apply("flink/job-inspect-result", Value::Map({{K("id"), I(3)}}));
  // A path naming c2 is dropped while the session is on c1, even with a valid empty list.
  s.apply("streams/metrics-result", Value::Map({{K("path"), Value::Vector({K("kafka"), S("c2"), S("app-1")})},
                                                 {K("metrics"), Value::Vector({})}}));
  EXPECT_FALSE(takeSignal(s));
  s.withLock([&] { EXPECT_EQ(s.streamsMetrics[app].size(), 2u); });
  // A topology value that is no map removes the stored one.
  s.apply("streams/topology-result", Value::Map({{K("path"), path}, {K("topologies"), S("x")}}));
  s.withLock([&] { EXPECT_FALSE(s.streamsTopo.contains(app)); });
  // An empty list is an answer; a missing one is none.
  s.apply("streams/metrics-result", Value::Map({{K("path"), path}, {K("metrics"), Value::Vector({})}}));
  s.withLock([&] { EXPECT_TRUE(s.streamsMetrics.contains(app) && s.streamsMetrics[app].empty()); });
  // A missing :metrics list removes the entry, unlike the empty list just above.
  s.apply("streams/metrics-result", Value::Map({{K("path"), path}}));
  s.withLock([&] { EXPECT_FALSE(s.streamsMetrics.contains(app)); });

  // A mutation outcome is logged under the id "mutation applied".
  s.apply("trevisk/mutation", Value::Vector({S("sent"), S("outcome")}));
  s.apply("query-handler/guard-failure", Value::Map({{K("error/message"), S("a \"b\"")}}));
  std::lock_guard lk(s.logMu);
  ASSERT_GE(s.logEntries.size(), 2u);
  EXPECT_EQ(s.logEntries[s.logEntries.size() - 2].id, "mutation applied");
  EXPECT_EQ(s.logEntries.back().id, "guard-failure");
  // The message is quoted inside the summary and the summary is quoted again, so the inner quotes
  // end up escaped twice.
  EXPECT_EQ(s.logEntries.back().summary, R"("err=\"a \\\"b\\\"\"")");
}

TEST_F(StoreTest, AdviceRelevance) {
  // c9's entry is cached, so advice for it counts as relevant although the session is on c1.
  s.apply("trevisk/snapshots-update", update({{key("cluster", "c9", "kafka/broker"), S("cached")}}));
  s.withLock([&] {
    s.cluster = "c1";
    s.resourceClusters["connect|cc-other"] = "c2";
    s.resourceClusters["schema|r-own"] = "c1";
  });
  auto k = [](std::string_view kind, std::string_view scope, std::string_view dom) {
    return Value::Vector({K(kind), S(scope), K(dom)});
  };
  struct Case {
    std::string name;
    std::vector<Value> keys;
    bool relevant, othersDirty, platformDirty;
  };
  // Another cluster's core domain or connect cluster is not relevant but marks othersDirty;
  // platform advice is relevant and marks platformDirty; the scan stops at the first relevant key,
  // so the trailing c2 key marks nothing.
  const Case cases[] = {
      {"cached under its key", {k("cluster", "c9", "kafka/broker")}, true, false, false},
      {"the current cluster's core domain", {k("cluster", "c1", "kafka/topic-summary")}, true, false, false},
      {"another cluster's core domain", {k("cluster", "c2", "kafka/topic-summary")}, false, true, false},
      {"not a core domain", {k("cluster", "c1", "kafka/topic-config")}, false, false, false},
      {"a schema registry of unknown cluster", {k("schema", "r-new", "kafka/signals")}, true, false, false},
      {"a schema registry of this cluster", {k("schema", "r-own", "kafka/signals")}, true, false, false},
      {"a connect cluster of another cluster", {k("connect", "cc-other", "kafka/connect")}, false, true, false},
      {"flink", {k("flink", "f1", "flink/jobs-summary")}, true, false, false},
      {"platform", {k("platform", "t1", "platform/kafka-clusters")}, true, false, true},
      {"the first relevant element ends the scan",
       {k("cluster", "c1", "kafka/broker"), k("cluster", "c2", "kafka/broker")}, true, false, false},
      {"short and malformed elements are skipped",
       {Value::Vector({K("cluster"), S("c1")}), Value::Vector({K("cluster"), S("c1"), S("kafka/broker")})}, false,
       false, false},
  };
  for (const auto& c : cases) {
    // The dirty flags are reset so each case sees only the flags its own advice sets.
    s.withLock([&] { s.othersDirty = s.platformDirty = false; });
    EXPECT_EQ(s.adviceRelevant(Value::Map({{K("job-ids"), Value::Vector(c.keys)}})), c.relevant) << c.name;
    s.withLock([&] {
      EXPECT_EQ(s.othersDirty, c.othersDirty) << c.name;
      EXPECT_EQ(s.platformDirty, c.platformDirty) << c.name;
    });
  }
}

// Each reconnect and offset reset runs as a task of its own: the ended ones
// are joined as new ones start, not kept until the session ends.
TEST(TaskGroup, ReapsEndedTasks) {
  taskGroup g;
  std::atomic<int> ended{0};
  // Each task is awaited before the next spawn, which joins the ended ones, so at most two threads
  // remain held after 50 spawns.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(g.spawn([&] { ++ended; }));
    ASSERT_TRUE(eventually([&] { return ended == i + 1; }));
  }
  EXPECT_LE(g.held(), 2u);
  // A running task stays held; after stop nothing starts.
  rt::Chan<int> gate(1);
  // The gate keeps this task running, so it must still be held.
  ASSERT_TRUE(g.spawn([&] { gate.Recv(); }));
  ASSERT_TRUE(g.spawn([] {}));
  EXPECT_GE(g.held(), 1u);
  // The gate is opened before stopAndJoin, which would otherwise wait on the blocked task.
  gate.Send(1);
  g.stopAndJoin();
  EXPECT_EQ(g.held(), 0u);
  EXPECT_FALSE(g.spawn([] {}));
}

TEST(StreamsGroupOfPath, Cases) {
  // The last path element's display text is taken, so the keyword g gives "g"; an empty path or a
  // nil payload gives "".
  EXPECT_EQ(streamsGroupOfPath(Value::Map({{K("path"), Value::Vector({S("a"), K("g")})}})), "g");
  EXPECT_EQ(streamsGroupOfPath(Value::Map({{K("path"), Value::Vector({})}})), "");
  EXPECT_EQ(streamsGroupOfPath(Value()), "");
}

}  // namespace
}  // namespace live
