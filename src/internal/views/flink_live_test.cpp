// The Flink view against the fake deployment's live channel: the Flink
// clusters it advises, the job mutations as sent and their outcomes, and the
// pushed answers of the log, thread-dump and checkpoint queries.
#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"
#include "internal/live/values.hpp"
#include "internal/views/flink.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"

namespace views {
namespace {

using namespace testdata;
using live::kw;
using live::strOf;
using live::testing::eventually;
using namespace std::chrono_literals;

// Row keys as the view forms them: a type prefix, the cluster id, and then the job or task manager
// id.
constexpr const char* kOrders = "j|f1|6f1c0b8a2d3e4f50a1b2c3d4e5f60718";
constexpr const char* kFailed = "j|f1|9c1d2e3f40516273849a0b1c2d3e4f50";
constexpr const char* kTM = "m|f1|10.0.0.7:6122-abc";

// Each test runs against the live feed with the fake deployment behind it. s_ and fake_ come from
// the suite.
class FlinkLiveTest : public live::testing::LiveFeedSuite {
 protected:
  void SetUp() override {
    live::testing::LiveFeedSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Waits are kept short so that a missing reply fails the test quickly instead of hanging it.
    s_->mutationTimeout = 5s;
    v_ = makeFlinkView(s_);
    v_->queryLimit = 5s;
    // The fake's data yields ten tree rows, as TreeFromTheAdvisedClusters spells out. Tests start
    // only once the tree has loaded.
    ASSERT_TRUE(eventually([&] { return tree().size() == 10; })) << dump() << fake_->received().dump();
  }
  // Rebuilding the tree also refreshes the view's row table, which the row lookups in the tests
  // read.
  std::vector<shell::TreeItem> tree() { return flinkTree(*v_, 120, 40); }
  std::string dump() {
    std::string out;
    for (const auto& r : tree()) out += r.Plain + " [" + r.Key + "]\n";
    return out;
  }
  // Calls tree() first so the lookup sees the latest snapshot. "(gone)" means the key no longer
  // resolves to a row.
  std::string stateOf(const char* key) {
    tree();
    auto ref = v_->row({key});
    return ref ? ref->state : "(gone)";
  }
  std::vector<Value> sent(const std::string& id) { return fake_->sentPayloads(id); }
  // Tells apart a missing form, an info-only form (no Submit, shown with its hint) and the text or
  // error that Submit returns.
  static std::string submit(const std::shared_ptr<tui::ActionForm>& f, std::vector<std::string> values = {}) {
    if (!f) return "(no form)";
    if (!f->Submit) return "(info) " + f->Hint;
    auto r = f->Submit(values);
    return r ? *r : "error: " + r.error().Text();
  }

  std::shared_ptr<flinkView> v_;
};

// The request context of a payload as text, with whether a mutation's
// instance id was added: "tessil acme f1 +id".
std::string ctxOf(const Value& payload) {
  // The type is shown through display, since it is a keyword. " +id" marks the instance id that
  // mutations carry and queries do not.
  const Value& c = kw(payload, "request/ctx");
  std::string out = fmt::format("{} {} {}", live::display(kw(c, "type")), strOf(kw(c, "tenant-id")),
                                strOf(kw(c, "cluster-id")));
  return strOf(kw(c, "mutation/instance-id")).empty() ? out : out + " +id";
}

TEST_F(FlinkLiveTest, TreeFromTheAdvisedClusters) {
  EXPECT_EQ(dump(),
            "prod-flink f1 flink 1.18.1 [c|f1]\n"
            "nightly-backfill FINISHED f1 [j|f1|1b2c3d4e5f60718293a4b5c6d7e8f901]\n"
            "orders-enrich RUNNING f1 [j|f1|6f1c0b8a2d3e4f50a1b2c3d4e5f60718]\n"
            "payments-agg FAILED f1 [j|f1|9c1d2e3f40516273849a0b1c2d3e4f50]\n"
            "10.0.0.7:6122-abc taskmanager f1 [m|f1|10.0.0.7:6122-abc]\n"
            "10.0.0.8:6122-def taskmanager f1 [m|f1|10.0.0.8:6122-def]\n"
            " []\n"
            "dev-flink f2 flink 1.19.0 [x|f2]\n"
            " []\n"
            "pending []\n");
}

// Each case checks the reply text, how many payloads were sent for that event so far, the job id,
// the context and the :params.
TEST_F(FlinkLiveTest, EachActionSendsItsPayloadInTheJobsClusterContext) {
  struct Case {
    std::shared_ptr<tui::ActionForm> (*form)(const std::shared_ptr<flinkView>&, const shell::Row&);
    const char* event;
    std::vector<std::string> values;
    const char* result;
    Value params;  // nil: no :params
  } cases[] = {
      {stopJobForm, "mutation/flink-stop-job", {}, "Stopping orders-enrich with a savepoint.", Value()},
      {checkpointForm, "mutation/flink-invoke-checkpoint", {}, "Checkpoint triggered on orders-enrich.", Value()},
      {savepointForm, "mutation/flink-invoke-savepoint", {"", "no"}, "Savepoint triggered on orders-enrich.",
       M({{"cancel-job", B(false)}})},
      {savepointForm, "mutation/flink-invoke-savepoint", {"  /tmp/sp  ", "yes"},
       "Savepoint triggered on orders-enrich.", M({{"cancel-job", B(true)}, {"target-directory", S("/tmp/sp")}})},
  };
  // Counts sends per event, so the second savepoint case expects two payloads.
  std::map<std::string, std::size_t> seen;
  for (const auto& c : cases) {
    auto f = c.form(v_, {kOrders});
    ASSERT_TRUE(f && f->Submit) << c.event;
    EXPECT_EQ(submit(f, c.values), c.result);
    auto p = sent(c.event);
    ASSERT_EQ(p.size(), ++seen[c.event]) << c.event;
    EXPECT_EQ(kw(p.back(), "id"), S("6f1c0b8a2d3e4f50a1b2c3d4e5f60718"));
    EXPECT_EQ(ctxOf(p.back()), "tessil acme f1 +id") << c.event;
    EXPECT_EQ(live::display(kw(p.back(), "params")), live::display(c.params)) << c.event;
  }
  // None of these actions changes the row's state locally.
  EXPECT_EQ(stateOf(kOrders), "RUNNING") << "only a cancel changes the state locally";
}

TEST_F(FlinkLiveTest, CancelReadsCancellingAtOnceOnlyWhenApplied) {
  auto f = cancelJobForm(v_, {kOrders});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Title, "Cancel orders-enrich");
  EXPECT_EQ(f->Confirm, "orders-enrich");
  EXPECT_TRUE(f->Danger);

  // Staged: the notice, no change.
  fake_->config({{"rules", {{"mutation/flink-cancel-job",
                             {{"mutation", R"(["^ ","~:type","~:mutation/staged","~:data",["^ "]])"}}}}}});
  EXPECT_EQ(submit(f), "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.");
  EXPECT_EQ(stateOf(kOrders), "RUNNING");
  // Refused: the deployment's text, no change.
  fake_->config({{"rules", {{"mutation/flink-cancel-job",
                             {{"mutation", R"(["^ ","~:type","~:mutation/done","~:data",["^ ","~:error",true,"~:error/message","JobManager unreachable"]])"}}}}}});
  EXPECT_EQ(submit(f), "error: JobManager unreachable");
  EXPECT_EQ(stateOf(kOrders), "RUNNING");

  // Empty rules restore the fake's default, an applied cancel.
  fake_->config({{"rules", nlohmann::json::object()}});
  EXPECT_EQ(submit(f), "Cancelling orders-enrich.");
  // Before any snapshot: the row table, the store's index and the entry.
  EXPECT_EQ(v_->row({kOrders})->state, "CANCELLING");
  // CANCELLING is not a live state, so the reopened form only informs and sends nothing.
  EXPECT_EQ(submit(cancelJobForm(v_, {kOrders})), "(info) the job is CANCELLING; there is nothing to cancel");
  EXPECT_EQ(stateOf(kOrders), "CANCELLING");
  // Three sends: staged, refused and applied. The info form added none.
  EXPECT_EQ(sent("mutation/flink-cancel-job").size(), 3u);
}

TEST_F(FlinkLiveTest, OtherStatesAndRowsSendNothing) {
  // For a FAILED job, every action gives a bare info form. Cluster, task manager, unknown and
  // empty keys give no form at all.
  for (auto form : {stopJobForm, cancelJobForm, checkpointForm, savepointForm}) {
    auto f = form(v_, {kFailed});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Title, "payments-agg");
    EXPECT_TRUE(f->Fields.empty() && f->Confirm.empty() && !f->Danger && !f->Submit);
    for (const char* key : {"c|f1", "x|f2", kTM, "j|f1|gone", ""}) EXPECT_EQ(form(v_, {key}), nullptr) << key;
  }
  EXPECT_EQ(checkpointForm(v_, {kFailed})->Hint, "the job is FAILED; there is nothing to checkpoint");
  for (const char* id : {"mutation/flink-stop-job", "mutation/flink-cancel-job", "mutation/flink-invoke-checkpoint",
                         "mutation/flink-invoke-savepoint"}) {
    EXPECT_TRUE(sent(id).empty()) << id;
  }
}

// Each query's predicate must pass over the foreign answer the fake sends first and wait for its
// own.
TEST_F(FlinkLiveTest, LogsAndDumpsTakeOnlyTheirOwnAnswer) {
  // The fake answers first for another task manager, or for another cluster.
  auto tmLog = flinkLogs(*v_, {kTM});
  ASSERT_TRUE(tmLog) << tmLog.error().Text();
  EXPECT_EQ(*tmLog, "INFO  taskmanager 10.0.0.7:6122-abc started\n"
                    "INFO  taskmanager 10.0.0.7:6122-abc registered at the jobmanager");
  EXPECT_EQ(kw(sent("flink/fetch-taskmanager-logs").back(), "id"), S("10.0.0.7:6122-abc"));
  auto jm = flinkLogs(*v_, {"c|f1"});
  ASSERT_TRUE(jm) << jm.error().Text();
  EXPECT_NE(jm->find("jobmanager f1 line 60"), std::string::npos);
  EXPECT_EQ(jm->find("jobmanager f2"), std::string::npos);
  EXPECT_EQ(ctxOf(sent("flink/fetch-jobmanager-logs").back()), "tessil acme f1");

  // The f2 cluster row still counts as a cluster row, so the jobmanager dump is fetched. Each
  // thread ends with a blank line.
  auto dump = flinkThreadDump(*v_, {"x|f2"});
  ASSERT_TRUE(dump) << dump.error().Text();
  EXPECT_EQ(*dump, "\"jobmanager-f2-main\" RUNNABLE\n    at java.lang.Thread.run\n\n"
                   "\"flink-akka.actor.default-dispatcher-5\" RUNNABLE\n    at java.lang.Thread.run\n\n");

  // Titles for rows of the wrong kind are empty.
  EXPECT_EQ(flinkLogTitle(*v_, {"c|f1"}), "prod-flink · jobmanager log");
  EXPECT_EQ(flinkDumpTitle(*v_, {kTM}), "10.0.0.7:6122-abc thread dump");
  EXPECT_EQ(flinkLogTitle(*v_, {kOrders}), "");
  EXPECT_EQ(flinkCheckpointTitle(*v_, {kOrders}), "orders-enrich · checkpoints");
  EXPECT_EQ(flinkCheckpointTitle(*v_, {"c|f1"}), "");
  EXPECT_EQ(flinkLogs(*v_, {kOrders}).error().Text(), "select a flink cluster or taskmanager row");
}

TEST_F(FlinkLiveTest, CheckpointHistoryAndItsErrors) {
  auto h = flinkCheckpoints(*v_, {kOrders});
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_TRUE(h->starts_with("completed 41 · failed 1 · in progress 0 · restored 0\n"
                             "mode EXACTLY_ONCE · every 1m · timeout 10m\n"))
      << *h;
  // The history row shows the id, status, type and age in their padded columns.
  EXPECT_NE(h->find("\n41       COMPLETED   checkpoint ~30s"), std::string::npos) << *h;
  // The answer is filed for the job graph's panel too.
  EXPECT_TRUE(eventually(
      [&] { return s_->withLock([&] { return s_->flinkInspect.contains("6f1c0b8a2d3e4f50a1b2c3d4e5f60718"); }); }));

  EXPECT_EQ(flinkCheckpoints(*v_, {kFailed}).error().Text(), "Checkpoint statistics are not available for this job.");
  EXPECT_EQ(flinkCheckpoints(*v_, {kTM}).error().Text(), "select a job row");

  // Never answered: the time limit, and the waiter is gone.
  v_->queryLimit = 300ms;
  fake_->config({{"rules", {{"flink/fetch-taskmanager-thread-dump", {{"push", "x/none"}}}}}});
  EXPECT_EQ(flinkThreadDump(*v_, {kTM}).error().Text(), "no reply to flink/fetch-taskmanager-thread-dump after 300ms");
  // The timed-out waiter must be removed; otherwise its key would keep blocking later requests.
  EXPECT_TRUE(s_->withLock([&] { return s_->waiters.empty(); }));
}

TEST_F(FlinkLiveTest, JobManagerWaitsAreKeyedByCluster) {
  // f1's jobmanager does not answer at first; f2's request is not blocked
  // by that wait, and each takes only its own cluster's answer (the fake
  // answers for the other cluster first).
  v_->queryLimit = 5s;
  fake_->config({{"rules", {{"flink/fetch-jobmanager-logs", {{"push", "x/none"}}}}}});
  rt::Result<std::string> f1 = rt::Fail("not run");
  // The slow f1 request runs on its own thread and holds the jobmanager|f1 waiter.
  std::thread slow([&] { f1 = flinkLogs(*v_, {"c|f1"}); });
  // Waits until the slow request has registered its waiter before the next request is made.
  ASSERT_TRUE(eventually([&] { return s_->withLock([&] { return s_->waiters.size() == 1; }); }));
  // A second f1 request uses the same waiter key and is turned away with this message.
  EXPECT_EQ(flinkLogs(*v_, {"c|f1"}).error().Text(),
            "an earlier flink/fetch-jobmanager-logs request is still waiting for its reply; press r to try again in a "
            "moment");
  fake_->config({{"rules", nlohmann::json::object()}});
  // f2's key differs, so its request proceeds while f1 is still waiting.
  auto f2 = flinkLogs(*v_, {"x|f2"});
  ASSERT_TRUE(f2) << f2.error().Text();
  EXPECT_NE(f2->find("jobmanager f2 line 1"), std::string::npos);
  EXPECT_EQ(f2->find("jobmanager f1"), std::string::npos);
  slow.join();
  // The slow f1 request finishes with its own cluster's lines.
  ASSERT_TRUE(f1) << f1.error().Text();
  EXPECT_NE(f1->find("jobmanager f1 line 1"), std::string::npos);
}

TEST_F(FlinkLiveTest, GraphOpenSendsAnInspectionEveryTime) {
  auto g = flinkJobGraph(v_, {kOrders});
  ASSERT_TRUE(g && g->OnOpen);
  EXPECT_EQ(g->Nodes.size(), 5u);
  EXPECT_EQ(g->Nodes[0].Title, "Source: rates + Filter(valid)");
  // Before any inspection has been seen, the panel ends with the placeholder line.
  EXPECT_EQ(stripANSI(g->Detail("v1").back()), "fetching watermarks/accumulators…");
  g->OnOpen();
  g->OnOpen();
  // Each open sends its own inspection request.
  ASSERT_TRUE(eventually([&] { return sent("flink/job-inspect-details").size() == 2; }));
  EXPECT_EQ(ctxOf(sent("flink/job-inspect-details")[0]), "tessil acme f1");
  ASSERT_TRUE(eventually([&] {
    // Each rebuild of the graph picks up the stored inspection for its panel.
    g = flinkJobGraph(v_, {kOrders});  // the open graph, asked again on every reload
    return g->Detail("v1").back() == "  #1 RUNNING on 10.0.0.8:6122-def (attempt 0)";
  }));
  auto panel = g->Detail("v4");
  // The watermark value that means none is shown as "no watermark".
  EXPECT_NE(std::find(panel.begin(), panel.end(), "  0 = — (no watermark) (~2s)"), panel.end());
}

// A cluster id holding "|" and a job without an id: the row still names its
// own cluster, and nothing is sent for the job.
TEST_F(FlinkLiveTest, RowsNeverSplitTheirKeys) {
  // Writes a store entry directly, under the store lock, for cluster "a|b", whose id itself
  // contains the key separator.
  auto put = [&](const char* domain, Value data) {
    Value key = V({Value::Keyword("flink"), S("a|b"), Value::Keyword(domain)});
    s_->withLock([&] {
      s_->entries[live::snapKey(key)] = live::wsEntry{.key = key, .domain = domain, .data = std::move(data)};
    });
  };
  put("flink/cluster", M({{"taskmanagers", V({M({{"id", S("tm|1")}})})}}));
  put("flink/jobs-summary", M({{"jobs", V({M({{"name", S("  padded ")}, {"state", S("RUNNING")}}),
                                           M({{"name", S("kw")}, {"state", S("RUNNING")},
                                              {"jid", Value::Keyword("j-kw")}})})}}));
  tree();
  // The key ends with an empty job id after the cluster "a|b".
  auto noID = cancelJobForm(v_, {"j|a|b|"});
  ASSERT_TRUE(noID);
  EXPECT_EQ(noID->Confirm, "") << "the typed word falls back to the (empty) id, never the padded name";
  EXPECT_EQ(submit(noID), "error: this job has no id; nothing was sent");
  // A keyword id goes as text (the fake knows no such cluster).
  EXPECT_EQ(submit(checkpointForm(v_, {"j|a|b|j-kw"})), "error: Job j-kw not found on Flink cluster a|b.");
  EXPECT_EQ(ctxOf(sent("mutation/flink-invoke-checkpoint").back()), "tessil acme a|b +id");
  EXPECT_EQ(kw(sent("mutation/flink-invoke-checkpoint").back(), "id"), S("j-kw"));
  // A task manager id containing "|" still resolves to its own row and cluster.
  auto log = flinkLogs(*v_, {"m|a|b|tm|1"});
  ASSERT_TRUE(log) << log.error().Text();
  EXPECT_TRUE(log->starts_with("INFO  taskmanager tm|1 started")) << *log;
  EXPECT_EQ(ctxOf(sent("flink/fetch-taskmanager-logs").back()), "tessil acme a|b");
  EXPECT_EQ(flinkLogTitle(*v_, {"c|a|b"}), "a|b · jobmanager log");
}

}  // namespace
}  // namespace views
