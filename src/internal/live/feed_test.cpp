// The feed against the fake deployment's live channel: sign-on, the initial
// state, pulls and advice, pushed snapshots, refusals, mutations, push
// waits, reconnection, token refresh, expiry and shutdown.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/live/store.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/ws/codec_internal.hpp"
#include "internal/ws/auth.hpp"
#include "internal/ws/codec.hpp"

namespace live {
namespace {

using namespace testing;

// The payloads of the events of one id that the fake received, in order.
std::vector<Value> sent(const Fake& f, const std::string& id) {
  // Collects, in receive order, the payload of every event whose ID equals id. A received message
  // whose "text" does not decode as a frame is skipped, and a frame that holds several events
  // contributes each of them.
  std::vector<Value> out;
  for (const auto& m : f.received()) {
    std::string text = m["text"];
    auto v = ws::DecodeFrame(text);
    if (!v) continue;
    std::vector<ws::Event> evs;
    ws::collectEvents(*v, evs);
    for (auto& e : evs) {
      if (e.ID == id) out.push_back(e.Payload);
    }
  }
  return out;
}

// Reads request/ctx → cluster-id of an outgoing payload as a string; the tests use it to tell
// which cluster a pull or mutation was sent for.
std::string ctxCluster(const Value& payload) { return strOf(kw(kw(payload, "request/ctx"), "cluster-id")); }

// The snapshot keys of a pull's job ids.
std::vector<std::string> pullKeys(const Value& payload) {
  // Maps each job-ids entry's key through snapKey, keeping the entry order; for a core pull of c1
  // the result reads like "cluster|c1|kafka/broker".
  std::vector<std::string> out;
  for (const auto& e : kw(payload, "job-ids").Entries()) out.push_back(snapKey(e.key));
  return out;
}

std::vector<std::string> logTexts(wsStore& s, std::string_view id) {
  // logEntries are appended by the feed's own threads, so the copy is taken under logMu. Summaries
  // are compared as stored, which for text messages includes the surrounding JSON quotes.
  std::lock_guard lk(s.logMu);
  std::vector<std::string> out;
  for (const auto& e : s.logEntries) {
    if (e.id == id) out.push_back(e.summary);
  }
  return out;
}

Value initialState() {
  // One tenant "t1" with a single cluster c1 labelled "Prod"; config() uses the same tenant, and
  // SignOnModes checks that the label reaches labelFor.
  return Value::Map({{K("tenancy"),
                      Value::Map({{S("t1"), Value::Map({{K("clusters"), Value::Vector({Value::Map(
                                                                            {{K("name"), S("c1")}, {K("label"), S("Prod")}})})}})}})}});
}

Value snapshots(std::vector<std::pair<std::string, std::string>> scopeDomain, std::string_view data = "d") {
  // One entry per (scope, domain) pair, keyed by the vector [:cluster scope :domain] and carrying
  // data, job/id "job-<scope>" and captured 1, so a cached c1 entry later reports the job id
  // "job-c1".
  std::vector<transit::Entry> es;
  for (auto& [scope, dom] : scopeDomain) {
    es.push_back({Value::Vector({K("cluster"), S(scope), K(dom)}),
                  Value::Map({{K("data"), S(data)}, {K("job/id"), S("job-" + scope)}, {K("captured"), I(1)}})});
  }
  return Value::Map({{K("snapshots"), Value::CMap(std::move(es))}});
}

Value advice(std::vector<Value> keys, bool force = false) {
  // An advice payload: the keys named in job-ids plus the force? flag; AdviceIsThrottled sends an
  // empty key list with force set and still gets a pull.
  return Value::Map({{K("job-ids"), Value::Vector(std::move(keys))}, {K("force?"), Value::Bool(force)}});
}

// Runs each test against the fake deployment; every test starts from a fake that sends the
// initial-state frame on connect.
class FeedTest : public testing::FakeSuite {
 protected:
  static void SetUpTestSuite() {
    // QV_WS_LOG is removed once for the whole suite, so whatever the surrounding environment sets
    // for it plays no part in the tests.
    testing::FakeSuite::SetUpTestSuite();
    ::unsetenv("QV_WS_LOG");
  }
  void SetUp() override {
    testing::FakeSuite::SetUp();
    // FakeSuite::SetUp may mark the test skipped, and fake_ is left unconfigured then.
    if (IsSkipped()) return;
    fake_->config({{"connectFrames", {frame("zarvo/initial-state", initialState())}}});
  }

  feedConfig config() {
    // tenantID "t1" matches the tenant in initialState(), and the sign-on then runs in the context
    // of that tenant's cluster c1.
    feedConfig cfg = feedSettings(*fake_);
    cfg.tenantID = "t1";
    return cfg;
  }
  std::shared_ptr<wsStore> start(const feedConfig& cfg) {
    // The failure is reported with EXPECT so that start() can return nullptr; each caller stops
    // with ASSERT_TRUE(s). The error text is only streamed when there is no value.
    auto s = startWSFeed(cfg);
    EXPECT_TRUE(s.has_value()) << s.error().Text();
    return s ? *s : nullptr;
  }
};

// Runs one sign-on three ways: the bearer endpoint with tokens, and the legacy basic and form
// endpoints with a username and password and no token source. The fake is reset between cases so
// that all counts start from zero.
TEST_F(FeedTest, SignOnModes) {
  struct Case {
    std::string name;
    std::string legacy;  // "" for the bearer endpoint
    std::string path;
  };
  const Case cases[] = {{"bearer", "", "/tui/chsk"}, {"basic", "basic", "/chsk"}, {"form", "form", "/chsk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->reset();
    fake_->config({{"connectFrames", {frame("zarvo/initial-state", initialState())}}});
    auto cfg = config();
    if (!c.legacy.empty()) {
      fake_->config({{"legacy", c.legacy}});
      cfg.tokens = nullptr;
      cfg.username = "admin";
      cfg.password = "secret";
    }
    char tmpl[] = "/tmp/qv-feedlog-XXXXXX";
    // Each case logs to a fresh temporary directory, which is removed at the end of the case.
    std::string dir = ::mkdtemp(tmpl);
    cfg.logPath = dir + "/ws.log";
    auto s = start(cfg);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->labelFor("cluster", "c1"), "Prod");
    // Having no ws/initial-state entry means the initial state arrived before the wait ran out;
    // compare NoInitialStateIsLoggedAndTheFeedGoesOn.
    EXPECT_TRUE(logTexts(*s, "ws/initial-state").empty());  // it arrived in time

    // Exactly one live-mode/stop goes out for the connection, in the client's context of tenant t1
    // and cluster c1.
    auto stops = sent(*fake_, "live-mode/stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(kw(stops[0], "request/ctx"),
              Value::Map({{K("type"), K("zarvo")}, {K("tenant-id"), S("t1")}, {K("cluster-id"), S("c1")}}));
    // The first message the fake saw carries the path of the upgrade request, so its prefix shows
    // which endpoint the case dialled.
    EXPECT_EQ(fake_->received()[0]["path"].get<std::string>().substr(0, c.path.size()), c.path);

    // The first pull asks for the eight core domains of the cluster, and
    // the platform inventory is pulled as it never was.
    ASSERT_TRUE(eventually([&] { return !sent(*fake_, "snapshot.pull/platform").empty(); }));
    auto pulls = sent(*fake_, "snapshot/pull");
    ASSERT_EQ(pulls.size(), 1u);
    std::vector<std::string> want;
    for (const auto& d : coreDomains) want.push_back("cluster|c1|" + d);
    EXPECT_EQ(pullKeys(pulls[0]), want);
    EXPECT_TRUE(kw(pulls[0], "job-ids").Entries()[0].value.IsNil());
    auto platform = sent(*fake_, "snapshot.pull/platform");
    ASSERT_EQ(platform.size(), 1u);
    EXPECT_EQ(kw(platform[0], "request/ctx"), Value::Map({{K("type"), K("platform")}, {K("tenant-id"), S("t1")}}));
    // An empty connection line means that no warning is shown after a normal sign-on.
    EXPECT_EQ(connLine(*s), "");
    s->shutdown();

    // No secret reaches the log file.
    std::ifstream in(cfg.logPath.value());
    std::stringstream text;
    text << in.rdbuf();
    for (const char* secret : {"secret", "good-token", "JSESSIONID=s"}) {
      EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(text.str().find("ws/dial"), std::string::npos);
    std::filesystem::remove_all(dir);
  }
}

TEST_F(FeedTest, NoInitialStateIsLoggedAndTheFeedGoesOn) {
  // The fake sends nothing on connect, so the 1 s initialStateWait runs out; the feed logs that
  // once and still sends live-mode/stop and then its first pull.
  fake_->config({{"connectFrames", json::array()}});
  auto cfg = config();
  cfg.initialStateWait = 1s;
  auto s = start(cfg);
  ASSERT_TRUE(s);
  EXPECT_EQ(logTexts(*s, "ws/initial-state"), (std::vector<std::string>{"\"not received within 1s; pulling anyway\""}));
  EXPECT_EQ(sent(*fake_, "live-mode/stop").size(), 1u);
  EXPECT_TRUE(eventually([&] { return sent(*fake_, "snapshot/pull").size() == 1; }));
}

// A FIFO at the log's path used to block the start in open() for good.
TEST_F(FeedTest, ARefusedLogFileIsSaidAndTheFeedRuns) {
  char tmpl[] = "/tmp/qv-feedlog-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string fifo = dir + "/ws.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto cfg = config();
  cfg.logPath = fifo;
  // The start must return even though nothing opens the FIFO's other end. The path is refused as
  // not a regular file, so logFile stays null and the reason shows on the connection line.
  auto s = start(cfg);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->logFile, nullptr);
  const std::string why = "live-channel log " + fifo + ": not a regular file; not logging";
  EXPECT_EQ(connLine(*s), why);
  EXPECT_EQ(logTexts(*s, "ws/log-file").size(), 1u);  // and in the WS Log
  s->shutdown();
  std::filesystem::remove_all(dir);
}

TEST_F(FeedTest, AdviceIsThrottled) {
  auto s = start(config());
  ASSERT_TRUE(s);
  // Counts the snapshot/pull events the fake has received so far; the start sends the first one.
  auto pulls = [&] { return sent(*fake_, "snapshot/pull").size(); };
  ASSERT_TRUE(eventually([&] { return pulls() == 1; }));
  // relevant names c1's kafka/broker, a domain of the current cluster, so it may trigger a pull;
  // update carries that same entry and so answers an outstanding pull.
  auto relevant = frame("trevisk/snapshots-advice", advice({Value::Vector({K("cluster"), S("c1"), K("kafka/broker")})}));
  auto update = frame("trevisk/snapshots-update", snapshots({{"c1", "kafka/broker"}}));
  // The marker's arrival in the log says every earlier event was applied,
  // and a pull sent by then has reached the fake before the marker's echo.
  auto settle = [&] {
    {
      std::lock_guard lk(s->logMu);
      // Clearing the log first means that only this settle's marker can satisfy the wait.
      s->logEntries.clear();
    }
    fake_->pushFrames({frame("test/marker", Value())});
    return eventually([&] { return !logTexts(*s, "test/marker").empty(); });
  };
  fake_->pushFrames({update, relevant});  // answered, but within 2 s of the pull
  ASSERT_TRUE(settle());
  // Advice that arrives within the 2 s after a pull is dropped, so the count stays at the initial
  // pull.
  EXPECT_EQ(pulls(), 1u);
  // Waiting past the 2 s window lets the next advice through, and the two pushed together cause a
  // single pull.
  std::this_thread::sleep_for(2100ms);
  fake_->pushFrames({relevant, relevant});  // one pull for the two
  ASSERT_TRUE(eventually([&] { return pulls() == 2; }));
  std::this_thread::sleep_for(2100ms);  // unanswered: the next waits for 10 s
  fake_->pushFrames({relevant});
  ASSERT_TRUE(settle());
  // The extra 200 ms gives any pull the feed might send time to reach the fake before the count is
  // checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pulls(), 2u);
  // An update answers the pull; forced advice pulls again (2 s have passed).
  fake_->pushFrames({update, frame("trevisk/snapshots-advice", advice({}, true))});
  ASSERT_TRUE(eventually([&] { return pulls() == 3; }));
  auto last = sent(*fake_, "snapshot/pull").back();
  // The cached entry is sent back with its job id; the seven others are asked for.
  auto keys = pullKeys(last);
  // kafka/broker comes first here, while after a rebind the first key is kafka/cluster, so the
  // cached entry is placed ahead of the others. Its job id "job-c1" comes from snapshots().
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(keys[0], "cluster|c1|kafka/broker");
  EXPECT_EQ(kw(last, "job-ids").Entries()[0].value, S("job-c1"));
  // Read under the store lock: after this pull neither othersDirty nor platformDirty is left set.
  s->withLock([&] {
    EXPECT_FALSE(s->othersDirty);
    EXPECT_FALSE(s->platformDirty);
  });
}

TEST_F(FeedTest, OtherClustersAndFlinkArePulledWithTheirOwnKeys) {
  auto s = start(config());
  ASSERT_TRUE(s);
  // c2's own snapshot is cached; c1 has the topic summary of c2 only.
  fake_->pushFrames({frame("trevisk/snapshots-update", snapshots({{"c2", "kafka/topic-summary"}}))});
  // The advice names another cluster (c2) and a Flink cluster (f1), and each of them is pulled in
  // its own context rather than under c1.
  fake_->pushFrames({frame("trevisk/snapshots-advice",
                           advice({Value::Vector({K("cluster"), S("c2"), K("kafka/broker")}),
                                   Value::Vector({K("flink"), S("f1"), K("flink/cluster")})}))});
  ASSERT_TRUE(eventually([&] {
    for (const auto& p : sent(*fake_, "snapshot/pull")) {
      if (ctxCluster(p) == "c2") return true;
    }
    return false;
  }));
  // Each pull sent in c2's context asks for the eight core domains, all keyed under c2.
  for (const auto& p : sent(*fake_, "snapshot/pull")) {
    if (ctxCluster(p) != "c2") continue;
    auto keys = pullKeys(p);
    EXPECT_EQ(keys.size(), 8u);
    for (const auto& k : keys) EXPECT_TRUE(k.starts_with("cluster|c2|")) << k;
  }
  s->withLock([&] {
    // The advice is recorded: f1 in flinkClusters and c2 in adviceClusters.
    EXPECT_TRUE(s->flinkClusters.contains("f1"));
    EXPECT_TRUE(s->adviceClusters.contains("c2"));
  });
  // The next pull of c1 asks for its topic summary although c2's is cached,
  // and pulls the Flink cluster in its own context.
  int before = static_cast<int>(sent(*fake_, "snapshot/pull").size());
  // An explicit pull(); at least two new pulls are expected, one for c1 and one for the Flink
  // cluster.
  s->pull();
  ASSERT_TRUE(eventually([&] { return static_cast<int>(sent(*fake_, "snapshot/pull").size()) >= before + 2; }));
  auto pulls = sent(*fake_, "snapshot/pull");
  std::vector<Value> c1, flink;
  for (const auto& p : pulls) {
    // Flink pulls are told apart by the ctx type "tessil", the same type flinkScope builds, and
    // they carry the Flink cluster id in cluster-id.
    if (strOf(kw(kw(p, "request/ctx"), "type")) == "tessil") flink.push_back(p);
    else if (ctxCluster(p) == "c1") c1.push_back(p);
  }
  ASSERT_FALSE(c1.empty());
  auto keys = pullKeys(c1.back());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "cluster|c1|kafka/topic-summary"), keys.end());
  ASSERT_FALSE(flink.empty());
  EXPECT_EQ(ctxCluster(flink.back()), "f1");
  // A Flink cluster's pull asks for exactly two domains, its cluster and its jobs summary.
  EXPECT_EQ(pullKeys(flink.back()), (std::vector<std::string>{"flink|f1|flink/cluster", "flink|f1|flink/jobs-summary"}));
}

TEST_F(FeedTest, SnapshotsArriveInPiecesAndRebindStartsOver) {
  auto s = start(config());
  ASSERT_TRUE(s);
  // Nothing is hydrated before the first snapshot arrives.
  EXPECT_FALSE(s->hydrated());
  std::string big(300 * 1024, 'x');  // read in several chunks
  fake_->pushFrames({frame("trevisk/snapshots-update", snapshots({{"c1", "kafka/broker"}}, big)),
                     frame("trevisk/snapshots-update", snapshots({{"c1", "kafka/topic-summary"}}))});
  // Two distinct domains arrive from two frames, and the large one must come through whole.
  ASSERT_TRUE(eventually([&] { return s->domainNames().size() == 2; }));
  EXPECT_TRUE(s->hydrated());
  EXPECT_EQ(strOf(s->domain("kafka/broker")), big);
  // With data in, the load line shows nothing.
  EXPECT_EQ(loadLine(*s), "");

  // rebind drops the cached entries and the hydration at once (checked before any wait), then
  // pulls for the new cluster.
  s->rebind("t1", "c2");
  EXPECT_FALSE(s->hydrated());
  EXPECT_TRUE(s->domain("kafka/broker").IsNil());
  ASSERT_TRUE(eventually([&] {
    auto p = sent(*fake_, "snapshot/pull");
    return !p.empty() && ctxCluster(p.back()) == "c2";
  }));
  auto keys = pullKeys(sent(*fake_, "snapshot/pull").back());
  // With the cache empty, the pull lists the core domains in order, starting at kafka/cluster.
  EXPECT_EQ(keys.front(), "cluster|c2|kafka/cluster");
}

TEST_F(FeedTest, ARefusalShowsUntilDataFlows) {
  auto s = start(config());
  ASSERT_TRUE(s);
  // A guard failure shows as the load status with the server's message, while the connection line
  // stays empty. Any snapshots-update, even one with no snapshots, clears it.
  fake_->pushFrames({frame("query-handler/guard-failure", Value::Map({{K("error/message"), S("too many topics")}}))});
  ASSERT_TRUE(eventually([&] { return s->loadStatus() == "Refused by the server: too many topics"; }));
  EXPECT_EQ(connLine(*s), "");
  fake_->pushFrames({frame("trevisk/snapshots-update", snapshots({}))});
  ASSERT_TRUE(eventually([&] { return s->loadStatus().empty(); }));
}

TEST_F(FeedTest, Mutations) {
  // This is the shared transit prefix of the fake's replies, a map whose :type is a :mutation/...
  // keyword; each rule completes it with the outcome type and :data.
  const std::string kOutcome = R"(["^ ","~:type","~:mutation/)";
  // The slow rule delays its reply by 3000 ms, beyond the 500 ms mutationTimeout set below, so
  // that case ends in "context deadline exceeded".
  fake_->config({{"rules",
                  {{"mutation/applied", {{"mutation", kOutcome + R"(done","~:data",["^ "]])"}}},
                   {"mutation/staged", {{"mutation", kOutcome + R"(staged","~:data",["^ "]])"}}},
                   {"mutation/scheduled", {{"mutation", kOutcome + R"(scheduled-mutation","~:data",["^ "]])"}}},
                   {"mutation/failed",
                    {{"mutation", kOutcome + R"(failed","~:data",["^ ","~:error",true,"~:error/message","topic exists"]])"}}},
                   {"mutation/slow", {{"mutation", kOutcome + R"(done","~:data",["^ "]])"}, {"delayMs", 3000}}}}}});
  auto s = start(config());
  ASSERT_TRUE(s);
  s->mutationTimeout = 500ms;
  struct Case {
    std::string id, text;
    bool applied;
    std::string err;
  };
  const Case cases[] = {
      {"mutation/applied", "Done.", true, ""},
      {"mutation/staged", "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.", false, ""},
      {"mutation/scheduled", "Scheduled: Zarvo runs it once the group has no active members.", false, ""},
      {"mutation/failed", "", false, "topic exists"},
      {"mutation/slow", "", false, "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    // mutateApplied returns the text and whether the change was applied. done yields the given
    // "Done." and true, staged and scheduled yield fixed explanations and false, and failed
    // surfaces :error/message as the error.
    auto r = s->mutateApplied(c.id, Value::Map({{K("topic"), S("t")}}), "Done.");
    if (c.err.empty()) {
      ASSERT_TRUE(r.has_value()) << c.id << ": " << r.error().Text();
      EXPECT_EQ(r->first, c.text) << c.id;
      EXPECT_EQ(r->second, c.applied) << c.id;
    } else {
      ASSERT_FALSE(r.has_value()) << c.id;
      EXPECT_EQ(r.error().Text(), c.err) << c.id;
    }
  }
  // The mutation carries the client's context unless one is given.
  auto m = sent(*fake_, "mutation/applied");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(ctxCluster(m[0]), "c1");
  // An explicit context is sent as given; its connect-id "cc" shows that it replaced the client's.
  auto r = s->mutateIn(ws::Ctx{.Type = "zarvo", .TenantID = "t1", .ClusterID = "c1", .ConnectID = "cc"},
                       "mutation/applied", Value::Map({}), "ok");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(strOf(kw(kw(sent(*fake_, "mutation/applied").back(), "request/ctx"), "connect-id")), "cc");
  // A store that was never started has no client, so mutate fails at once with "not connected".
  wsStore bare;
  EXPECT_EQ(bare.mutate("mutation/applied", Value(), "ok").error().Text(), "not connected");
}

TEST_F(FeedTest, PushWaits) {
  // The fake answers flink/job-inspect-details by pushing flink/job-inspect-result for job j1 in
  // state RUNNING.
  fake_->config({{"rules",
                  {{"flink/job-inspect-details",
                    {{"push", "flink/job-inspect-result"}, {"data", R"(["^ ","~:id","j1","~:state","RUNNING"])"}}}}}});
  auto s = start(config());
  ASSERT_TRUE(s);
  // Builds a predicate that accepts only a pushed map whose :id is the given job.
  auto matchJob = [](std::string job) { return [job](const Value& m) { return strOf(kw(m, "id")) == job; }; };
  // Sends the request, then waits up to 5 s for a flink/job-inspect-result under key j1 that the
  // predicate accepts, and returns that push's payload.
  auto r = s->queryPush("flink/job-inspect-details", Value::Map({{K("id"), S("j1")}}), "flink/job-inspect-result",
                        "j1", matchJob("j1"), ws::Ctx{.Type = "tessil", .TenantID = "t1", .ClusterID = "f1"}, 5s);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(strOf(kw(*r, "state")), "RUNNING");
  // Filed as well, right after the waiter was answered.
  EXPECT_TRUE(eventually([&] { return s->withLock([&] { return s->flinkInspect.contains("j1"); }); }));
  EXPECT_EQ(ctxCluster(sent(*fake_, "flink/job-inspect-details")[0]), "f1");

  // A second wait for the same answer and key is refused at once while the
  // first waits (for as long as the test needs: its answer comes from here).
  rt::Result<Value> first = rt::Fail("unset");
  // The first wait runs on its own thread; the test waits until it is registered in waiters, so
  // that the second call surely finds it.
  std::thread t([&] { first = s->queryPush("x/ask", Value(), "x/answer", "k", nullptr, ws::Ctx{}, 60s); });
  ASSERT_TRUE(eventually([&] { return s->withLock([&] { return s->waiters.size() == 1; }); }));
  auto second = s->queryPush("x/ask", Value(), "x/answer", "k", nullptr, ws::Ctx{}, 60s);
  // The refusal names the request event and comes back without waiting out its 60 s.
  EXPECT_EQ(second.error().Text(),
            "an earlier x/ask request is still waiting for its reply; press r to try again in a moment");
  // One push of x/answer ends the first wait; only one x/ask reached the fake, so the refused call
  // sent nothing.
  fake_->pushFrames({frame("x/answer", Value::Map({{K("ok"), Value::Bool(true)}}))});
  t.join();
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_TRUE(kw(*first, "ok").IsBool());
  EXPECT_EQ(sent(*fake_, "x/ask").size(), 1u);

  // A wait that is never answered ends with its own time limit and leaves
  // no waiter behind.
  auto late = s->queryPush("x/ask", Value(), "x/answer", "k", nullptr, ws::Ctx{}, 100ms);
  // The error names the request and its own time limit.
  EXPECT_EQ(late.error().Text(), "no reply to x/ask after 100ms");
  s->withLock([&] { EXPECT_TRUE(s->waiters.empty()); });
}

TEST(PushWaiters, OnePushAnswersOneWaiterInOrder) {
  wsStore s;  // deliver needs no channel
  // Each waiter holds the answer event, a key, an optional predicate (nullptr accepts any payload)
  // and a one-slot channel for the reply.
  auto w1 = std::make_shared<pushWaiter>(pushWaiter{"a/b", "1", nullptr, std::make_shared<rt::Chan<Value>>(1)});
  auto w2 = std::make_shared<pushWaiter>(pushWaiter{"a/b", "2", nullptr, std::make_shared<rt::Chan<Value>>(1)});
  auto picky = std::make_shared<pushWaiter>(pushWaiter{
      "a/b", "3", [](const Value& m) { return m.IsNil(); }, std::make_shared<rt::Chan<Value>>(1)});
  // Waiters are tried in this order, and one push goes to the first waiter that accepts it.
  s.waiters = {picky, w1, w2};
  s.deliver("a/b", Value::Map({}));  // picky declines a map; w1 takes it
  EXPECT_TRUE(w1->ch->TryRecv().has_value());
  // The same push does not answer w2.
  EXPECT_FALSE(w2->ch->TryRecv().has_value());
  s.deliver("a/b", S("not a map"));  // picky gets the absent map
  auto got = picky->ch->TryRecv();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->IsNil());
  // Answered waiters are removed, so only w2 still waits.
  EXPECT_EQ(s.waiters, (std::vector<std::shared_ptr<pushWaiter>>{w2}));
}

TEST_F(FeedTest, ReconnectsWithBackOff) {
  auto cfg = config();
  // The back-off delays for successive attempts: 300 ms, 300 ms, then 1.5 s.
  cfg.backoff = {300ms, 300ms, 1500ms};
  auto s = start(cfg);
  ASSERT_TRUE(s);
  ASSERT_TRUE(eventually([&] { return sent(*fake_, "snapshot/pull").size() == 1; }));
  // Every upgrade is now refused with 503, and then the open connection is dropped so that the
  // feed must reconnect.
  fake_->config({{"upgradeReply", {{"status", 503}}}});
  fake_->push({{"terminate", true}});
  ASSERT_TRUE(eventually([&] {
    auto line = s->connStatus();
    // Attempt 1 may already have failed on a loaded machine: its number is
    // checked in the log below.
    return line.starts_with("DISCONNECTED ") && line.find("reconnecting (attempt ") != std::string::npos;
  }));
  // After two failed attempts the 503 is lifted, so the third attempt connects, hence "reconnected
  // after 3 attempt(s)".
  ASSERT_TRUE(eventually([&] { return logTexts(*s, "ws/reconnect-failed").size() == 2; }));
  fake_->config({{"upgradeReply", nullptr}});
  ASSERT_TRUE(eventually([&] { return !logTexts(*s, "ws/reconnected").empty(); }));
  auto failed = logTexts(*s, "ws/reconnect-failed");
  EXPECT_TRUE(failed[0].starts_with("\"attempt 1: ")) << failed[0];
  EXPECT_TRUE(failed[1].starts_with("\"attempt 2: ")) << failed[1];
  EXPECT_EQ(logTexts(*s, "ws/reconnected"), (std::vector<std::string>{"\"reconnected after 3 attempt(s)\""}));
  EXPECT_EQ(connLine(*s), "");
  // The new connection sends its own live-mode/stop and then pulls again.
  EXPECT_EQ(sent(*fake_, "live-mode/stop").size(), 2u);
  EXPECT_TRUE(eventually([&] { return sent(*fake_, "snapshot/pull").size() >= 2; }));  // pulled again
  // A successful reconnect clears reconnecting and resets attempt to 0.
  s->withLock([&] {
    EXPECT_FALSE(s->reconnecting);
    EXPECT_EQ(s->attempt, 0);
  });
}

TEST_F(FeedTest, ARejectedTokenIsRefreshedOnce) {
  struct Case {
    std::string name;
    json fake;
    std::string first, refreshed;
    bool ok;
  };
  // In the first case the fake accepts only "new", so "old" is refused and the forced refresh
  // succeeds. In the second the refresh returns "old" again and the start fails with
  // ErrTokenRejected. In the third both tokens pass, but the fake's connect script sends
  // system/unauthorized without a handshake, which also leads to a refresh.
  const Case cases[] = {
      {"upgrade refused, new token", {{"token", "new"}}, "old", "new", true},
      {"upgrade refused, same token", {{"token", "new"}}, "old", "old", false},
      {"unauthorized before the handshake",
       {{"token", {"old", "new"}},
        {"connectScript", {{{"handshake", false}, {"frames", {frame("system/unauthorized", Value())}}}}}},
       "old",
       "new",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->reset();
    fake_->config({{"connectFrames", {frame("zarvo/initial-state", initialState())}}});
    fake_->config(c.fake);
    auto cfg = config();
    // force is true only when the feed asks for a refreshed token.
    cfg.tokens = [&](bool force, const auto&) { return force ? c.refreshed : c.first; };
    auto s = startWSFeed(cfg);
    EXPECT_EQ(s.has_value(), c.ok);
    if (s) {
      // A successful start logs exactly one ws/token-refreshed.
      EXPECT_EQ(logTexts(**s, "ws/token-refreshed").size(), 1u);
    } else {
      EXPECT_TRUE(s.error().Is(ws::ErrTokenRejected)) << s.error().Text();
    }
  }
  // A failed start leaves nothing behind that dials again.
  int before = fake_->upgrades();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(fake_->upgrades(), before);
}

TEST_F(FeedTest, AnExpiredSessionEndsReconnection) {
  std::atomic<bool> expired{false};
  auto cfg = config();
  // The token source returns an empty string once expired is set, and that empty token is what
  // ends reconnection.
  cfg.tokens = [&](bool, const auto&) { return expired ? std::string() : std::string("good-token"); };
  auto s = start(cfg);
  ASSERT_TRUE(s);
  expired = true;
  // Dropping the connection makes the feed reconnect and ask for a token, which now comes back
  // empty.
  fake_->push({{"terminate", true}});
  ASSERT_TRUE(eventually([&] { return s->connStatus().starts_with("SESSION EXPIRED "); })) << s->connStatus();
  EXPECT_TRUE(s->connStatus().ends_with(" · data is stale; run qv auth login, then restart qv tui"));
  EXPECT_EQ(logTexts(*s, "ws/session-expired"), (std::vector<std::string>{"\"the token could not be refreshed\""}));
  // reconnectGaveUp is set and reconnecting is cleared, so the feed stops trying.
  s->withLock([&] {
    EXPECT_TRUE(s->reconnectGaveUp);
    EXPECT_FALSE(s->reconnecting);
  });
}

TEST_F(FeedTest, BrowserSignInEndsReconnection) {
  fake_->config({{"legacy", "basic"}});
  auto cfg = config();
  cfg.tokens = nullptr;  // no sign-in token: the legacy endpoint
  cfg.username = "admin";
  cfg.password = "secret";
  auto s = start(cfg);
  ASSERT_TRUE(s);
  // After a basic sign-on the fake switches to sso, so the reconnect meets a browser sign-in. The
  // feed gives up, with connErr holding ErrBrowserSSO.
  fake_->config({{"legacy", "sso"}});
  fake_->push({{"terminate", true}});
  ASSERT_TRUE(eventually([&] { return s->withLock([&] { return s->reconnectGaveUp; }); }));
  EXPECT_TRUE(connLine(*s).ends_with("sign in again, then restart qv tui")) << s->connStatus();
  s->withLock([&] { EXPECT_TRUE(s->connErr->Is(ws::ErrBrowserSSO)); });
}

TEST_F(FeedTest, ShutdownStopsEverything) {
  // Shutdown is tried at three moments of a reconnect: during a 10 s back-off wait, while an
  // upgrade hangs, and while another thread holds the store lock between failing attempts.
  enum class When { BackOff, Dialling, LockBusy };
  for (When when : {When::BackOff, When::Dialling, When::LockBusy}) {
    SCOPED_TRACE(static_cast<int>(when));
    fake_->reset();
    fake_->config({{"connectFrames", {frame("zarvo/initial-state", initialState())}}});
    auto cfg = config();
    cfg.backoff = {when == When::BackOff ? 10s : 50ms};
    auto s = start(cfg);
    ASSERT_TRUE(s);
    // upgradeHang leaves the reconnect's upgrade without a reply, while the LockBusy case's 503
    // keeps attempts failing every 50 ms.
    if (when == When::Dialling) fake_->config({{"upgradeHang", true}});
    if (when == When::LockBusy) fake_->config({{"upgradeReply", {{"status", 503}}}});
    fake_->push({{"terminate", true}});
    ASSERT_TRUE(eventually([&] { return s->withLock([&] { return s->reconnecting; }); }));
    if (when == When::Dialling) {
      // Two upgrades have happened: the initial connection and the hanging reconnect.
      ASSERT_TRUE(eventually([&] { return fake_->upgrades() == 2; }));
    }
    std::thread holder;
    std::atomic<bool> held{false};
    if (when == When::LockBusy) {
      // Holds s->mu for 600 ms; the loop below waits until the lock is really taken before
      // shutdown is called.
      holder = std::thread([&] {
        std::lock_guard lk(s->mu);
        held = true;
        std::this_thread::sleep_for(600ms);
      });
      while (!held) std::this_thread::sleep_for(1ms);
    }
    auto t0 = rt::Clock::now();
    s->shutdown();
    // Shutdown must return within 3 s in every case, well before the 10 s back-off would end.
    EXPECT_LT(rt::Clock::now() - t0, 3s);
    if (holder.joinable()) holder.join();
    int upgrades = fake_->upgrades();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fake_->upgrades(), upgrades);  // no dial after shutdown
    // closing stays set after shutdown.
    EXPECT_TRUE(s->closing);
  }
}

TEST_F(FeedTest, InsecureChannelIsFlagged) {
  auto cfg = config();
  // insecure turns off TLS certificate checks; the feed says so on the connection line and logs
  // ws/insecure once.
  cfg.insecure = true;
  auto s = start(cfg);
  ASSERT_TRUE(s);
  EXPECT_EQ(connLine(*s), "INSECURE — the live channel's TLS certificate is not verified (--ws-insecure)");
  EXPECT_EQ(logTexts(*s, "ws/insecure").size(), 1u);
}

}  // namespace
}  // namespace live
