/*
 * Tests for the Flink view, built on stores filled by hand through putFlink, with the view's clock
 * pinned to kNow so that ages and heartbeats render the same on every run. Most tests call
 * flinkTree first, because detail text, job graphs and cancel forms look their rows up by the keys
 * that build leaves in the store. The checks cover the formatting helpers, tree rows and their
 * expansion, job and task manager detail, the topology graph and its node panel, checkpoints, the
 * cancel form, and copy-on-write of job state.
 */
#include "internal/views/flink.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "internal/live/flink.hpp"
#include "internal/live/values.hpp"
#include "internal/shell/testing_internal.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;
using namespace std::chrono_literals;

// A fixed instant, 1.7e12 ms after the epoch, that the fixture installs as the view's clock so
// every "~3s" or "~2h" below is exact.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000));
// Epoch milliseconds of the moment d before kNow; ago(3s) gives 1'699'999'997'000.
std::int64_t ago(std::chrono::milliseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>((kNow - d).time_since_epoch()).count();
}


// Stores a snapshot for one cluster and domain as the view reads it, replacing any earlier one,
// and bumps the store's update count.
void putFlink(live::wsStore& s, std::string_view cluster, std::string_view domain, Value data) {
  // The key is [:flink "cluster" :domain]; its snapKey is what later tests read back as
  // "flink|f1|flink/jobs-summary".
  Value key = V({K("flink"), S(cluster), K(domain)});
  s.entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = std::string(domain), .data = std::move(data)};
  ++s.updates;
}

// A job map with name, state and jid, followed by every entry of extra when extra is a map; the
// default nil adds nothing.
Value job(const char* name, const char* state, const char* jid, Value extra = Value()) {
  std::vector<transit::Entry> es{{K("name"), S(name)}, {K("state"), S(state)}, {K("jid"), S(jid)}};
  // A non-map extra iterates an empty span, so it never throws or appends.
  for (const auto& e : live::asMap(extra) ? extra.Entries() : std::span<const transit::Entry>{}) es.push_back(e);
  return Value::Map(std::move(es));
}

// A task manager with 1 of 4 slots free whose last heartbeat came 3s before kNow, which renders as
// "slots 1/4 free · heartbeat ~3s".
Value tm(const char* id) {
  return M({{"id", S(id)}, {"freeSlots", I(1)}, {"slotsNumber", I(4)}, {"timeSinceLastHeartbeat", I(ago(3s))}});
}

// Cluster f1 with three jobs (names out of order) and two task managers, and
// f9 advertised but never received.
std::shared_ptr<flinkView> fixture() {
  // Each fixture gets its own store, so toggles and applied results never leak between tests.
  auto s = std::make_shared<live::wsStore>();
  // The string between the two task managers is skipped by the tree: only tm-a and tm-b rows
  // appear below.
  putFlink(*s, "f1", "flink/cluster",
           M({{"summary", M({{"flink-version", S("1.18.1")}, {"jobs-running", I(1)}, {"jobs-failed", I(1)},
                             {"slots-available", I(3)}, {"slots-total", I(8)}, {"taskmanagers", I(2)}})},
              {"taskmanagers", V({tm("tm-a"), S("not a map"), tm("tm-b")})}}));
  putFlink(*s, "f1", "flink/jobs-summary",
           M({{"jobs", V({job("payments", "FAILED", "j-pay"), job("orders", "RUNNING", "j-ord"),
                          job("backfill", "FINISHED", "j-bf")})}}));
  // f9 is advertised with no snapshot, which yields the trailing "pending" row and counts once in
  // flinkCounts.
  s->flinkClusters = {"f1", "f9"};
  // A label keyed "flink|f1" replaces the cluster id on its row: "prod-flink".
  s->labels["flink|f1"] = "prod-flink";
  auto v = makeFlinkView(s);
  // Pins the clock so heartbeat ages come out as "~3s" and not as the wall clock would make them.
  v->clock = [] { return kNow; };
  return v;
}

// Strips styling so that tests compare only the visible text of each row.
std::vector<std::string> lines(const std::vector<shell::TreeItem>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(stripANSI(r.Line));
  return out;
}

// Zero and negatives print "-"; units truncate, so 59'999 ms is "59s" and 3'599'999 ms is "59m";
// from an hour on, minutes pad to two digits, and from a day on, hours replace minutes.
TEST(FlinkTest, FmtDurationMs) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "-"},         {-5, "-"},          {59'999, "59s"},         {60'000, "1m"},     {3'599'999, "59m"},
      {3'600'000, "1h00m"}, {86'399'999, "23h59m"}, {86'400'000, "1d0h"}, {90'000'000, "1d1h"},
  };
  for (const auto& [ms, want] : cases) EXPECT_EQ(fmtDurationMs(ms), want) << ms;
}

// FAILED and FAILING render in the error style, RUNNING and FINISHED in the ok style, and every
// other state in warn, lowercase and empty included; the state pads to nine columns after the dot.
TEST(FlinkTest, JobPillAndTaskRollup) {
  const auto st = viewStyles();
  const std::pair<const char*, const style::Style*> pills[] = {
      {"FAILED", &st->err},   {"FAILING", &st->err},  {"RUNNING", &st->ok}, {"FINISHED", &st->ok},
      {"running", &st->warn}, {"CANCELED", &st->warn}, {"", &st->warn},
  };
  for (const auto& [state, want] : pills) {
    EXPECT_EQ(flinkJobPill(state), want->Render(fmt::format("● {:<9}", state))) << state;
  }
  // Zero counts are dropped and the rest are ordered by state name, so CANCELED precedes RUNNING;
  // a float 2.9 truncates to 2, while a string count or a nil map gives "no tasks".
  const std::pair<Value, const char*> rollups[] = {
      {M({{"RUNNING", I(3)}, {"FINISHED", I(0)}, {"CANCELED", I(1)}}), "1 CANCELED · 3 RUNNING"},
      {M({{"RUNNING", F(2.9)}}), "2 RUNNING"},
      {M({{"RUNNING", S("3")}}), "no tasks"},
      {Value(), "no tasks"},
  };
  for (const auto& [counts, want] : rollups) EXPECT_EQ(taskRollup(counts), want);
}

// A plan node whose inputs all ship by FORWARD.
Value node(const char* id, std::vector<const char*> inputs, const char* desc = "") {
  std::vector<Value> in;
  for (const char* i : inputs) in.push_back(M({{"id", S(i)}, {"ship_strategy", S("FORWARD")}}));
  return M({{"id", S(id)}, {"description", S(desc)}, {"inputs", Value::Vector(std::move(in))}});
}

// Sources come first and ready nodes keep their list order, so in "sinks first" C precedes B. A
// dangling input, a cycle or a repeated id returns the list exactly as given.
TEST(FlinkTest, TopoOrderKeepsTheListOnAnyFault) {
  auto ids = [](const std::vector<Value>& nodes) {
    std::string out;
    for (const auto& n : flinkTopoOrder(nodes)) out += live::strOf(live::kw(n, "id"));
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Value> nodes;
    const char* want;
  } cases[] = {
      {"sinks first", {node("C", {"A"}), node("B", {"A"}), node("A", {})}, "ACB"},
      {"chain", {node("C", {"B"}), node("B", {"A"}), node("A", {})}, "ABC"},
      {"dangling input", {node("C", {"A"}), node("B", {"X"}), node("A", {})}, "CBA"},
      {"cycle", {node("A", {"B"}), node("B", {"A"}), node("C", {})}, "ABC"},
      {"repeated id", {node("B", {"A"}), node("A", {}), node("A", {})}, "BAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.nodes), c.want) << c.name;
}

// With the height at 8 the expanded tree fits in full, so the cluster opens; at 7 or 0 it stays
// collapsed, leaving the cluster row, the blank row and the pending row.
TEST(FlinkTest, DefaultExpansionFollowsTheHeightUntilToggled) {
  auto v = fixture();
  // 1 cluster + 3 jobs + 2 task managers + blank + pending line = 8 rows.
  auto rows = flinkTree(*v, 120, 8);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"c|f1", "j|f1|j-bf", "j|f1|j-ord", "j|f1|j-pay", "m|f1|tm-a",
                                                   "m|f1|tm-b", "", ""}));
  EXPECT_EQ(rows.back().Plain, "pending");
  // Both the pending line and the blank row before it (rows[6]) are not selectable.
  EXPECT_FALSE(rows.back().Selectable || rows[6].Selectable);
  EXPECT_TRUE(stripANSI(rows[0].Line).starts_with("▾ prod-flink")) << rows[0].Line;
  // One row short of the full tree collapses the cluster by default.
  EXPECT_EQ(keys(flinkTree(*v, 120, 7)), (std::vector<std::string>{"c|f1", "", ""}));
  EXPECT_EQ(keys(flinkTree(*v, 120, 0)), (std::vector<std::string>{"c|f1", "", ""}));

  // A toggle flips the effective state and then outlives the default.
  EXPECT_TRUE(toggleFlinkRow(*v, {"c|f1"}));
  // After one toggle the cluster stays open even at height 0, where the default would close it.
  EXPECT_EQ(flinkTree(*v, 120, 0).size(), 8u);
  EXPECT_EQ(flinkTree(*v, 120, 40).size(), 8u);
  // A second toggle closes it even at height 40, where the default would open it.
  EXPECT_TRUE(toggleFlinkRow(*v, {"c|f1"}));
  EXPECT_EQ(flinkTree(*v, 120, 40).size(), 3u);

  // A toggle that finds the store busy is kept for the next build, not dropped.
  {
    // Holding the store mutex here stands for a busy store; the toggle still reports true and
    // applies on the next build.
    std::lock_guard lk(v->s->mu);
    EXPECT_TRUE(toggleFlinkRow(*v, {"c|f1"}));
  }
  EXPECT_EQ(flinkTree(*v, 120, 40).size(), 8u);

  // An empty selection and a job row have nothing to expand, so both report false.
  EXPECT_FALSE(toggleFlinkRow(*v, {}));
  EXPECT_FALSE(toggleFlinkRow(*v, {"j|f1|j-ord"}));
}

// f0 is received with an empty cluster map: its row carries the key "x|f0", shows its bare id for
// lack of a label, and sorts ahead of f1.
TEST(FlinkTest, TreeRows) {
  auto v = fixture();
  // An empty map yields zeros for jobs, slots and task managers and an empty version.
  putFlink(*v->s, "f0", "flink/cluster", M({}));  // no summary, no jobs, no task managers
  auto rows = flinkTree(*v, 120, 40);
  EXPECT_EQ(lines(rows)[0],
            "  f0                        ● ok     v         0 jobs running   slots 0/0 free   TMs 0 · f0");
  EXPECT_EQ(rows[0].Key, "x|f0");
  // Toggling the "x|" row is accepted; the lines checked next still come from the rows built
  // before the toggle.
  EXPECT_TRUE(toggleFlinkRow(*v, {"x|f0"}));
  EXPECT_EQ(lines(rows)[2],
            "▾ prod-flink                ● error  v1.18.1   1 jobs running · 1 failed   slots 3/8 free   TMs 2 · f1");
  // The plain text used for search holds the label, the cluster id, the word flink and the
  // version.
  EXPECT_EQ(rows[2].Plain, "prod-flink f1 flink 1.18.1");
  EXPECT_EQ(lines(rows)[4], "   └ ● RUNNING    orders                               no tasks · in 0/s out 0/s · up -");
  EXPECT_EQ(rows[4].Plain, "orders RUNNING f1");
  EXPECT_EQ(lines(rows)[6],
            "   └ ▣ taskmgr  tm-a                                 slots 1/4 free · heartbeat ~3s");
  // Narrow panes drop the summaries, never the names.
  auto narrow = lines(flinkTree(*v, 60, 40));
  // At width 60 the text is cut with an ellipsis after the version, while the job name at index 4
  // keeps its full padded column.
  EXPECT_EQ(narrow[2], "▾ prod-flink                ● error  v1.18.1   1 job…");
  EXPECT_EQ(narrow[4], "   └ ● RUNNING    orders                               ");
  EXPECT_EQ(lines(flinkTree(*v, 44, 40))[2], "▾ prod-flink                ● error  ");

  // Nothing received and nothing advised; then only advised.
  auto empty = makeFlinkView(std::make_shared<live::wsStore>());
  auto none = flinkTree(*empty, 120, 40);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Plain, "no flink clusters");
  EXPECT_FALSE(none[0].Selectable);
  // Advertised clusters with no snapshots give one line that carries their count.
  empty->s->flinkClusters = {"a", "b"};
  EXPECT_EQ(lines(flinkTree(*empty, 120, 40)),
            (std::vector<std::string>{"… 2 flink cluster(s) advertised, snapshots not yet received"}));
}

// f1 is both advertised and received yet counts once, so the cluster count is 2 (f1 and f9); the
// second value is 1.
TEST(FlinkTest, CountsACLusterAdvisedAndReceivedOnce) {
  auto v = fixture();
  EXPECT_EQ(flinkCounts(*v->s), (std::pair<int, std::int64_t>{2, 1}));
}

// The vertex's metrics trace to "1.5M rec" from 1'500'000 and "2.0KB" from 2048 bytes; an
// accumulated busy time of 250 over its 1000 ms duration gives "busy 25%".
TEST(FlinkTest, JobDetailText) {
  Value vertex = M({{"id", S("v2")}, {"name", S("")}, {"status", S("RUNNING")}, {"duration", I(1000)},
                    {"tasks", M({{"RUNNING", I(2)}})},
                    {"metrics", M({{"read-records", I(1'500'000)}, {"read-records-delta", F(12.5)},
                                   {"read-bytes", I(2048)}, {"read-bytes-delta", I(4096)},
                                   {"accumulated-busy-time", I(250)}})}});
  // A vertex with zero duration and no status renders "?" and "-" for its busy, backpressured and
  // idle shares.
  Value zero = M({{"id", S("v1")}, {"name", S("Source: a")}, {"duration", I(0)}});
  // The v2 description " Map<br/>+- Filter\n  x " renders as "Map + Filter x"; input zz is absent
  // from the plan, so it shows as [0].
  Value j = job("orders", "RUNNING", "j-ord",
                M({{"plan", M({{"nodes", V({M({{"id", S("v2")},
                                               {"description", S(" Map<br/>+- Filter\n  x ")},
                                               {"parallelism", I(2)},
                                               {"inputs", V({M({{"id", S("v1")}, {"ship_strategy", S("HASH")}}),
                                                             M({{"id", S("zz")}, {"ship_strategy", S("FORWARD")}})})}}),
                                            M({{"id", S("v1")}, {"parallelism", I(1)}})})}})},
                   {"vertices", V({vertex, zero})}}));
  const std::string text = stripANSI(renderFlinkJob(j));
  // The dangling input keeps the list order: v2 first, numbered 1.
  EXPECT_NE(text.find("Topology  (sources → sinks)\n"
                      "[1] Map + Filter x  ● RUNNING    p=2\n"
                      "      ◀ from [2] HASH · [0] FORWARD\n"
                      "      in  1.5M rec (12.5/s) · 2.0KB (4096/s)\n"
                      "      out 0 rec (0/s) · 0 (0/s)\n"
                      "      busy 25% · backpressured 0% · idle 0% · tasks: 2 RUNNING\n"
                      "      │\n"
                      "[2] Source: a  ● ?          p=1\n"
                      "      in  0 rec (0/s) · 0 (0/s)\n"
                      "      out 0 rec (0/s) · 0 (0/s)\n"
                      "      busy - · backpressured - · idle - · tasks: no tasks\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.starts_with("orders  ● RUNNING  \ntype             "
                               "   jid        j-ord\nstarted          -   up         -\n")) << text;
  // A job without a plan has no Topology section at all.
  EXPECT_EQ(stripANSI(renderFlinkJob(job("x", "", ""))).find("Topology"), std::string::npos);
}

// Of the hardware entries only physicalMemory prints as a size (536'870'912 gives 512.0MB);
// cpuCores and managedMemory stay raw. Keys are listed in name order, and a missing heartbeat
// leaves the age blank before "ago".
TEST(FlinkTest, TaskManagerSectionsShowByteSizesButNotUnderCpu) {
  Value t = M({{"id", S("tm-a")}, {"path", S("p")},
               {"hardware", M({{"physicalMemory", I(536'870'912)}, {"cpuCores", I(536'870'912)},
                               {"managedMemory", I(1'048'576)}, {"label", S("x")}})}});
  EXPECT_EQ(stripANSI(renderFlinkTM(t, kNow)),
            "tm-a\n"
            "slots          0/0 free\n"
            "heartbeat       ago\n"
            "path           p\n"
            "\n"
            "hardware\n"
            "  cpuCores                     536870912\n"
            "  label                        x\n"
            "  managedMemory                1048576\n"
            "  physicalMemory               512.0MB\n");
}

// Building the tree first indexes the rows whose keys flinkDetailText resolves.
TEST(FlinkTest, DetailTextByRow) {
  auto v = fixture();
  flinkTree(*v, 120, 40);
  EXPECT_EQ(flinkDetailText(*v->s, {}), "(no selection)");
  EXPECT_EQ(flinkDetailText(*v->s, {"c|f1"}), "(step right to a job or taskmanager row)");
  EXPECT_TRUE(stripANSI(flinkDetailText(*v->s, {"j|f1|j-ord"})).starts_with("orders  "));
  EXPECT_TRUE(stripANSI(flinkDetailText(*v->s, {"m|f1|tm-b"})).starts_with("tm-b\n"));
}

// A job whose plan lists sinks first: A feeds B by FORWARD, C by HASH, D by
// BROADCAST and E by REBALANCE.
std::shared_ptr<flinkView> graphFixture() {
  auto v = fixture();
  auto in = [](const char* s) { return V({M({{"id", S("A")}, {"ship_strategy", S(s)}})}); };
  Value plan = M({{"nodes", V({M({{"id", S("B")}, {"inputs", in("FORWARD")}}), M({{"id", S("C")}, {"inputs", in("HASH")}}),
                               M({{"id", S("D")}, {"inputs", in("BROADCAST")}}),
                               M({{"id", S("E")}, {"inputs", in("REBALANCE")}}),
                               M({{"id", S("A")}, {"description", S("Source:<br/>  kafka")}, {"parallelism", I(4)}})})}});
  Value a = M({{"id", S("A")}, {"status", S("RUNNING")}, {"parallelism", I(4)}, {"duration", I(1000)},
               {"tasks", M({{"RUNNING", I(4)}})},
               {"metrics", M({{"write-records", I(2000)}, {"write-records-delta", F(1.5)},
                              {"write-bytes", I(4096)}, {"write-bytes-delta", I(2048)},
                              {"accumulated-busy-time", I(250)}, {"accumulated-idle-time", I(750)}})}});
  putFlink(*v->s, "f1", "flink/jobs-summary",
           M({{"jobs", V({job("orders", "RUNNING", "j-ord", M({{"plan", plan}, {"vertices", V({a})}}))})}}));
  // Building the tree registers the job row for flinkJobGraph.
  flinkTree(*v, 120, 40);
  return v;
}

TEST(FlinkTest, JobGraphNodesAndEdges) {
  auto v = graphFixture();
  // Cluster, task manager, "x|" and empty keys give no graph.
  for (const char* key : {"c|f1", "m|f1|tm-a", "x|f1", ""}) EXPECT_EQ(flinkJobGraph(v, {key}), nullptr) << key;
  // Node A comes first though it is listed last; its description "Source:<br/>  kafka" collapses
  // to "Source: kafka", write-records 2000 shows as "2K", and a delta of 2048 bytes as "2.0KB/s".
  auto g = flinkJobGraph(v, {"j|f1|j-ord"});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Title, "orders · topology");
  ASSERT_EQ(g->Nodes.size(), 5u);
  EXPECT_EQ(g->Nodes[0].ID, "A");
  EXPECT_EQ(g->Nodes[0].Title, "Source: kafka");
  EXPECT_EQ(g->Nodes[0].Status, "RUNNING");
  EXPECT_EQ(g->Nodes[0].Lines, (std::vector<std::string>{"p=4 · 4 RUNNING", "in  0 rec (0/s) · 0 (0/s)",
                                                         "out 2K rec (1.5/s) · 4.0KB (2.0KB/s)",
                                                         "busy 25% · backpressured 0% · idle 75%"}));
  EXPECT_EQ(g->Nodes[1].Lines.back(), "busy - · backpressured - · idle -");
  std::vector<std::string> edges;
  for (const auto& e : g->Edges) edges.push_back(e.From + ">" + e.To + " " + e.Label);
  // Edge labels abbreviate the ship strategy: FORWARD becomes FWD, BROADCAST becomes BCAST,
  // REBALANCE becomes REBAL, and HASH stays as it is.
  EXPECT_EQ(edges, (std::vector<std::string>{"A>B FWD", "A>C HASH", "A>D BCAST", "A>E REBAL"}));
}

// The graph opens through the app as a user opens it: the cluster starts
// collapsed in a low window, enter opens it (a reload the app asks for and
// takes in), down steps to the job, enter opens its graph.
TEST(FlinkTest, GraphOpensThroughTheApp) {
  auto v = graphFixture();
  shell::testing::Harness h({flinkResource(v->s)});
  // A window ten rows high keeps the cluster collapsed by default, which hides the job until enter
  // opens it.
  h.start(120, 10);
  ASSERT_FALSE(h.shows("orders")) << h.screen();
  h.key("enter");
  ASSERT_TRUE(h.shows("orders")) << h.screen();
  h.keys({"down", "enter"});
  EXPECT_TRUE(h.shows("orders · topology")) << h.screen();
}

// Until an inspection result arrives for this job, the panel shows status, parallelism and
// backpressure from the vertex, then a fetching line.
TEST(FlinkTest, NodePanelFillsInWhenTheJobsInspectionArrives) {
  auto v = graphFixture();
  auto g = flinkJobGraph(v, {"j|f1|j-ord"});
  ASSERT_NE(g, nullptr);
  auto panel = [&](const char* id) {
    std::vector<std::string> out;
    for (const auto& l : g->Detail(id)) out.push_back(stripANSI(l));
    return out;
  };
  EXPECT_EQ(panel("A"), (std::vector<std::string>{"status  RUNNING   p=4", "", "Backpressure",
                                                  "  backpressured 0% (-)", "  busy          25% (0s)",
                                                  "  idle          75% (0s)", "", "fetching watermarks/accumulators…"}));
  // Another job's answer changes nothing here.
  v->s->apply("flink/job-inspect-result", M({{"id", S("j-other")}}));
  // Another job's id does not fill this job's panel, even after the graph is asked again.
  g = flinkJobGraph(v, {"j|f1|j-ord"});
  EXPECT_EQ(panel("A").back(), "fetching watermarks/accumulators…");

  // A watermark equal to the minimum int64 renders as "— (no watermark)", while 1700 prints as
  // given.
  Value marks = Value::Map({{S("A"), V({M({{"id", S("0")}, {"value", S("-9223372036854775808")}, {"ts", I(0)}}),
                                        M({{"id", S("1")}, {"value", S("1700")}, {"ts", I(0)}})})}});
  Value subtasks = Value::Map({{S("A"), M({{"subtasks", V({M({{"subtask", I(0)}, {"status", S("RUNNING")},
                                                                {"taskmanager-id", S("tm-a")}, {"attempt", I(1)}})})}})}});
  // The accumulators are keyed by the keyword :A, unlike the string keys above, and still land on
  // node A.
  Value accs = Value::Map({{K("A"), M({{"user-accumulators", V({M({{"name", S("n")}, {"value", I(7)}})})}})}});
  v->s->apply("flink/job-inspect-result",
              M({{"id", S("j-ord")}, {"details", M({{"watermarks", marks}, {"vertices", subtasks}})},
                 {"accumulators", accs}}));
  // A graph object taken before the result arrived keeps showing the fetching line.
  EXPECT_EQ(panel("A").back(), "fetching watermarks/accumulators…") << "shown from the next reload on";
  // Only a graph asked again after the result arrived carries its watermarks, accumulators and
  // subtasks.
  g = flinkJobGraph(v, {"j|f1|j-ord"});  // the open graph, asked again on the reload the answer's signal asks for
  auto a = panel("A");
  EXPECT_EQ(std::vector<std::string>(a.begin() + 6, a.end()),
            (std::vector<std::string>{"", "Watermarks", "  0 = — (no watermark) ()", "  1 = 1700 ()", "",
                                      "Accumulators", "  n = 7", "", "Subtasks", "  #0 RUNNING on tm-a (attempt 1)"}));
  auto b = panel("B");
  EXPECT_EQ(std::vector<std::string>(b.begin() + 6, b.end()),
            (std::vector<std::string>{"", "Watermarks", "  (none)", "", "Accumulators", "  (none)"}));
  // B has no vertex record, so its status and parallelism are left blank.
  EXPECT_EQ(b[0], "status     p=");

  // The panel never needs the store lock.
  std::lock_guard lk(v->s->mu);
  // Read with the store mutex held, the panel still answers, because it draws from the graph's own
  // copy.
  EXPECT_EQ(panel("A")[8], "  0 = — (no watermark) ()");
}

// The history rows come out as 10, 7, 3, then the non-map as an id-0 row. The keyword status
// prints as is, is_savepoint shows "savepoint", a trigger_timestamp of 0 leaves TRIGGERED blank,
// 1500 ms prints "1s", and a checkpointed_size of 0 falls back to state_size (2048 gives 2.0KB).
TEST(FlinkTest, RenderCheckpoints) {
  auto at = [](std::chrono::milliseconds d) { return I(ago(d)); };
  Value summary = M({
      {"counts", M({{"completed", I(41)}, {"failed", I(1)}})},
      {"latest", M({{"completed", M({{"id", I(41)}, {"latest_ack_timestamp", at(30s)},
                                     {"trigger_timestamp", at(40s)}, {"external_path", S("s3://c/41")}})},
                    {"failed", M({{"id", I(12)}, {"trigger_timestamp", I(0)}, {"failure_timestamp", at(2h)},
                                  {"failure_message", S("expired")}})},
                    {"restored", S("not a map")}})},
      {"history", V({M({{"id", I(3)}, {"status", S("COMPLETED")}, {"trigger_timestamp", at(90s)},
                        {"end_to_end_duration", I(1500)}, {"checkpointed_size", I(0)}, {"state_size", I(2048)}}),
                     M({{"id", I(10)}, {"status", K("IN_PROGRESS")}, {"is_savepoint", B(true)},
                        {"trigger_timestamp", at(10s)}}),
                     S("not a map"),
                     M({{"id", I(7)}, {"status", S("FAILED")}, {"checkpointed_size", I(1'048'576)}})})},
  });
  Value config = M({{"mode", S("EXACTLY_ONCE")}, {"interval", I(60'000)}, {"timeout", I(600'000)}});
  // The in progress and restored counts are absent, so both print 0; the non-map under "restored"
  // is ignored.
  EXPECT_EQ(renderCheckpoints(summary, config, kNow),
            "completed 41 · failed 1 · in progress 0 · restored 0\n"
            "mode EXACTLY_ONCE · every 1m · timeout 10m\n"
            "\nlatest completed #41 · ~30s\n  s3://c/41\n"
            "\nlatest failed    #12 · ~2h\n  expired\n"
            "\nID       STATUS      TYPE       TRIGGERED    DURATION   SIZE\n"
            "10       IN_PROGRESS savepoint  ~10s         -          0\n"
            "7        FAILED      checkpoint              -          1.0MB\n"
            "3        COMPLETED   checkpoint ~1m          1s         2.0KB\n"
            "0                    checkpoint              -          0\n");
  // The largest int64 and 0 both mean periodic checkpoints are off; 2^53-1 ms is 104249991.37
  // days, which prints as "104249991d8h".
  const std::pair<Value, const char*> intervals[] = {
      {I(9'223'372'036'854'775'807), "periodic checkpoints off"},
      {I(0), "periodic checkpoints off"},
      {I(9'007'199'254'740'991), "every 104249991d8h"},
  };
  for (const auto& [iv, want] : intervals) {
    EXPECT_NE(renderCheckpoints(Value(), M({{"interval", iv}}), kNow).find(want), std::string::npos) << want;
  }
  // With neither summary nor config, only the zero counts and "no checkpoints yet" remain.
  EXPECT_EQ(renderCheckpoints(Value(), Value(), kNow),
            "completed 0 · failed 0 · in progress 0 · restored 0\n\nno checkpoints yet\n");
}

// The word a cancel asks for can always be typed, and a job without both ids
// is never sent (the store here has no channel: a send would say so).
TEST(FlinkTest, CancelWordAndMissingIds) {
  // The store has no channel, so every submit that gets as far as sending fails with "not
  // connected".
  auto s = std::make_shared<live::wsStore>();
  putFlink(*s, "f1", "flink/jobs-summary",
           M({{"jobs", V({job("plain", "RUNNING", "j1"), job(" padded", "RUNNING", "j2"), job("", "RUNNING", "j3"),
                          job("bell\a", "RUNNING", "j4"), job("no id", "RUNNING", "")})}}));
  // An empty cluster id makes the key "j||j6", whose submit refuses to send.
  putFlink(*s, "", "flink/jobs-summary", M({{"jobs", V({job("no cluster", "RUNNING", "j6")})}}));
  putFlink(*s, "f1", "flink/cluster", M({}));
  putFlink(*s, "", "flink/cluster", M({}));
  auto v = makeFlinkView(s);
  flinkTree(*v, 120, 40);
  struct Case {
    const char* key;
    const char* word;
    const char* submit;
  } cases[] = {
      {"j|f1|j1", "plain", "not connected"},
      {"j|f1|j2", "j2", "not connected"},
      {"j|f1|j3", "j3", "not connected"},
      {"j|f1|j4", "j4", "not connected"},
      {"j|f1|", "no id", "this job has no id; nothing was sent"},
      {"j||j6", "no cluster", "this job's Flink cluster is unknown; nothing was sent"},
  };
  // A name that can be typed as it stands is the confirm word; a padded, empty or
  // control-character name falls back to the jid, and with no jid the name is used.
  for (const auto& c : cases) {
    auto f = cancelJobForm(v, {c.key});
    ASSERT_TRUE(f && f->Submit) << c.key;
    EXPECT_EQ(f->Confirm, c.word) << c.key;
    EXPECT_EQ(f->Submit({}).error().Text(), c.submit) << c.key;
  }
}

// setFlinkJobState rewrites both the job index and the stored snapshot, where orders is the second
// job, while a Value taken earlier keeps "RUNNING".
TEST(FlinkTest, SetFlinkJobStateCopiesOnWrite) {
  auto v = fixture();
  flinkTree(*v, 120, 40);
  const Value before = v->s->entries.at("flink|f1|flink/jobs-summary").data;
  live::setFlinkJobState(*v->s, "j-ord", "CANCELLING");
  EXPECT_EQ(live::strOf(live::kw(v->s->flinkJobs.at("j|f1|j-ord"), "state")), "CANCELLING");
  const Value after = v->s->entries.at("flink|f1|flink/jobs-summary").data;
  EXPECT_EQ(live::strOf(live::kw(live::asList(live::kw(after, "jobs"))[1], "state")), "CANCELLING");
  EXPECT_EQ(live::strOf(live::kw(live::asList(live::kw(before, "jobs"))[1], "state")), "RUNNING")
      << "a reader's copy never changes";
}

}  // namespace
}  // namespace views
