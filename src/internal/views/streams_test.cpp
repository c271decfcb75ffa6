/*
 * Tests the Streams view at three levels. First, the tree rows, status line and record texts built
 * from a stored summary. Second, the pure topology functions (summary, graph, node lines, panels),
 * fed hand-built values. Third, against a fake deployment: the requests an expansion sends and how
 * the answers fill rows, graph and panels. Rows are compared with styles stripped, and the live
 * suite polls with eventually because answers arrive asynchronously.
 */
#include "internal/views/streams.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "internal/live/streams.hpp"
#include "internal/live/testing_internal.hpp"
#include "internal/views/streams_graph.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;

// "b-app" with an instance that reports and one without an agent map, listed
// before "a-idle", whose :state is empty.
void putApps(live::wsStore& s) {
  // The summary mixes shapes: a full application, a non-map entry that must be skipped, and an
  // application whose :state map is empty. i-1 is in b-app's :state as a keyword but has no agent
  // map, so its counters read 0 / 0.
  put(s, "kafka/streams-summary",
      M({{"running-applications",
          V({M({{"group", S("b-app")},
                {"agg", M({{"state", S("RUNNING")}, {"version", S("3.6.1")}, {"data-points", F(12.9)}})},
                {"state", Value::Map({{S("i-2"), S("RUNNING")}, {S("i-1"), Value::Keyword("STARTING")}})},
                {"agents", Value::Map({{S("i-2"), M({{"captured", I(1'000'000 - 30'000)},
                                                     {"metrics-summary", M({{"sent", I(7)}, {"total", I(9)}})}})}})}}),
             S("not a map"), M({{"group", S("a-idle")}, {"state", M({})}})})}}));
}

// kNow is 1 000 000 ms after the epoch. i-2's captured time is 30 000 ms earlier, which gives its
// row "~30s".
const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'000'000));

TEST(StreamsView, ApplicationsInstancesAndRecords) {
  live::wsStore s;
  putApps(s);
  auto rows = streamsTree(s, 60, kNow);  // a name column of 24 at most 60 wide
  // Applications come out sorted by group, so a-idle comes before b-app though it is listed after
  // it. The 12.9 data points show as "12 pts", with the fraction dropped.
  EXPECT_EQ(plainLines(rows), (std::vector<std::string>{
                                  "  a-idle                   no agent data reported",
                                  "▸ b-app                    RUNNING    agent 3.6.1    12 pts · 2 instances",
                              }));
  // The counts trace back to putApps: two applications, one of them (b-app) with agent data, two
  // entries in b-app's :state map, and 9 from i-2's metrics-summary total.
  EXPECT_EQ(stripANSI(streamsStatus(streamsApps(s))),
            "applications 2 · reporting 1 · instances 2 · 9 metrics collected\n"
            "enter expands an application · enter on topology opens the graph");

  // An application without instances still expands: a topology row alone.
  EXPECT_TRUE(toggleStreamsRow(s, {"a|a-idle"}));
  // Toggling an application row reports a change. A topology row does not expand, so toggling it
  // returns false.
  EXPECT_TRUE(toggleStreamsRow(s, {"a|b-app"}));
  EXPECT_FALSE(toggleStreamsRow(s, {"t|b-app"}));
  rows = streamsTree(s, 60, kNow);
  // Each expanded application gets a topology row first, still fetching since nothing has
  // answered, then its instances sorted by id.
  EXPECT_EQ(plainLines(rows), (std::vector<std::string>{
                                  "  a-idle                   no agent data reported",
                                  "    topology               fetching…",
                                  "▾ b-app                    RUNNING    agent 3.6.1    12 pts · 2 instances",
                                  "    topology               fetching…",
                                  "    i-1                    STARTING   sent 0 / 0           ",
                                  "    i-2                    RUNNING    sent 7 / 9           ~30s",
                              }));
  EXPECT_EQ(rows[4].Key, "i|b-app|i-1");
  // At width 200 the status text is expected at offset 2 + 46 + 1 = 49: two marker columns, a
  // 46-wide name column and one space.
  EXPECT_EQ(stripANSI(streamsTree(s, 200, kNow)[0].Line).find("no agent"), 2u + 46 + 1);

  // Records: the application's map, an instance's agent map, none for the
  // topology row and an instance without an agent.
  auto app = streamsDetailText(s, {"a|a-idle"});
  ASSERT_TRUE(app.has_value());
  EXPECT_TRUE(stripANSI(*app).starts_with("a-idle\n\n  group                 : a-idle\n  state                 : ")) << *app;
  // An instance's record is its agent map, so captured shows 1 000 000 − 30 000 = 970000.
  auto agent = streamsDetailText(s, {"i|b-app|i-2"});
  ASSERT_TRUE(agent.has_value());
  EXPECT_TRUE(stripANSI(*agent).starts_with("b-app|i-2\n\n  captured              : 970000\n")) << *agent;
  // Both the topology row and i-1, which has a :state entry but no agent map, have no record to
  // show.
  for (const auto* key : {"t|b-app", "i|b-app|i-1"}) {
    auto r = streamsDetailText(s, {key});
    ASSERT_FALSE(r.has_value()) << key;
    EXPECT_EQ(r.error().Text(), "no record for this row");
  }
  EXPECT_EQ(streamsDetailText(s, {}).error().Text(), "no row selected");

  // An empty store still gives one explanatory row, not an empty list.
  live::wsStore none;
  EXPECT_EQ(plainLines(streamsTree(none, 100)), (std::vector<std::string>{"no streams applications on this cluster"}));
}

// Builds a processor map keyed by keywords, with :name first and the extra entries after it in the
// given order. This is the shape a sub-topology's :nodes list holds.
Value topoNode(std::string_view name, std::initializer_list<std::pair<std::string_view, Value>> more = {}) {
  std::vector<std::pair<std::string_view, Value>> kvs{{"name", S(name)}};
  kvs.insert(kvs.end(), more.begin(), more.end());
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// sub wraps nodes into one sub-topology. topo wraps sub-topologies in the :topology /
// :sub-topologies shape that each stored entry has.
Value sub(std::initializer_list<Value> nodes) { return M({{"nodes", V(nodes)}}); }
Value topo(std::initializer_list<Value> subs) { return M({{"topology", M({{"sub-topologies", V(subs)}})}}); }

TEST(StreamsView, TopologySummary) {
  // Nodes are counted without being inspected, so five integers count as five nodes.
  const Value five = sub({I(1), I(2), I(3), I(4), I(5)});
  struct row {
    std::optional<Value> topologies;
    std::string want;
  };
  // A missing or non-map value means no answer yet, while a map, even an empty one, is an answer.
  // A non-map sub-topology still counts as one sub-topology but adds no nodes.
  for (const auto& r : std::vector<row>{
           {std::nullopt, "fetching…"},
           {S("no map"), "fetching…"},
           {M({}), "no topology reported"},
           {Value::Map({{S("x"), topo({})}}), "no topology reported"},
           // Entries are added up, not merged.
           {Value::Map({{S("a"), topo({five})}, {S("b"), topo({five})}}), "10 nodes · 2 sub-topologies"},
           {Value::Map({{S("a"), topo({sub({I(1), I(2), I(3)})})}}), "3 nodes · 1 sub-topology"},
           {Value::Map({{S("a"), topo({S("no map"), sub({})})}}), "0 nodes · 2 sub-topologies"},
       }) {
    EXPECT_EQ(topologySummary(r.topologies), r.want);
  }
}

// Sorted, so the comparison does not depend on the graph's node order, which follows the drawing.
std::vector<std::string> nodeTexts(const tui::Graph& g) {
  std::vector<std::string> out;
  for (const auto& n : g.Nodes) {
    std::string t = n.ID + "=" + n.Title;
    for (const auto& l : n.Lines) t += "|" + l;
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Kept in the graph's own order, because streamsGraphOf sorts its edges and the test checks that
// order.
std::vector<std::string> edgeTexts(const tui::Graph& g) {
  std::vector<std::string> out;
  for (const auto& e : g.Edges) out.push_back(e.From + ">" + e.To);
  return out;
}

TEST(StreamsGraph, NodesEdgesAndLines) {
  // There are two entries, "b" and "a". A map without :name and the non-map sub-topology give no
  // node. KSTREAMS-X lists a numeric predecessor that adds no edge. "out" is read by a source in
  // "a" and written by a sink in "b".
  const Value topologies = Value::Map(
      {{S("b"), topo({sub({topoNode("KSTREAMS-X", {{"predecessors", V({I(1)})}, {"successors", V({M({{"name", S("Y")}})})}}),
                           topoNode("KTABLE-TOSTREAM-0000000004", {{"topic", S("out")}, {"stores", V({S("st")})}})})})},
       {S("a"), topo({sub({topoNode("KSTREAM-SOURCE-0000000000",
                                {{"topic-set", V({S("b-in"), S("a-in"), S("out")})},
                                 {"successors", V({M({{"name", S("KSTREAMS-X")}}), M({{"name", S("nowhere")}})})}}),
                           topoNode("Y"), M({{"topic", S("unnamed")}})}),
                      S("no map")})}});
  auto g = streamsGraphOf("app", topologies, {});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Title, "app · topology");
  // Titles drop the text up to the first dash: KTABLE-TOSTREAM-0000000004 shows as
  // TOSTREAM-0000000004. Topic, store and application nodes get prefixed ids, so they never clash
  // with processor names.
  EXPECT_EQ(nodeTexts(*g),
            (std::vector<std::string>{
                "KSTREAM-SOURCE-0000000000=SOURCE-0000000000", "KSTREAMS-X=X", "KTABLE-TOSTREAM-0000000004=TOSTREAM-0000000004",
                "Y=Y", "app:app=app|application", "store:st=st|state store",
                // Entry "a" comes first: "out" is met as a source first.
                "topic:a-in=a-in|topic (source)", "topic:b-in=b-in|topic (source)", "topic:out=out|topic (source)"}));
  // One edge per occurrence, sorted; a successor naming no node gives none.
  EXPECT_EQ(edgeTexts(*g), (std::vector<std::string>{
                               "KSTREAM-SOURCE-0000000000>KSTREAMS-X", "KSTREAMS-X>Y",
                               "KTABLE-TOSTREAM-0000000004>store:st", "KTABLE-TOSTREAM-0000000004>topic:out",
                               "app:app>topic:a-in", "app:app>topic:b-in", "app:app>topic:out",
                               "topic:a-in>KSTREAM-SOURCE-0000000000", "topic:b-in>KSTREAM-SOURCE-0000000000",
                               "topic:out>KSTREAM-SOURCE-0000000000"}));
  EXPECT_EQ(streamsNodeLines(topoNode("n", {{"topic-set", V({S("b"), S(""), S("a")})}, {"topic", S("t")},
                                        {"stores", Value::Set({S("s2"), S("s1")})}})),
            (std::vector<std::string>{"from a, b", "to t", "store s1, s2"}));

  // No named node: no graph, whatever the sub-topologies count.
  EXPECT_FALSE(streamsGraphOf("app", Value::Map({{S("a"), topo({sub({}), sub({M({})})})}}), {}));

  // An application without a state shows "—", and one instance takes the singular.
  std::vector<streamsApp> apps{{.group = "app", .version = "3.7", .instances = {{.id = "i"}}}};
  EXPECT_EQ(streamsAppLines("app", apps), (std::vector<std::string>{"application · —", "agent 3.7 · 1 instance"}));
}

TEST(StreamsGraph, PanelsSumTheMetricsTaggedToTheNode) {
  // Each metric is a map of :name, :value and string-keyed :tags. The tags decide which node, and
  // which section of its panel, a metric lands in.
  auto metric = [](std::string_view name, Value value, std::initializer_list<std::pair<std::string_view, std::string_view>> tags) {
    std::vector<transit::Entry> es;
    for (const auto& [k, v] : tags) es.push_back({S(k), S(v)});
    return M({{"name", S(name)}, {"value", value}, {"tags", Value::Map(std::move(es))}});
  };
  // One metric per tagging case, plus a non-map entry that must be skipped. The store st also
  // collects the topic app-st-changelog under Changelog.
  const std::vector<Value> metrics{
      metric("rate", F(1.5), {{"topic", "app-st-changelog"}}),
      metric("rate", I(2), {{"topic", "app-st-changelog"}}),
      metric("puts", I(4), {{"in-memory-state-id", "st"}, {"thread-id", "t1"}}),
      metric("process", F(0.25), {{"thread-id", "t1"}}),
      metric("process", S("n/a"), {{"thread-id", "t2"}}),
      metric("requests", I(3), {{"client-id", "c"}}),
      metric("consumed", I(40), {{"client-id", "c"}, {"topic", "in"}}),
      metric("node-rate", I(10), {{"processor-node-id", "P"}}),
      S("not a map"),
  };
  struct row {
    std::string id;
    std::vector<std::string> want;
  };
  const Value proc = topoNode("P", {{"topic-set", V({S("in")})}});
  // Worked sums: the changelog rates give 1.5 + 2 = 3.5 over 2 metrics. The process metrics give
  // 0.25 with a count of 2, since "n/a" is counted but adds nothing. consumed, tagged with a
  // topic, lands on topic:in and not under Client. puts lands on the store and not under Threads.
  for (const auto& r : std::vector<row>{
           {"store:st", {"st", "", "state store", "", "Streams", "  puts                   4", "",
                         "Changelog", "  rate                   3.5 (2)", ""}},
           {"app:app", {"app", "", "Kafka Streams application", "", "Threads", "  process                0.25 (2)", "",
                        "Client", "  requests               3", ""}},
           {"topic:in", {"in", "", "Kafka topic", "", "Consumption", "  consumed               40", ""}},
           {"P", {"P", "", "from in", "", "Processor", "  node-rate              10", ""}},
           {"topic:other", {"other", "", "Kafka topic", "", "no metrics tagged to this node"}},
           {"nothing", {"(no node)"}},
       }) {
    // Only the processor row gets a processor map. Its "from in" line comes from that map's
    // topic-set.
    const Value* p = r.id == "P" ? &proc : nullptr;
    EXPECT_EQ(plainLines(streamsPanel("app", r.id, p, metrics)), r.want) << r.id;
  }
  // No answer yet, and an empty answer, are told apart.
  EXPECT_EQ(plainLines(streamsPanel("app", "P", &proc, std::nullopt)).back(), "fetching metrics…");
  EXPECT_EQ(plainLines(streamsPanel("app", "P", &proc, std::vector<Value>{})).back(), "no metrics tagged to this node");
}

// Against the fake deployment: the requests an expansion sends, the answers
// filed, the graph and panels they give, and a cluster switch.
class StreamsLiveTest : public live::testing::LiveFeedSuite {
 protected:
  // Waits until the fake deployment's three applications are stored, so every test starts from a
  // filled summary.
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(live::testing::eventually([&] { return streamsApps(*s_).size() == 3; }));
  }

  // The row of `key` once `pred` holds for its text.
  std::string rowOnce(const std::string& key, const std::function<bool(const std::string&)>& pred) {
    // Polls the tree at width 120 and returns the last text seen for key even if pred never held,
    // so callers check the result again.
    std::string last;
    live::testing::eventually([&] {
      for (const auto& r : streamsTree(*s_, 120)) {
        if (r.Key == key) last = stripANSI(r.Line);
      }
      return pred(last);
    });
    return last;
  }

  // Counts the sent payloads of one request id that match the group, cluster, tenant and type.
  // Metrics requests carry the group under :filters; topology requests carry it at the top level.
  int asked(std::string_view id, std::string_view cluster, std::string_view group) {
    int n = 0;
    for (const auto& p : fake_->sentPayloads(std::string(id))) {
      const Value& g = id == "streams/metrics" ? live::kw(live::kw(p, "filters"), "group-id") : live::kw(p, "group-id");
      const Value& ctx = live::kw(p, "request/ctx");
      n += live::strOf(g) == group && live::strOf(live::kw(ctx, "cluster-id")) == cluster &&
           live::strOf(live::kw(ctx, "tenant-id")) == "acme" && live::strOf(live::kw(ctx, "type")) == "zarvo";
    }
    return n;
  }

  // Retries, because streamsGraph gives null while the store lock is busy or before the topology
  // has arrived.
  std::shared_ptr<tui::Graph> graphOf(const std::string& group) {
    std::shared_ptr<tui::Graph> g;
    live::testing::eventually([&] {
      auto r = streamsGraph(s_, {"t|" + group});
      g = r ? *r : nullptr;
      return g != nullptr;
    });
    return g;
  }
};

TEST_F(StreamsLiveTest, ExpandAsksAndTheAnswersFillTheRowGraphAndPanels) {
  EXPECT_TRUE(toggleStreamsRow(*s_, {"a|orders-processor"}));
  streamsTree(*s_, 120);  // the load after the toggle sends the pair
  EXPECT_TRUE(live::testing::eventually([&] {
    return asked("streams/topology", "c1", "orders-processor") == 1 && asked("streams/metrics", "c1", "orders-processor") == 1;
  }));
  EXPECT_TRUE(rowOnce("t|orders-processor", [](const std::string& l) { return l.ends_with("7 nodes · 2 sub-topologies"); })
                  .ends_with("7 nodes · 2 sub-topologies"));
  auto g = graphOf("orders-processor");
  ASSERT_TRUE(g);
  // Twelve nodes: the seven processors the row reports, plus the topic, store and application
  // nodes.
  EXPECT_EQ(g->Nodes.size(), 12u);
  // Returns a node's title and first line, or "missing", so one comparison checks both.
  auto find = [&](const std::string& id) {
    auto it = std::find_if(g->Nodes.begin(), g->Nodes.end(), [&](const tui::GraphNode& n) { return n.ID == id; });
    return it == g->Nodes.end() ? std::string("missing") : it->Title + "|" + (it->Lines.empty() ? "" : it->Lines[0]);
  };
  EXPECT_EQ(find("KSTREAMS-ALERTS"), "ALERTS|");
  EXPECT_EQ(find("topic:order-totals-by-customer"), "order-totals-by-customer|topic (sink)");
  EXPECT_EQ(find("app:orders-processor"), "orders-processor|application · RUNNING");
  EXPECT_EQ(g->Nodes.front().ID, "app:orders-processor") << "nodes follow the drawing: the application on top";

  std::vector<std::string> panel;
  // Metrics can arrive after the topology, so the panel is read until it stops saying fetching.
  live::testing::eventually([&] {
    panel = plainLines(g->Detail("store:order-totals"));
    return panel.back() != "fetching metrics…";
  });
  EXPECT_EQ(panel, (std::vector<std::string>{"order-totals", "", "state store", "", "Streams",
                                             "  put-rate               5.5", "", "Changelog",
                                             "  records-produced-rate  3.5 (2)", ""}));

  // Collapsing sends nothing; opening the graph asks again.
  EXPECT_TRUE(toggleStreamsRow(*s_, {"a|orders-processor"}));
  // OnOpen asks for both again although the row is now collapsed, bringing each count to 2.
  g->OnOpen();
  EXPECT_TRUE(live::testing::eventually([&] { return asked("streams/topology", "c1", "orders-processor") == 2; }));
  EXPECT_EQ(asked("streams/metrics", "c1", "orders-processor"), 2);
}

TEST_F(StreamsLiveTest, AnEmptyMetricsAnswerAndAnAbsentOneAreToldApart) {
  // Expanding both sends their requests at the next load. legacy-enricher's answer carries no
  // metrics list.
  toggleStreamsRow(*s_, {"a|fraud-scorer"});
  toggleStreamsRow(*s_, {"a|legacy-enricher"});
  streamsTree(*s_, 120);  // asks about both
  auto g = graphOf("fraud-scorer");
  ASSERT_TRUE(g);
  std::vector<std::string> panel;
  live::testing::eventually([&] {
    panel = plainLines(g->Detail("app:fraud-scorer"));
    return panel.back() != "fetching metrics…";
  });
  EXPECT_EQ(panel.back(), "no metrics tagged to this node");
  // legacy-enricher's answer holds no sub-topology (and no metrics list).
  EXPECT_TRUE(rowOnce("t|legacy-enricher", [](const std::string& l) { return l.ends_with("no topology reported"); })
                  .ends_with("no topology reported"));
  // The call succeeds but yields a null graph, since the answer holds no named node.
  EXPECT_FALSE(*streamsGraph(s_, {"t|legacy-enricher"}));
  // fraud-scorer's answer leaves metrics stored while legacy-enricher's leaves none; that
  // difference is what the panel shows as empty versus fetching.
  EXPECT_FALSE(live::streamsMetricsOf(*s_, "legacy-enricher").has_value());
  ASSERT_TRUE(live::streamsMetricsOf(*s_, "fraud-scorer").has_value());
}

TEST_F(StreamsLiveTest, AfterASwitchTheOldClustersAnswersNeverShow) {
  toggleStreamsRow(*s_, {"a|orders-processor"});
  ASSERT_TRUE(rowOnce("t|orders-processor", [](const std::string& l) { return l.ends_with("sub-topologies"); })
                  .ends_with("sub-topologies"));
  // Rebinding to c2 replaces the summary, and c2 holds a single application.
  s_->rebind("acme", "c2");
  ASSERT_TRUE(live::testing::eventually([&] { return streamsApps(*s_).size() == 1; }));
  // A late answer about c1 is dropped: c2's application of the same group
  // shows c2's answer, asked for once.
  fake_->pushFrames({live::testing::frame(
      "streams/topology-result",
      Value::Map({{Value::Keyword("path"), V({Value::Keyword("kafka"), S("c1"), S("orders-processor")})},
                  {Value::Keyword("topologies"), Value::Map({{S("x"), topo({sub({topoNode("LATE")})})}})}}))});
  // The row must show c2's own answer. The late frame, addressed to c1 by its :path, must not
  // replace it.
  EXPECT_TRUE(rowOnce("t|orders-processor", [](const std::string& l) { return l.ends_with("1 nodes · 1 sub-topology"); })
                  .ends_with("1 nodes · 1 sub-topology"));
  streamsTree(*s_, 120);
  // Asked once about c2, even after the extra load.
  EXPECT_EQ(asked("streams/topology", "c2", "orders-processor"), 1);
  auto g = graphOf("orders-processor");
  ASSERT_TRUE(g);
  // The last node in sorted order is c2's source topic orders-eu.
  EXPECT_EQ(nodeTexts(*g).back(), "topic:orders-eu=orders-eu|topic (source)");
}

}  // namespace
}  // namespace views
