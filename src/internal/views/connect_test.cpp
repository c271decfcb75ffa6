/*
 * Tests the Connect view and its connector actions. Plain tests cover the table JSON and sink lag,
 * the choice of the current cluster's Connect entry, the summary line, the pulse and its folding
 * status block, the Ready signal, the detail tabs and how dialogs are built from a row. Suites on
 * the fake deployment cover state changes, one-at-a-time task restarts, trace fetches and the
 * refusal to act on another cluster's Connect. The last suite drives every live view through the
 * shell harness to check tab marks and the status block's layout. Data is built with testdata's M,
 * V, S, I, F and B helpers.
 */
#include "internal/views/connect.hpp"

#include <gtest/gtest.h>

#include "internal/live/connect.hpp"
#include "internal/live/metrics.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/shell/testing_internal.hpp"
#include "internal/views/brokers.hpp"
#include "internal/views/connect_actions.hpp"
#include "internal/views/flink.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/inspect.hpp"
#include "internal/views/mm2.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/platform.hpp"
#include "internal/views/schema.hpp"
#include "internal/views/signals.hpp"
#include "internal/views/streams.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "internal/views/topics.hpp"

namespace views {
namespace {

using namespace testdata;

// Files a kafka/connect entry of Connect cluster `id`.
void putConnect(live::wsStore& s, std::string_view id, Value data) {
  // The entry key is [:connect id :kafka/connect], filed under snapKey and written straight into
  // entries without any feed.
  Value key = V({Value::Keyword("connect"), S(id), Value::Keyword("kafka/connect")});
  s.entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = "kafka/connect", .data = std::move(data)};
}

// A task map with a fixed worker-id.
Value task(Value id, const char* state) { return M({{"id", id}, {"state", S(state)}, {"worker-id", S("w")}}); }

// A connector with only name, state and tasks: no type, worker or config.
Value connector(const char* name, const char* state, std::initializer_list<Value> tasks = {}) {
  return M({{"name", S(name)}, {"state", S(state)}, {"tasks", V(tasks)}});
}

Value connectors(std::initializer_list<Value> list) { return M({{"connectors", V(list)}}); }

TEST(ConnectTest, RowsOfTheTable) {
  live::wsStore s;
  // Group "connect-sink-b" (lag 42.9) maps to sink-b; "connect-" is exactly 8 characters and maps
  // to the empty name.
  put(s, "kafka/group-summary",
      M({{"summary", M({{"group", V({M({{"group", S("connect-sink-b")}, {"lag", F(42.9)}}),
                                     M({{"group", S("connect-")}, {"lag", I(1)}})})}})}}));
  // sink-b lists its tasks as bare integers (counted as 2) and has a boolean auto-restart; a-src
  // has a string "true" and no state or worker.
  putConnect(s, "cc1",
             connectors({M({{"name", S("sink-b")},
                            {"type", Value::Keyword("sink")},
                            {"state", S("RUNNING")},
                            {"worker-id", S("w1")},
                            {"tasks", V({I(1), I(2)})},
                            {"auto-restart?", B(true)},
                            {"config", M({{"connector.class", S("io.x.JdbcSink")}})}}),
                         M({{"name", S("a-src")}, {"type", S("source")}, {"auto-restart?", S("true")},
                            {"config", M({{"connector.class", S("NoDots")}})}})}));
  // Sorted by name, so a-src comes first; lag 42.9 truncates to 42; a class without dots stays
  // whole; boolean true gives "yes" while the string "true" gives ""; no lag gives "".
  EXPECT_EQ(connectorsJSON(s),
            R"({"connectors":[)"
            R"({"name":"a-src","type":"source","state":"","worker":"","tasks":0,"class":"NoDots","auto_restart":"","lag":""},)"
            R"({"name":"sink-b","type":"sink","state":"RUNNING","worker":"w1","tasks":2,"class":"JdbcSink","auto_restart":"yes","lag":42}]})");
  EXPECT_EQ(sinkGroupLag(s).count(""), 1u) << "a group named exactly connect- gives the empty name";
  live::wsStore empty;
  // A store without any Connect entry gives an empty list.
  EXPECT_EQ(connectorsJSON(empty), R"({"connectors":[]})");
}

// Which Connect entry is the current cluster's: never another cluster's, and
// no guess among several that the initial state places nowhere.
TEST(ConnectTest, TheCurrentClustersConnectEntryOnly) {
  struct Case {
    const char* name;
    std::string cluster;
    std::map<std::string, std::string> placed;  // connect id → Kafka cluster
    std::vector<std::string> entries;
    std::string want;
  };
  // Placement comes from resourceClusters keyed "connect|<id>": an entry placed on the current
  // cluster wins, one placed elsewhere is never taken, a lone unplaced one is taken, and two
  // unplaced ones give no choice.
  const Case cases[] = {
      {"placed here", "c2", {{"connect|cc1", "c1"}, {"connect|cc2", "c2"}}, {"cc1", "cc2"}, "cc2"},
      {"placed elsewhere only", "c1", {{"connect|cc2", "c2"}}, {"cc2"}, ""},
      {"one unplaced", "c1", {}, {"cc9"}, "cc9"},
      {"several unplaced", "c1", {}, {"cc8", "cc9"}, ""},
      {"placed beats unplaced", "c1", {{"connect|cc2", "c1"}}, {"cc1", "cc2"}, "cc2"},
      {"unplaced beside another cluster's", "c1", {{"connect|cc1", "c2"}}, {"cc1", "cc9"}, "cc9"},
  };
  for (const auto& c : cases) {
    live::wsStore s;
    s.cluster = c.cluster;
    s.resourceClusters = c.placed;
    for (const auto& id : c.entries) putConnect(s, id, connectors({connector(("of-" + id).c_str(), "RUNNING")}));
    EXPECT_EQ(live::connectSnapshot(s).id, c.want) << c.name;
    // connectScopeLocked expects s.mu held, hence the lock.
    std::lock_guard lk(s.mu);
    EXPECT_EQ(live::connectScopeLocked(s).first, c.want) << c.name << ": the metrics poller asks the same one";
  }
}

TEST(ConnectTest, SummaryLine) {
  struct Case {
    Value summary;
    std::string want;
  };
  const Case cases[] = {
      {M({{"n-running-connectors", I(5)}, {"n-failed-connectors", I(1)}, {"n-running-tasks", I(12)},
          {"n-plugins", F(3.7)}}),
       "connectors: 5 running · 1 failed   tasks: 12 running   plugins: 3"},
      {M({{"n-running-connectors", I(2)}, {"n-paused-connectors", I(1)}, {"n-failed-tasks", I(4)}}),
       "connectors: 2 running · 1 paused   tasks: 0 running · 4 failed   plugins: 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripANSI(connectSummaryLine(M({{"summary", c.summary}}))), c.want);
  // A :summary that is not a map gives "".
  EXPECT_EQ(connectSummaryLine(M({{"summary", S("x")}})), "");
}

class PulseTest : public ::testing::Test {
 protected:
  // Points at minutes 1..n of one metric of a connector.
  void series(std::size_t metric, const std::string& name, std::vector<double> vals, std::int64_t from = 1) {
    // Stamps are minutes in milliseconds starting at `from`, so from = 1 with three values gives
    // 60000, 120000 and 180000.
    std::vector<live::metricPoint> pts;
    for (std::size_t i = 0; i < vals.size(); ++i) {
      pts.push_back({(from + static_cast<std::int64_t>(i)) * 60000, vals[i]});
    }
    std::lock_guard lk(s.metricsMu);
    // Replaces the whole series for "<metric>|<name>", so calling again for the same pair
    // overwrites the earlier points.
    s.metricSeries[pulseMetrics()[metric] + "|" + name] = std::move(pts);
  }
  live::wsStore s;
};

TEST_F(PulseTest, PrecedenceAndTheLatestSixty) {
  const std::string F = pulseSquare("FAILED"), U = pulseSquare("UNASSIGNED"), P = pulseSquare("PAUSED"),
                    R = pulseSquare("RUNNING"), E = pulseSquare("");
  EXPECT_EQ(stripANSI(F), "■");
  EXPECT_EQ(stripANSI(E), "□");
  // Metrics: 0 failed, 1 unassigned, 2 paused, 3 running.
  series(0, "a", {1, 0, 0, 0, 0, 0});
  series(1, "a", {0, 2, 0, 0, 0});
  series(2, "a", {5, 5, 1, 0});
  // Overwritten by the next call, which adds minutes 6 and 7 to the running series.
  series(3, "a", {3, 3, 3, 3, 0});
  // Minute 6 has only a failed point of 0; minute 7 only a running one.
  series(3, "a", {3, 3, 3, 3, 0, -1, 1});
  // Minute 5 has only zeros and minute 6 has failed 0 and running -1, so both are empty squares;
  // minute 7 running 1 gives R.
  EXPECT_EQ(connectorPulse(s, "a"), F + U + P + R + E + E + R);
  EXPECT_EQ(connectorPulse(s, "nobody"), "");

  // Running points at minutes 1..75; the latest 60 stamps are minutes 16..75.
  std::vector<double> many(75, 1);
  series(3, "b", many);
  // A failed point at minute 16 outranks running there, so the pulse starts with F followed by 59
  // R.
  series(0, "b", {1}, 16);  // the 16th stamp: the first of the latest 60
  std::string want = F;
  for (int i = 0; i < 59; ++i) want += R;
  EXPECT_EQ(connectorPulse(s, "b"), want);
}

TEST_F(PulseTest, StatusBlockListsTheFirstEightNames) {
  std::vector<Value> list;
  // Ten connectors a..j, of which only c and i get samples.
  for (char c = 'a'; c <= 'j'; ++c) list.push_back(connector(std::string(1, c).c_str(), "RUNNING"));
  Value data = M({{"connectors", Value::Vector(list)}});
  series(3, "c", {1});
  series(3, "i", {1});  // ninth: never drawn
  const std::string lines = stripANSI(connectStatus(s, data));
  // No summary line since the data has none; c is padded to 37 columns, then a blank and the
  // square; 10 names minus 8 gives "… 2 more".
  EXPECT_EQ(lines, "c" + std::string(37, ' ') + " ■\n… 2 more");

  const std::string longName(50, 'x');
  series(3, longName, {1});
  const std::string one = stripANSI(connectStatus(s, connectors({connector(longName.c_str(), "RUNNING")})));
  // A 50-character name is cut to 36 characters plus "…" to fill the same 37 columns.
  EXPECT_EQ(one, std::string(37, 'x') + "… ■");
  // Nil data gives an empty block.
  EXPECT_EQ(connectStatus(s, Value()), "");
}

// A panel too low for the whole block: the pulse lines that fit, then one
// line counting the connectors not shown (those without samples too).
TEST_F(PulseTest, StatusFoldsIntoTheLinesItIsGiven) {
  std::vector<Value> list;
  for (char c = 'a'; c <= 'j'; ++c) list.push_back(connector(std::string(1, c).c_str(), "RUNNING"));
  // Four of the first five names have samples; c, third by name, does not, so it gets no pulse
  // line.
  for (const char* name : {"a", "b", "d", "e"}) series(3, name, {1});  // c has no samples
  Value data = M({{"summary", M({{"n-running-connectors", I(10)}})}, {"connectors", Value::Vector(list)}});
  const connectStatusParts parts = connectStatusOf(s, data);
  struct Case {
    int lines;
    std::string firsts;  // first letter of each line: "c" the summary, a pulse line's name, "." the fold
    std::string more;
  } cases[] = {
      {0, "cabde.", "… 2 more"},  // whole
      {6, "cabde.", "… 2 more"},  {5, "cabd.", "… 6 more"}, {3, "ca.", "… 9 more"},
      {2, "c.", "… 10 more"},     {1, "c", ""},
  };
  for (const auto& c : cases) {
    const std::string text = stripANSI(connectStatusText(parts, c.lines));
    std::string firsts, last;
    // Collects the first character of each line ("." for a line starting with "…"); last ends
    // holding the final line.
    for (std::size_t at = 0;;) {
      const auto nl = text.find('\n', at);
      last = text.substr(at, nl == std::string::npos ? nl : nl - at);
      firsts += last.starts_with("…") ? '.' : last.front();
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    EXPECT_EQ(firsts, c.firsts) << c.lines;
    if (!c.more.empty()) {
      EXPECT_EQ(last, c.more) << c.lines;
    }
  }
  // lines = 0 draws the whole block, the same as connectStatus.
  EXPECT_EQ(connectStatusText(parts), connectStatus(s, data));
}

// Connect's tab loses its mark once the store has an update, opened or not;
// never by waiting for a busy store; and a rebind marks it again.
TEST(ConnectTest, ReadyFollowsTheStoresUpdates) {
  auto s = std::make_shared<live::wsStore>();
  // Ready is taken once and then called repeatedly against the same store.
  const auto ready = connectResource(s).Ready;
  EXPECT_FALSE(ready());
  // A non-zero updates count makes the tab ready.
  s->withLock([&] { s->updates = 1; });
  EXPECT_TRUE(ready());
  {
    std::atomic<bool> held = false, release = false;
    // The holder thread keeps s->mu locked until released, so Ready runs against a busy store.
    std::thread holder([&] {
      std::lock_guard lk(s->mu);
      held = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A wait for the lock would end in "not ready"; the last answer stands.
    EXPECT_TRUE(ready()) << "a busy store answers as the last frame did";
    release = true;
    holder.join();
  }
  // Rebinding to another cluster clears readiness until the next update.
  s->rebind("acme", "c2");
  EXPECT_FALSE(ready());
  s->withLock([&] { s->updates = 1; });
  EXPECT_TRUE(ready());
}

TEST(ConnectTest, DetailTabs) {
  // Task ids are integer 0 and float 2.0; the second task's state is a keyword, and it has no
  // worker and no topics.
  Value data = connectors({M({{"name", S("n")},
                              {"tasks", V({M({{"id", I(0)}, {"state", S("RUNNING")}, {"worker-id", S("w:1")},
                                              {"topics", V({S("a"), S("b")})}}),
                                           M({{"id", F(2.0)}, {"state", Value::Keyword("FAILED")}})})},
                              {"config", M({{"tasks.max", I(2)}, {"connector.class", S("X")}})}})});
  auto tabs = connectDetailTabs(data, "n");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].Title, "Tasks");
  // Columns are id, state, worker and topic count; 2.0 shows as "2", the keyword as "FAILED", a
  // missing worker as "" and missing topics as "0".
  EXPECT_EQ(tabs[0].Rows, (std::vector<shell::Row>{{"0", "RUNNING", "w:1", "2"}, {"2", "FAILED", "", "0"}}));
  // Config rows come sorted by key.
  EXPECT_EQ(tabs[1].Rows, (std::vector<shell::Row>{{"connector.class", "X"}, {"tasks.max", "2"}}));
  auto none = connectDetailTabs(data, "missing");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Title, "Tasks");
  ASSERT_EQ(none[0].Columns.size(), 1u);
  EXPECT_EQ(none[0].Columns[0].Title, "Task");
  EXPECT_TRUE(none[0].Rows.empty());
}

TEST(ConnectActionsTest, DialogsOfARow) {
  auto s = std::make_shared<live::wsStore>();
  const std::string longName = std::string(45, 'n') + "-end";
  // Four connectors; the long one's name is 49 characters, wider than the table column.
  connectFrame f{.id = "cc1",
                 .data = connectors({connector("mixed", "FAILED", {task(I(0), "RUNNING"), task(I(1), "FAILED")}),
                                     connector("calm", "PAUSED", {task(I(0), "RUNNING")}), connector("idle", "STOPPED"),
                                     connector(longName.c_str(), "RUNNING")})};
  EXPECT_FALSE(connectorRow(f, {"nobody"}));
  EXPECT_FALSE(connectorRow(f, {}));
  // The first cell holds the whole name, however narrow its column.
  ASSERT_TRUE(connectorRow(f, {longName}));
  // Confirm holds the full name, which is what the user must type.
  EXPECT_EQ(deleteConnectorForm(s, *connectorRow(f, {longName}))->Confirm, longName);

  // Cells after the first are ignored.
  auto mixed = *connectorRow(f, {"mixed", "source"});
  EXPECT_EQ(mixed.connect, "cc1");
  EXPECT_EQ(restartOptions(mixed),
            (std::vector<std::string>{"failed tasks (1)", "the connector", "task 0 (running)", "task 1 (failed)"}));
  EXPECT_EQ(restartOptions(*connectorRow(f, {"calm"})), (std::vector<std::string>{"the connector", "task 0 (running)"}));
  // A connector without tasks offers only the connector itself.
  EXPECT_EQ(restartOptions(*connectorRow(f, {"idle"})), (std::vector<std::string>{"the connector"}));
  auto r = restartConnectorForm(s, mixed);
  EXPECT_EQ(r->Title, "Restart mixed");
  EXPECT_EQ(r->Fields[0].Value, "failed tasks (1)");

  struct Case {
    std::shared_ptr<tui::ActionForm> form;
    std::string title, hint;
    bool submit;
  };
  const Case cases[] = {
      {pauseResumeForm(s, mixed), "Pause mixed", "tasks stop processing but keep their assignments; z again resumes",
       true},
      {pauseResumeForm(s, *connectorRow(f, {"calm"})), "Resume calm",
       "the connector is PAUSED; resuming starts its tasks again", true},
      {pauseResumeForm(s, *connectorRow(f, {"idle"})), "Resume idle",
       "the connector is STOPPED; resuming starts its tasks again", true},
      {stopConnectorForm(s, *connectorRow(f, {"idle"})), "idle", "the connector is already stopped; z resumes it",
       false},
      {stopConnectorForm(s, mixed), "Stop mixed",
       "shuts the connector and its tasks down, keeping its config; z resumes it", true},
      {deleteConnectorForm(s, mixed), "Delete mixed", "removes the connector and its config; this cannot be undone",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.form->Title, c.title);
    EXPECT_EQ(c.form->Hint, c.hint);
    // Only the already-stopped dialog has no submit.
    EXPECT_EQ(static_cast<bool>(c.form->Submit), c.submit) << c.title;
  }
  // Without a Connect cluster nothing is sent.
  auto none = pauseResumeForm(s, mixed)->Submit({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no Kafka Connect cluster in this snapshot");
  EXPECT_EQ(restartChoice(*s, mixed, "something else", {}).error().Text(), "pick what to restart");
  // No failed tasks: an informational text, returned even without a Connect cluster.
  EXPECT_EQ(*connectorTraces(*s, *connectorRow(f, {"calm"}), {}), "calm has no failed tasks (1 tasks, connector PAUSED).");
  EXPECT_EQ(connectorTraces(*s, std::nullopt, {}).error().Text(), "select a connector");
}

// Against the fake deployment: c1's Connect cluster cc1.
class ConnectMutationsTest : public live::testing::LiveFeedSuite {
 protected:
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Bounds each mutation's wait for a reply in these tests.
    s_->mutationTimeout = std::chrono::seconds(5);
    // Waits until the feed has filed a Connect entry for the current cluster.
    ASSERT_TRUE(live::testing::eventually([&] { return !live::connectSnapshot(*s_).id.empty(); }));
  }
  connectorRef ref(const std::string& name) {
    auto snap = live::connectSnapshot(*s_);
    // Built as the view does it: a frame from the current snapshot and a one-cell row with the
    // name.
    auto c = connectorRow(connectFrame{snap.id, snap.data}, {name});
    EXPECT_TRUE(c) << name;
    return c.value_or(connectorRef{});
  }
  std::string state(const std::string& name) {
    return live::strOf(live::kw(connectorIn(live::connectSnapshot(*s_).data, name), "state"));
  }
  // Answers every event of that id with an outcome, leaving the data alone.
  void outcome(const std::string& id, const std::string& type, const std::string& error = "") {
    // A transit map, empty or carrying :error and :error/message, used as the reply's :data.
    std::string data = error.empty() ? R"(["^ "])" : R"(["^ ","~:error",true,"~:error/message",")" + error + R"("])";
    fake_->config({{"rules", {{id, {{"mutation", R"(["^ ","~:type","~:)" + type + R"(","~:data",)" + data + "]"}}}}}});
  }
  std::vector<Value> sent(const std::string& id) { return fake_->sentPayloads(id); }
};

TEST_F(ConnectMutationsTest, StateChangesEditTheCacheOnlyWhenApplied) {
  outcome("mutation/pause-connector", "mutation/staged");
  // A staged reply returns its notice as success, and the cached state stays RUNNING.
  auto staged = pauseResumeForm(s_, ref("pg-sink"))->Submit({});
  ASSERT_TRUE(staged) << staged.error().Text();
  EXPECT_EQ(*staged, "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.");
  EXPECT_EQ(state("pg-sink"), "RUNNING");

  outcome("mutation/pause-connector", "mutation/done", "Connector pg-sink is busy");
  // A done reply carrying an error fails with its message, and the cache is untouched.
  auto refused = pauseResumeForm(s_, ref("pg-sink"))->Submit({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "Connector pg-sink is busy");
  EXPECT_EQ(state("pg-sink"), "RUNNING");

  // Applied, and the rule keeps the deployment from sending a new snapshot:
  // what shows is the cached edit.
  outcome("mutation/pause-connector", "mutation/done");
  EXPECT_EQ(*pauseResumeForm(s_, ref("pg-sink"))->Submit({}), "Paused pg-sink.");
  EXPECT_EQ(state("pg-sink"), "PAUSED");

  const auto p = sent("mutation/pause-connector");
  // All three submissions were sent, whatever their outcome.
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(live::kw(p[0], "name"), S("pg-sink"));
  // Each payload carries the request context with the Connect id as both connect-id and
  // resource-id.
  const Value& ctx = live::kw(p[0], "request/ctx");
  EXPECT_EQ(live::kw(ctx, "connect-id"), S("cc1"));
  EXPECT_EQ(live::kw(ctx, "resource-id"), S("cc1"));
  EXPECT_EQ(live::kw(ctx, "cluster-id"), S("c1"));
  EXPECT_EQ(live::kw(ctx, "type"), Value::Keyword("zarvo"));
  EXPECT_FALSE(live::kw(ctx, "mutation/instance-id").IsNil());

  // Delete, applied by the fake itself: the row goes at once.
  fake_->config({{"rules", nlohmann::json::object()}});
  EXPECT_EQ(*deleteConnectorForm(s_, ref("legacy-export"))->Submit({}), "Deleted legacy-export.");
  EXPECT_TRUE(connectorIn(live::connectSnapshot(*s_).data, "legacy-export").IsNil());
}

TEST_F(ConnectMutationsTest, TaskRestartsOneAtATime) {
  auto fanout = ref("orders-fanout");  // tasks 0 running, 1 and 10 failed
  ASSERT_EQ(restartOptions(fanout).front(), "failed tasks (2)");

  // "task 1" never picks task 10; the id goes back as the integer it came as.
  EXPECT_EQ(*restartChoice(*s_, fanout, "task 1 (failed)", {}), "Restarting orders-fanout task 1.");
  auto p = sent("mutation/restart-connector-task");
  ASSERT_EQ(p.size(), 1u);
  // The id goes back as the integer it came as.
  EXPECT_EQ(live::kw(p[0], "task-id"), I(1));

  // The dialog's tasks are those it opened with, whatever arrived since.
  EXPECT_EQ(*restartChoice(*s_, fanout, "failed tasks (2)", {}), "Restarting orders-fanout tasks 1, 10.");
  // Tasks 1 and 10 add two sends to the earlier one.
  EXPECT_EQ(sent("mutation/restart-connector-task").size(), 3u);

  // The second of three fails: the third is never sent.
  auto odd = fanout;
  // Task 99 does not exist on the fake; its failure stops the run before 10, so only two more are
  // sent.
  odd.tasks = {{I(1), "FAILED"}, {I(99), "FAILED"}, {I(10), "FAILED"}};
  auto partial = restartTasks(*s_, odd, odd.tasks, {});
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().Text(), "restarted task 1, then task 99 failed: Task 99 of orders-fanout not found");
  EXPECT_EQ(sent("mutation/restart-connector-task").size(), 5u);

  // The last staged notice wins over the restarting text.
  outcome("mutation/restart-connector-task", "mutation/staged");
  // Every reply is staged, so the staged notice replaces the restarting text.
  EXPECT_EQ(*restartTasks(*s_, odd, odd.tasks, {}),
            "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.");

  // A closed dialog sends nothing more.
  const auto before = sent("mutation/restart-connector-task").size();
  auto owner = std::make_shared<tui::workProgress>();
  tui::progressHandle h(owner);
  // Dropping the owner leaves the handle closed, so the run fails before its first send.
  owner.reset();
  EXPECT_FALSE(restartTasks(*s_, odd, odd.tasks, h));
  EXPECT_EQ(sent("mutation/restart-connector-task").size(), before);

  EXPECT_EQ(*restartChoice(*s_, fanout, "the connector", {}), "Restarting orders-fanout.");
  EXPECT_EQ(live::kw(sent("mutation/restart-connector").at(0), "name"), S("orders-fanout"));
}

TEST_F(ConnectMutationsTest, TracesOfFailedTasks) {
  auto owner = std::make_shared<tui::workProgress>();
  // A one-second wait lets task 10's unanswered query time out quickly.
  auto fanout = connectorTraces(*s_, ref("orders-fanout"), tui::progressHandle(owner), std::chrono::seconds(1));
  ASSERT_TRUE(fanout) << fanout.error().Text();
  EXPECT_EQ(*fanout,
            "task 1\n  task 1 of orders-fanout is not on a reachable worker\n\n"
            "task 10\n  no reply to connect/view-task-exception after 1s\n\n");
  // The progress text was last set for the second of the two failed tasks.
  EXPECT_EQ(owner->text(), "fetching traces: task 2 of 2…");
  auto s3 = connectorTraces(*s_, ref("s3-archive"), {});
  ASSERT_TRUE(s3);
  // Tabs in the trace became four blanks and the trailing newline was trimmed.
  EXPECT_EQ(*s3,
            "task 1\norg.example.RetriableException: upload failed\n    at io.example.s3.S3Writer.flush(S3Writer.java:120)\n"
            "    at io.example.s3.S3SinkTask.put(S3SinkTask.java:88)\n\n");
  // A reply without an exception gives the placeholder text.
  EXPECT_EQ(*connectorTraces(*s_, ref("checkpoint-east-to-west"), {}), "task 0\n(no trace reported)\n\n");
  auto sentTraces = sent("connect/view-task-exception");
  ASSERT_FALSE(sentTraces.empty());
  EXPECT_EQ(live::kw(sentTraces[0], "task-id"), I(1));
  EXPECT_EQ(live::kw(live::kw(sentTraces[0], "request/ctx"), "connect-id"), S("cc1"));
}

// With c2 current and both Connect entries held, only c2's shows and only
// c2's Connect cluster is asked.
TEST_F(ConnectMutationsTest, AnotherClustersConnectIsNeverShownNorAsked) {
  s_->rebind("acme", "c2");
  // Waits until the snapshot moves to c2's Connect cluster.
  ASSERT_TRUE(live::testing::eventually([&] { return live::connectSnapshot(*s_).id == "cc2"; }));
  {
    // c1's entry, as a pull of the other clusters' resources files it.
    Value key = V({Value::Keyword("connect"), S("cc1"), Value::Keyword("kafka/connect")});
    std::lock_guard lk(s_->mu);
    s_->entries[live::snapKey(key)] = live::wsEntry{
        .key = key, .domain = "kafka/connect", .data = connectors({connector("c1-only", "RUNNING")})};
  }
  // The c1 entry is held but never shown while c2 is current.
  EXPECT_EQ(connectorsJSON(*s_).find("c1-only"), std::string::npos);
  EXPECT_NE(connectorsJSON(*s_).find("analytics-sink"), std::string::npos);
  auto ctx = live::connectScope(*s_);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->ConnectID, "cc2");
  EXPECT_EQ(ctx->ClusterID, "c2");
  // A dialog opened on c1's data refuses to send to c2's Connect cluster.
  auto stale = connectorRef{.name = "c1-only", .state = "RUNNING", .connect = "cc1"};
  // A ref read from cc1 is refused at submit, and nothing reaches the fake.
  EXPECT_FALSE(pauseResumeForm(s_, stale)->Submit({}));
  EXPECT_TRUE(sent("mutation/pause-connector").empty());
}

// The app's live views, in the app's order, over one store.
std::vector<shell::Resource> connectTestViews(const std::shared_ptr<live::wsStore>& s) {
  // Order matters: Connect is the ninth view, so the key "9" selects it.
  return {overviewResource(s), signalsResource(s), inspectResource(s), topicResource(s),
          groupResource(s),    streamsResource(s), schemaResource(s),  brokerResource(s),
          connectResource(s),  mm2Resource(s),     flinkResource(s),   platformResource(s)};
}

class ConnectLiveTest : public live::testing::LiveFeedSuite {};

TEST_F(ConnectLiveTest, NoTabKeepsItsMarkAfterTheFirstUpdate) {
  shell::testing::Harness h(connectTestViews(s_));
  h.start(200, 30);
  auto strip = [&] {
    for (const auto& line : h.lines()) {
      // The tab strip is the line holding the first tab's label.
      if (line.find("1 Overview") != std::string::npos) return line;
    }
    return std::string();
  };
  ASSERT_NE(strip().find("9 Connect"), std::string::npos) << strip();
  // The "○" mark must leave every tab within 15 seconds.
  EXPECT_TRUE(live::testing::eventually([&] { return strip().find("○") == std::string::npos; }, 15s)) << strip();
}

// At 80x20 and more the connectors' status leaves the table its header and
// two rows, folding pulse lines into "… N more"; where the whole block fits
// it shows whole. Down and Enter open the row that is shown.
TEST_F(ConnectLiveTest, StatusLeavesTheTableItsRows) {
  // Ten connectors, the first eight with samples: a status of ten lines.
  ASSERT_TRUE(live::testing::eventually(
      [&] { return style::Height(connectStatus(*s_, live::connectSnapshot(*s_).data)) == 10; }, 15s));
  struct Case {
    int w, h;
    std::string more;
  } cases[] = {{80, 20, "… 5 more"}, {100, 20, "… 5 more"}, {80, 24, "… 2 more"}, {120, 40, "… 2 more"}};
  for (const auto& c : cases) {
    const std::string name = fmt::format("{}x{}", c.w, c.h);
    shell::testing::Harness h(connectTestViews(s_), nullptr,
                              shell::Meta{.Context = "dev", .ClusterID = "c1", .TenantID = "acme", .User = "me"});
    h.start(c.w, c.h);
    h.key("9");
    auto lines = h.lines();
    auto find = [&](const std::string& text, int from = 0) {
      for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
      }
      return -1;
    };
    EXPECT_GE(find(c.more), 0) << name << "\n" << h.screen();
    // The table header, with the name column's sort marker.
    const int header = find("NAME ▲");
    ASSERT_GE(header, 0) << name << "\n" << h.screen();
    EXPECT_EQ(find("checkpoint-central-to-dr", header), header + 1) << name;
    EXPECT_EQ(find("checkpoint-east-to-west", header), header + 2) << name;
    // Both rows sit above the panel's bottom border.
    EXPECT_LT(header + 2, find("└")) << name;
    // Down moves to the second row, and Enter opens that connector's detail.
    h.keys({"down", "enter"});
    EXPECT_TRUE(h.shows("Connect · checkpoint-east-to-west")) << name << "\n" << h.screen();
  }
}

}  // namespace
}  // namespace views
