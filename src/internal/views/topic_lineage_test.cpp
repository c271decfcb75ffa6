/*
 * Tests the lineage graph and its panels over hand-built snapshots, then against a fake
 * deployment's live feed. Small helpers build keyword-keyed transit maps for connectors, partition
 * assignments and a topic-summary record. `snap` wraps these in a `lineageSnap`, and `build` runs
 * `lineageGraph` over it for the topic "orders". The unit tests check node order, titles, statuses
 * and one-line summaries, the overflow node, the rows `topicLineage` turns down, the watch that
 * `OnOpen` sets and `OnClose` clears, and the list and column forms of the topic, group and
 * connector panels. The live suite retries each check with `eventually` until the feed has data.
 */
#include "internal/views/topic_lineage.hpp"

#include <gtest/gtest.h>

#include "internal/views/text.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using transit::Value;
using testdata::K;
using testdata::S;
using namespace std::chrono_literals;

Value I(std::int64_t i) { return Value::Int(i); }
// Each key goes through K, so it becomes a keyword, as the lineage code expects; entries keep the
// order given.
Value M(std::initializer_list<std::pair<const char*, Value>> kv) {
  std::vector<transit::Entry> e;
  for (const auto& [k, v] : kv) e.push_back({K(k), v});
  return Value::Map(std::move(e));
}
Value V(std::vector<Value> v) { return Value::Vector(std::move(v)); }

// One task per entry of taskStates, with ids from 0, all on worker w1. The node line shows the
// config class by its last dotted part: "io.x.JdbcSinkConnector" appears as "JdbcSinkConnector" in
// NodesAndLines.
Value connector(std::string name, std::string type, std::string state, std::vector<std::string> taskStates = {},
                std::vector<std::string> topics = {"orders"}) {
  std::vector<Value> tasks, ts;
  for (std::size_t i = 0; i < taskStates.size(); ++i) {
    tasks.push_back(M({{"id", I(static_cast<std::int64_t>(i))}, {"state", S(taskStates[i])}, {"worker-id", S("w1")}}));
  }
  for (const auto& t : topics) ts.push_back(S(t));
  std::vector<transit::Entry> e = {{K("name"), S(name)},
                                   {K("state"), S(state)},
                                   {K("tasks"), V(tasks)},
                                   {K("topics"), V(ts)},
                                   {K("config"), M({{"connector.class", S("io.x.JdbcSinkConnector")}})}};
  // An empty type leaves :type out. NodesAndLines shows that such a connector ("plain") still
  // lands among the sinks.
  if (!type.empty()) e.push_back({K("type"), S(type)});
  return Value::Map(std::move(e));
}
// The end is offset 100 plus the lag, so lag 9 shows as "offset 100 end 109 lag 9". Each partition
// adds 1.5/s, so a group with two partitions reads at 3/s.
Value assign(std::string group, std::int64_t p, std::int64_t lag, std::string topic = "orders") {
  return M({{"group", S(group)}, {"topic", S(topic)}, {"partition", I(p)}, {"lag", I(lag)},
            {"offset-delta", Value::Float(1.5)}, {"offset", I(100)}, {"end", I(100 + lag)}});
}

// The default topic has 2048 bytes, shown as "2.0KB", and 1500 messages, shown as "1.5K". The
// streams data lists app-1 as running, so group app-1 is titled as a streams app.
lineageSnap snap(std::vector<Value> connectors, std::vector<Value> assigns, std::vector<Value> groups = {},
                 Value topic = M({{"topic", S("orders")}, {"partitions", I(6)}, {"replication-factor", I(3)},
                                  {"bytes", I(2048)}, {"messages", I(1500)}, {"in-sync?", Value::Bool(true)}})) {
  lineageSnap d;
  d.topics = M({{"summary", M({{"topic", V({topic})}})}});
  d.connect = M({{"connectors", V(std::move(connectors))}});
  d.groups = M({{"summary", M({{"group", V(std::move(groups))}})}, {"assignments", V(std::move(assigns))}});
  d.streams = M({{"running-applications", V({M({{"group", S("app-1")}})})}});
  d.producers = true;
  return d;
}

std::shared_ptr<tui::Graph> build(lineageSnap d) {
  // One store is shared by every call rather than made per build.
  static auto store = std::make_shared<live::wsStore>();
  return lineageGraph(store, "orders", std::make_shared<const lineageSnap>(std::move(d)));
}

// A linear search by ID; it returns nullptr when no node has that ID.
const tui::GraphNode* graphNode(const tui::Graph& g, std::string_view id) {
  for (const auto& n : g.Nodes) {
    if (n.ID == id) return &n;
  }
  return nullptr;
}

TEST(TopicLineage, OverflowNodes) {
  for (int n : {12, 13}) {
    std::vector<Value> cs;
    // The names run from src-100 downward. In byte order, src-100 sorts before src-88 and src-89
    // because '1' < '8'.
    for (int i = 0; i < n; ++i) cs.push_back(connector("src-" + std::to_string(100 - i), "source", "RUNNING"));
    auto g = build(snap(cs, {}));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Title, "orders · lineage");
    EXPECT_TRUE(g->Flow);
    // With 12 sources the nodes are the topic plus 12. With 13, the last one is folded into a
    // single "more-src" node, which makes 14.
    ASSERT_EQ(g->Nodes.size(), n == 12 ? 13u : 14u) << n;
    EXPECT_EQ(g->Nodes[1].ID, "src:src-100");  // by name, in byte order
    const tui::GraphNode* more = graphNode(*g, "more-src");
    EXPECT_EQ(more != nullptr, n == 13);
    if (more) {
      EXPECT_EQ(more->Title, "… 1 more");
      EXPECT_EQ(g->Edges.back().From, "more-src");
      EXPECT_EQ(g->Edges.back().Label, "writes");
      // The overflow node has no panel.
      EXPECT_TRUE(g->Detail("more-src").empty());
    }
  }
}

// The nodes come in this order: topic, sources, sinks, then groups with the largest lag first.
// Group connect-jdbc gets no node: its lag of 1500 appears as "lag 1.5K" on the sink:jdbc line.
TEST(TopicLineage, NodesAndLines) {
  auto g = build(snap(
      {connector("jdbc", "sink", "RUNNING", {"FAILED", "RUNNING", "FAILED"}), connector("plain", "", "PAUSED"),
       connector("one", "source", "RUNNING", {"FAILED"})},
      {assign("connect-jdbc", 0, 1500), assign("slow", 0, 10), assign("slow", 1, 5), assign("dead", 0, 15),
       assign("app-1", 0, 15), assign("fresh", 0, 1)},
      {M({{"group", S("slow")}, {"state", S("PreparingRebalance")}}), M({{"group", S("dead")}, {"state", S("Dead")}}),
       M({{"group", S("app-1")}, {"state", S("Stable")}})}));
  ASSERT_TRUE(g);
  std::vector<std::string> ids;
  for (const auto& n : g->Nodes) ids.push_back(n.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"topic", "src:one", "sink:jdbc", "sink:plain", "g:dead", "g:app-1",
                                           "g:slow", "g:fresh"}));
  // A failed task or a Dead group gives "error". PAUSED or PreparingRebalance gives "warn". Group
  // fresh has no summary record, so its line starts with an empty state. The topic's rate shows
  // "–" because neither a series nor :end-delta is present.
  struct Want {
    std::string id, title, status, line;
  } want[] = {
      {"topic", "topic orders", "", "6 partitions · RF 3 · 2.0KB · 1.5K messages · – · in-sync"},
      {"src:one", "source connector one", "error", "RUNNING · 1 task failed · JdbcSinkConnector"},
      {"sink:jdbc", "sink connector jdbc", "error", "RUNNING · 2 tasks failed · JdbcSinkConnector · lag 1.5K"},
      {"sink:plain", "sink connector plain", "warn", "PAUSED · JdbcSinkConnector"},
      {"g:slow", "group slow", "warn", "PreparingRebalance · lag 15 · 3/s · 2 partitions"},
      {"g:dead", "group dead", "error", "Dead · lag 15 · 1.5/s · 1 partitions"},
      {"g:app-1", "streams app app-1", "", "Stable · lag 15 · 1.5/s · 1 partitions"},
      {"g:fresh", "group fresh", "", " · lag 1 · 1.5/s · 1 partitions"},
  };
  for (const auto& w : want) {
    const tui::GraphNode* n = graphNode(*g, w.id);
    ASSERT_TRUE(n) << w.id;
    EXPECT_EQ(n->Title, w.title);
    EXPECT_EQ(n->Status, w.status) << w.id;
    ASSERT_EQ(n->Lines.size(), 1u);
    EXPECT_EQ(n->Lines[0], w.line) << w.id;
  }
  // Edges run from the source into the topic, and from the topic out to readers labelled "reads".
  EXPECT_EQ(g->Edges[0].From, "src:one");
  EXPECT_EQ(g->Edges[1].From, "topic");
  EXPECT_EQ(g->Edges[1].Label, "reads");
}

// When :in-sync? is false the topic node is "warn". Its line ends with the record's own rate
// (2.5/s) and "3 URP"; an :n-urp of 0 gives the bare "URP".
TEST(TopicLineage, TopicFactsWhenOutOfSync) {
  Value t = M({{"topic", S("orders")}, {"in-sync?", Value::Bool(false)}, {"n-urp", I(3)}, {"end-delta", Value::Float(2.5)}});
  auto g = build(snap({}, {}, {}, t));
  EXPECT_EQ(g->Nodes[0].Status, "warn");
  EXPECT_TRUE(g->Nodes[0].Lines[0].ends_with("· 2.5/s · 3 URP")) << g->Nodes[0].Lines[0];
  EXPECT_EQ(topicURPLabel(M({{"n-urp", I(0)}})), "URP");
}

TEST(TopicLineage, NoGraphForOtherRows) {
  auto s = std::make_shared<live::wsStore>();
  // Each of these rows gets a successful result holding a null graph: an empty row, another view's
  // key, an empty topic, and a topic that an empty store does not know.
  for (shell::Row row : {shell::Row{}, shell::Row{"g|x"}, shell::Row{"t|"}, shell::Row{"t|missing"}}) {
    auto g = topicLineage(s, row);
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, nullptr);
  }
}

TEST(TopicLineage, OpenWatchesTheTopicAndCloseForgetsIt) {
  auto s = std::make_shared<live::wsStore>();
  auto g = lineageGraph(s, "orders", std::make_shared<const lineageSnap>(snap({}, {})));
  g->OnOpen();
  // OnOpen names the topic as the store's series topic; OnClose clears it again.
  EXPECT_EQ(s->withLock([&] { return s->seriesTopic; }), "orders");
  g->OnClose();
  EXPECT_EQ(s->withLock([&] { return s->seriesTopic; }), "");
  s->shutdown();
}

TEST(LineagePanels, TopicPanel) {
  lineageSnap d = snap({}, {});
  // With no producer snapshot, the panel ends with the "not observed" line.
  d.producers = false;
  // The default setting and the other topic's setting are left out. The sensitive value is masked.
  // The rest appear sorted by name.
  d.configs = V({M({{"topic", S("orders")}, {"config", S("retention.ms")}, {"value", S("1000")}}),
                 M({{"topic", S("orders")}, {"config", S("cleanup.policy")}, {"value", S("x")}, {"default?", Value::Bool(true)}}),
                 M({{"topic", S("orders")}, {"config", S("password")}, {"value", S("p")}, {"sensitive?", Value::Bool(true)}}),
                 M({{"topic", S("other")}, {"config", S("a")}, {"value", S("b")}})});
  auto subject = [](std::string s, std::string topic, std::string strategy = "") {
    std::vector<transit::Entry> e = {{K("subject"), S(s)}, {K("type"), S("AVRO")}, {K("version"), I(2)}, {K("topic"), S(topic)}};
    if (!strategy.empty()) e.push_back({K("naming-strategy"), S(strategy)});
    return Value::Map(std::move(e));
  };
  // orders-value matches through the topic-name strategy, audit and x-orders through their :topic,
  // and "other" not at all. Subjects sort by name, then by registry. The registry ids appear as
  // "prod" and "stage".
  d.registries = {{"prod-eu", M({{"subjects", V({subject("orders-value", ""), subject("audit", "orders"),
                                                 subject("x-orders", "orders", "RecordNameStrategy"), subject("other", "")})}})},
                  {"stage-eu", M({{"subjects", V({subject("orders-value", "")})}})}};
  live::wsStore s;
  std::vector<std::string> got;
  for (const auto& l : lineagePanel(s, d, "orders", "topic", std::chrono::system_clock::now())) got.push_back(stripANSI(l));
  std::vector<std::string> want = {"6 partitions · RF 3 · in-sync",
                                   "2.0KB · 1.5K messages",
                                   "writes – · last never",
                                   "",
                                   "write/s: fetching the last hour…",
                                   "",
                                   "Schema",
                                   "  audit",
                                   "    AVRO v2 · linked to this topic",
                                   "    prod",
                                   "  orders-value",
                                   "    AVRO v2 · TopicNameStrategy",
                                   "    prod",
                                   "  orders-value",
                                   "    AVRO v2 · TopicNameStrategy",
                                   "    stage",
                                   "  x-orders",
                                   "    AVRO v2 · RecordNameStrategy",
                                   "    prod",
                                   "",
                                   "Non-default config",
                                   "password = ••••••",
                                   "retention.ms = 1000",
                                   "",
                                   "producers: not observed by Zarvo"};
  EXPECT_EQ(got, want);
  // The column form cuts the panel at a blank line into two columns. The chart lines, here the
  // "fetching" notice because the series is empty, go to the side.
  auto [cols, side] = lineageColumns(s, d, "orders", "topic", std::chrono::system_clock::now());
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1].front(), "Non-default config");
  EXPECT_EQ(stripANSI(side.at(0)), "write/s: fetching the last hour…");
  // A topic missing from the snapshot yields one line saying so.
  EXPECT_EQ(lineagePanel(s, d, "gone", "topic", {}), (std::vector<std::string>{"(no summary for gone)"}));
}

TEST(LineagePanels, ChartOnceThereArePoints) {
  lineageSnap d = snap({}, {});
  // With four points the side shows a Write/s chart, and the newest point, 8, appears as "writes
  // 8/s" in the third line of the first column.
  d.writeSeries = {1, 4, 2, 8};
  live::wsStore s;
  auto [cols, side] = lineageColumns(s, d, "orders", "topic", std::chrono::system_clock::now());
  ASSERT_GE(side.size(), 3u);
  EXPECT_NE(stripANSI(side[1]).find("Write/s"), std::string::npos) << stripANSI(side[1]);
  EXPECT_NE(stripANSI(cols[0][2]).find("writes 8/s"), std::string::npos);
}

TEST(LineagePanels, LastWriteAgeIsKeptUntilTheWriteChanges) {
  live::wsStore s;
  // t0 is 10^12 ms, and the write comes 30,000 ms before it, giving "~30s". Ten minutes later the
  // same write time still returns the cached "~30s". A write time one second later is recomputed:
  // 600,000 + 30,000 − 1,000 = 629,000 ms gives "~10m". A time of 0 gives "never".
  auto t0 = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'000'000'000'000));
  std::int64_t at = 1'000'000'000'000 - 30'000;
  EXPECT_EQ(lastWriteAge(s, "orders", at, t0), "~30s");
  EXPECT_EQ(lastWriteAge(s, "orders", at, t0 + 10min), "~30s");
  EXPECT_EQ(lastWriteAge(s, "orders", at + 1000, t0 + 10min), "~10m");
  EXPECT_EQ(lastWriteAge(s, "orders", 0, t0), "never");
}

TEST(LineagePanels, GroupAndConnectorPanels) {
  // Group g1's assignment on "other" is dropped. Its partitions sort by lag, most first, and then
  // by number (p1 before p2 at lag 5). The summary takes 2500 as "2.5K" from the group record, not
  // the sum of the assignments.
  lineageSnap d = snap({connector("bare", "sink", "RUNNING", {}, {"b", "a"})},
                       {assign("g1", 2, 5), assign("g1", 1, 5), assign("g1", 0, 9), assign("g1", 0, 99, "other")},
                       {M({{"group", S("g1")}, {"state", S("Stable")}, {"members", V({M({}), M({})})},
                           {"n-active-members", I(2)}, {"coordinator", I(1)}, {"lag", I(2500)},
                           {"offset-delta", Value::Float(3.25)}, {"n-topics", I(2)}})});
  live::wsStore s;
  auto now = std::chrono::system_clock::now();
  EXPECT_EQ(lineagePanel(s, d, "orders", "g:g1", now),
            (std::vector<std::string>{"Stable · 2 members (2 active) · coordinator 1",
                                      "total lag 2.5K · 3.25/s across 2 topics", "", "Partitions · most lag first",
                                      "  p0   offset 100        end 109        lag 9",
                                      "  p1   offset 100        end 105        lag 5",
                                      "  p2   offset 100        end 105        lag 5"}));
  EXPECT_EQ(lineageColumns(s, d, "orders", "g:g1", now).first.size(), 2u);
  // A connector with no tasks still prints the Tasks heading; its topics are sorted a, b.
  EXPECT_EQ(lineagePanel(s, d, "orders", "sink:bare", now),
            (std::vector<std::string>{"sink · RUNNING", "io.x.JdbcSinkConnector", "", "Tasks", "", "Topics", "  a", "  b"}));
  EXPECT_EQ(lineagePanel(s, d, "orders", "src:gone", now),
            (std::vector<std::string>{"(connector gone not in the snapshot)"}));
}

// An empty input gives no columns, and a leading blank is dropped. A line of only spaces counts as
// blank. With more than one blank run, the cut falls at the later run, and the earlier blank stays
// inside the first column.
TEST(LineagePanels, SplitAtBlank) {
  using cols = std::vector<std::vector<std::string>>;
  EXPECT_EQ(splitAtBlank({}), cols{});
  EXPECT_EQ(splitAtBlank({"", "a", "b"}), (cols{{"a", "b"}}));
  EXPECT_EQ(splitAtBlank({"a", " ", "b"}), (cols{{"a"}, {"b"}}));
  EXPECT_EQ(splitAtBlank({"a", "", "b", "", "", "c"}), (cols{{"a", "", "b"}, {"c"}}));
}

}  // namespace
}  // namespace views

// Against the fake deployment's live data: the graph of a fixture topic, the
// metrics query that opening it sends, and the chart once the points are in.
#include "internal/live/testing_internal.hpp"

namespace views {
namespace {

// Each test has a feed on the fake's live data (s_).
class TopicLineageLive : public live::testing::LiveFeedSuite {};

// The graph is built again and again until the feed has delivered the fixture topic audit-log.
TEST_F(TopicLineageLive, OpeningAsksForTheWriteRate) {
  auto s = s_;
  const auto& fake = *fake_;
  std::shared_ptr<tui::Graph> g;
  ASSERT_TRUE(live::testing::eventually([&] {
    auto r = topicLineage(s, {"t|audit-log"});
    g = r ? *r : nullptr;
    return g != nullptr;
  }));

  EXPECT_EQ(g->Nodes[0].ID, "topic");
  auto hasChart = [](const tui::Graph& graph) {
    for (const auto& l : graph.Detail("topic")) {
      if (stripANSI(l).find("Last hour") != std::string::npos) return true;
    }
    return false;
  };
  // Not among the six largest topics: its series comes only with the graph.
  EXPECT_FALSE(hasChart(*g));

  // The count of metrics queries before opening, so the one sent by OnOpen can be told apart.
  auto before = fake.receivedWith("query/metrics").size();
  g->OnOpen();
  EXPECT_EQ(s->withLock([&] { return s->seriesTopic; }), "audit-log");
  ASSERT_TRUE(live::testing::eventually([&] { return fake.receivedWith("query/metrics").size() > before; }));
  // The query text names the series topic.end.delta and the topic as adjacent JSON strings.
  EXPECT_NE(fake.receivedWith("query/metrics").back()["text"].get<std::string>().find("topic.end.delta\",\"audit-log\""),
            std::string::npos);
  // The chart appears only in a new build, because each graph reads the copy taken when it was
  // built.
  ASSERT_TRUE(live::testing::eventually([&] {
    auto r = topicLineage(s, {"t|audit-log"});
    return r && *r && hasChart(**r);
  }));
  g->OnClose();
  EXPECT_EQ(s->withLock([&] { return s->seriesTopic; }), "");
}

// The deployment lists Streams applications under :running-applications;
// the fake's fixture gives one, whose group reads "orders".
TEST_F(TopicLineageLive, StreamsApplicationsReadingTheTopicShowAsStreamsApps) {
  // The Streams app's group reads "orders", so it is titled as a streams app; billing, on
  // "payments", stays a plain group.
  auto s = s_;
  const tui::GraphNode* app = nullptr;
  std::shared_ptr<tui::Graph> g;
  ASSERT_TRUE(live::testing::eventually([&] {
    auto r = topicLineage(s, {"t|orders"});
    g = r ? *r : nullptr;
    app = g ? graphNode(*g, "g:orders-processor") : nullptr;
    return app != nullptr;
  }));
  EXPECT_EQ(app->Title, "streams app orders-processor");
  // An ordinary group of the same fixture stays a group.
  auto billing = topicLineage(s, {"t|payments"});
  ASSERT_TRUE(billing && *billing);
  ASSERT_NE(graphNode(**billing, "g:billing"), nullptr);
  EXPECT_EQ(graphNode(**billing, "g:billing")->Title, "group billing");
}

}  // namespace
}  // namespace views
