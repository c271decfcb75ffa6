// The Flink view's job actions (stop, cancel, checkpoint, savepoint) and its
// text panes (logs, thread dumps, checkpoint history), each a query answered
// by a pushed event.
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/live/flink.hpp"
#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/flink.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

// The states in which a job takes actions (exact, case-sensitive).
const std::set<std::string, std::less<>> liveJobStates = {"RUNNING", "CREATED", "INITIALIZING", "RESTARTING",
                                                          "RECONCILING"};

// The job a dialog acts on, copied when it opens: later reloads never
// change it.
struct flinkJobRef {
  std::string cluster, jid, name, state;
};

// Looks the row up through the view and keeps only Job rows; cluster, task manager and unknown
// rows give nullopt, so every job form and the checkpoint pane refuse them. The fields are copied
// out, so the caller keeps nothing that points into the view's row table.
std::optional<flinkJobRef> flinkJobRow(const flinkView& v, const shell::Row& row) {
  auto ref = v.row(row);
  if (!ref || ref->kind != flinkRowRef::Kind::Job) return std::nullopt;
  return flinkJobRef{ref->cluster, ref->id, ref->name, ref->state};
}

// Sends one job mutation in the job's cluster context: (text, applied).
rt::Result<std::pair<std::string, bool>> jobMutation(live::wsStore& s, const flinkJobRef& job, std::string_view id,
                                                     std::vector<transit::Entry> payload, std::string_view success) {
  // Without both ids the deployment could only guess which job is meant.
  if (job.jid.empty()) return rt::Fail("this job has no id; nothing was sent");
  // The id check runs first, so a row that lacks both a job id and a cluster reports the missing
  // id. Either way nothing reaches the store.
  if (job.cluster.empty()) return rt::Fail("this job's Flink cluster is unknown; nothing was sent");
  // The job id is appended after the caller's entries, so callers pass only their own keys (the
  // savepoint form passes :params) and never the :id.
  payload.push_back({Value::Keyword("id"), Value::String(job.jid)});
  // The store picks the returned text. The bool tells whether the mutation was applied rather than
  // staged, and only the cancel form reads it. Refusals come back as errors.
  return s.mutateIn(live::flinkScope(s, job.cluster), id, Value::Map(std::move(payload)), success);
}

// The order must match the verbs array in jobForm, which is indexed by this enum's value (Stop 0 …
// Savepoint 3). Reordering one without the other mislabels the hint.
enum class jobAction { Stop, Cancel, Checkpoint, Savepoint };

// Gives nullptr for a non-job row, an info-only form (Title and Hint, no Submit) for a job outside
// liveJobStates, and otherwise a form whose Submit sends the mutation. Each Submit captures a copy
// of the job, so the target stays the job shown when the form opened.
std::shared_ptr<tui::ActionForm> jobForm(const std::shared_ptr<flinkView>& v, const shell::Row& row, jobAction a) {
  auto job = flinkJobRow(*v, row);
  if (!job) return nullptr;
  // Only the sanitized name goes into titles and messages. The raw name is kept for the Confirm
  // check in the cancel case.
  const std::string name = style::Sanitize(job->name);
  static constexpr std::string_view verbs[] = {"stop", "cancel", "checkpoint", "savepoint"};
  auto f = std::make_shared<tui::ActionForm>();
  // Exact, case-sensitive lookup. For example, a FAILED job gives the hint "the job is FAILED;
  // there is nothing to checkpoint" and a form with no Submit, so submitting it sends nothing.
  if (!liveJobStates.contains(job->state)) {
    f->Title = name;
    f->Hint = fmt::format("the job is {}; there is nothing to {}", style::Sanitize(job->state),
                          verbs[static_cast<int>(a)]);
    return f;
  }
  // The store is held by shared_ptr in each Submit lambda, so it outlives the view while a form is
  // open.
  std::shared_ptr<live::wsStore> s = v->s;
  const flinkJobRef ref = *job;
  switch (a) {
    case jobAction::Stop:
      f->Title = "Stop " + name;
      f->Hint = "takes a savepoint to the cluster's default savepoint directory, then stops the job; if Flink can't, "
                "its error shows here";
      // Stop has no fields, so the submitted values are ignored. A failure passes the store's
      // error through, and success returns the store's text.
      f->Submit = [s, ref, name](const std::vector<std::string>&) -> rt::Result<std::string> {
        auto r = jobMutation(*s, ref, "mutation/flink-stop-job", {}, "Stopping " + name + " with a savepoint.");
        if (!r) return rt::Fail(r.error());
        return r->first;
      };
      break;
    case jobAction::Cancel: {
      f->Title = "Cancel " + name;
      f->Hint = "cancels the job without a savepoint; its state since the last checkpoint is lost";
      // A word the user can type: the name, unless it is empty, padded (the
      // typed word is trimmed) or not plain text; then the job id.
      const bool nameTypable = !job->name.empty() && rt::TrimSpace(job->name) == job->name && name == job->name;
      f->Confirm = nameTypable ? job->name : style::Sanitize(job->jid);
      f->Danger = true;
      // A weak pointer, so a pending cancel does not keep a closed view alive; the view may be
      // gone by the time Submit runs.
      std::weak_ptr<flinkView> weak = v;
      f->Submit = [s, weak, ref, name](const std::vector<std::string>&) -> rt::Result<std::string> {
        auto r = jobMutation(*s, ref, "mutation/flink-cancel-job", {}, "Cancelling " + name + ".");
        if (!r) return rt::Fail(r.error());
        // A staged cancel returns its notice with applied false and leaves the state alone. A
        // refused one has already returned as an error above.
        if (r->second) {
          // Shown at once, until the next snapshot of the cluster's jobs.
          live::setFlinkJobState(*s, ref.jid, "CANCELLING");
          // The view's row table is updated as well as the store. Since CANCELLING is not in
          // liveJobStates, reopening any job form on this row now gives the info-only form.
          if (auto view = weak.lock()) view->setJobState(ref.jid, "CANCELLING");
        }
        return r->first;
      };
      break;
    }
    case jobAction::Checkpoint:
      f->Title = "Checkpoint " + name + " now";
      // Only triggers the checkpoint; nothing here waits for it to finish.
      f->Hint = "h shows the checkpoint history once it completes";
      f->Submit = [s, ref, name](const std::vector<std::string>&) -> rt::Result<std::string> {
        auto r = jobMutation(*s, ref, "mutation/flink-invoke-checkpoint", {}, "Checkpoint triggered on " + name + ".");
        if (!r) return rt::Fail(r.error());
        return r->first;
      };
      break;
    case jobAction::Savepoint:
      f->Title = "Savepoint " + name;
      f->Hint = "leave the directory blank for the cluster's default";
      // Field order matters: Submit reads values[0] as the directory and values[1] as the yes/no
      // choice, which defaults to "no".
      f->Fields = {tui::ActionField{.Label = "Target directory"},
                   tui::ActionField{.Label = "Cancel the job after", .Value = "no", .Options = {"no", "yes"}}};
      f->Submit = [s, ref, name](const std::vector<std::string>& values) -> rt::Result<std::string> {
        // Tolerates an empty values list. Trimming turns "  /tmp/sp  " into "/tmp/sp", and a blank
        // entry becomes empty.
        const std::string dir(rt::TrimSpace(values.empty() ? "" : values[0]));
        std::vector<transit::Entry> params{
            {Value::Keyword("cancel-job"), Value::Bool(values.size() > 1 && values[1] == "yes")}};
        // A blank directory leaves out :target-directory so the cluster default applies. The
        // result is {:params {:cancel-job …, :target-directory …}} plus the :id added by
        // jobMutation.
        if (!dir.empty()) params.push_back({Value::Keyword("target-directory"), Value::String(dir)});
        auto r = jobMutation(*s, ref, "mutation/flink-invoke-savepoint",
                             {{Value::Keyword("params"), Value::Map(std::move(params))}},
                             "Savepoint triggered on " + name + ".");
        if (!r) return rt::Fail(r.error());
        return r->first;
      };
      break;
  }
  return f;
}

// The process behind a row: a cluster's jobmanager or a task manager.
struct processRef {
  // Set for cluster rows, whose tm stays empty; task manager rows carry their id in tm. The label
  // is used only for titles.
  bool jobmanager = false;
  std::string cluster, tm, label;
};

// Only Cluster and TaskManager rows map to a process; job and unknown rows give nullopt, which the
// log and dump queries report as a selection error.
std::optional<processRef> processRow(const flinkView& v, const shell::Row& row) {
  auto ref = v.row(row);
  if (!ref) return std::nullopt;
  if (ref->kind == flinkRowRef::Kind::Cluster) return processRef{true, ref->cluster, "", ref->label};
  if (ref->kind == flinkRowRef::Kind::TaskManager) return processRef{false, ref->cluster, ref->id, ref->label};
  return std::nullopt;
}

// Gives "" for rows that are not processes. For example, a cluster labelled prod-flink gives
// "prod-flink · jobmanager log", and a task manager gives "<tm id> thread dump".
std::string processTitle(const flinkView& v, const shell::Row& row, std::string_view what) {
  auto p = processRow(v, row);
  if (!p) return "";
  if (p->jobmanager) return fmt::format("{} · jobmanager {}", style::Sanitize(p->label), what);
  return fmt::format("{} {}", style::Sanitize(p->tm), what);
}

// Whether an answer is for `cluster`: an answer that names its cluster in
// :request/ctx must name this one.
bool forCluster(const Value& answer, const std::string& cluster) {
  // An answer with no cluster-id in its request context matches any cluster. For example,
  // cluster-id "f2" checked against "f1" gives false.
  const std::string named = strOf(kw(kw(answer, "request/ctx"), "cluster-id"));
  return named.empty() || named == cluster;
}

// The pushed query for the process behind a row.
rt::Result<Value> processQuery(flinkView& v, const shell::Row& row, std::string_view jmEvent,
                               std::string_view jmAnswer, std::string_view tmEvent, std::string_view tmAnswer) {
  // Checks run before anything is sent: the row must be a process, its cluster must be known, and
  // a task manager must have an id. The query runs in the row cluster's scope and waits at most
  // v.queryLimit.
  auto p = processRow(v, row);
  if (!p) return rt::Fail("select a flink cluster or taskmanager row");
  if (p->cluster.empty()) return rt::Fail("this row's Flink cluster is unknown; nothing was sent");
  live::wsStore& s = *v.s;
  const ws::Ctx ctx = live::flinkScope(s, p->cluster);
  const std::string cluster = p->cluster;
  if (p->jobmanager) {
    // One waiter per cluster: a jobmanager answer names its cluster, so
    // another cluster's late answer never fills this pane.
    return s.queryPush(jmEvent, Value::Map({}), jmAnswer, "jobmanager|" + cluster,
                       [cluster](const Value& a) { return forCluster(a, cluster); }, ctx, v.queryLimit);
  }
  // Only task manager rows reach this point, since jobmanager rows returned above.
  if (p->tm.empty()) return rt::Fail("this taskmanager has no id; nothing was sent");
  const std::string tm = p->tm;
  // The waiter key joins cluster and tm id. The predicate takes only an answer whose :id is this
  // task manager and whose context matches the cluster, so answers for other task managers or
  // clusters are passed over.
  return s.queryPush(tmEvent, Value::Map({{Value::Keyword("id"), Value::String(tm)}}), tmAnswer,
                     cluster + "|" + tm,
                     [cluster, tm](const Value& a) { return strOf(kw(a, "id")) == tm && forCluster(a, cluster); }, ctx,
                     v.queryLimit);
}

// Text of a string or byte string; anything else by its display text.
std::string textOf(const Value& v) {
  // Nil means no text at all, so an answer without the field gives an empty pane.
  if (v.IsNil()) return "";
  // Strings and byte strings are taken as raw text. Any other value goes through live::display.
  if (v.kind() == transit::Kind::String || v.kind() == transit::Kind::Bytes) return std::string(v.Text());
  return live::display(v);
}

// Deployment text for a pane: tabs as blanks, CR LF as LF, and nothing that
// could steer the terminal.
std::string paneText(std::string_view raw) {
  // Each tab becomes four spaces, and a CR is dropped only when an LF follows it. A lone CR is
  // kept and left to Sanitize. For example, "a\tb\r\n" becomes "a    b\n".
  std::string s;
  s.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\t') s += "    ";
    else if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    else s += raw[i];
  }
  return style::Sanitize(s, true);
}

}  // namespace

// The four public job actions differ only in the jobAction they pass to jobForm.
std::shared_ptr<tui::ActionForm> stopJobForm(const std::shared_ptr<flinkView>& v, const shell::Row& row) {
  return jobForm(v, row, jobAction::Stop);
}
std::shared_ptr<tui::ActionForm> cancelJobForm(const std::shared_ptr<flinkView>& v, const shell::Row& row) {
  return jobForm(v, row, jobAction::Cancel);
}
std::shared_ptr<tui::ActionForm> checkpointForm(const std::shared_ptr<flinkView>& v, const shell::Row& row) {
  return jobForm(v, row, jobAction::Checkpoint);
}
std::shared_ptr<tui::ActionForm> savepointForm(const std::shared_ptr<flinkView>& v, const shell::Row& row) {
  return jobForm(v, row, jobAction::Savepoint);
}

// Both titles come from processTitle, so they are empty for any row that is not a cluster or task
// manager.
std::string flinkLogTitle(const flinkView& v, const shell::Row& row) { return processTitle(v, row, "log"); }
std::string flinkDumpTitle(const flinkView& v, const shell::Row& row) { return processTitle(v, row, "thread dump"); }
// Gives "" for any row that is not a job.
std::string flinkCheckpointTitle(const flinkView& v, const shell::Row& row) {
  auto job = flinkJobRow(v, row);
  return job ? style::Sanitize(job->name) + " · checkpoints" : "";
}

// The event names pair each request with the answer it waits for: jobmanager requests for cluster
// rows, taskmanager requests for task manager rows.
rt::Result<std::string> flinkLogs(flinkView& v, const shell::Row& row) {
  auto a = processQuery(v, row, "flink/fetch-jobmanager-logs", "flink/jobmanager-logs", "flink/fetch-taskmanager-logs",
                        "flink/taskmanager-logs");
  if (!a) return rt::Fail(a.error());
  // The pane shows the :logs field of the answer, with tabs and CR LF normalised by paneText.
  return paneText(textOf(kw(*a, "logs")));
}

rt::Result<std::string> flinkThreadDump(flinkView& v, const shell::Row& row) {
  auto a = processQuery(v, row, "flink/fetch-jobmanager-thread-dump", "flink/jobmanager-thread-dump",
                        "flink/fetch-taskmanager-thread-dump", "flink/taskmanager-thread-dump");
  if (!a) return rt::Fail(a.error());
  // With no threadInfos list, the whole dump value is shown as text instead.
  const Value& dump = kw(*a, "thread-dump");
  const auto infos = live::asList(kw(dump, "threadInfos"));
  if (infos.empty()) return paneText(textOf(dump));
  std::string out;
  for (const auto& info : infos) {
    // Trailing newlines are stripped so each thread is followed by exactly one blank line. A
    // thread with no stringified text shows its name instead.
    std::string text = strOf(kw(info, "stringifiedThreadInfo"));
    while (text.ends_with('\n')) text.pop_back();
    out += (text.empty() ? strOf(kw(info, "threadName")) : text) + "\n\n";
  }
  return paneText(out);
}

// Runs the same id and cluster checks as jobMutation, then queries the job's inspection. The
// waiter key is the job id alone, and the predicate matches only an answer whose :id equals it.
rt::Result<std::string> flinkCheckpoints(flinkView& v, const shell::Row& row) {
  auto job = flinkJobRow(v, row);
  if (!job) return rt::Fail("select a job row");
  if (job->jid.empty()) return rt::Fail("this job has no id; nothing was sent");
  if (job->cluster.empty()) return rt::Fail("this job's Flink cluster is unknown; nothing was sent");
  live::wsStore& s = *v.s;
  const std::string jid = job->jid;
  auto a = s.queryPush("flink/job-inspect-details", Value::Map({{Value::Keyword("id"), Value::String(jid)}}),
                       "flink/job-inspect-result", jid, [jid](const Value& m) { return strOf(kw(m, "id")) == jid; },
                       live::flinkScope(s, job->cluster), v.queryLimit);
  if (!a) return rt::Fail(a.error());
  // A non-empty :error in the answer becomes the failure text, for example "Checkpoint statistics
  // are not available for this job."
  const std::string err = strOf(kw(*a, "error"));
  if (!err.empty()) return rt::Fail(paneText(err));
  const Value& details = kw(*a, "details");
  return paneText(renderCheckpoints(kw(details, "checkpoint-summary"), kw(details, "checkpoint-config"),
                                    std::chrono::system_clock::now()));
}

// Builds, in order: the counts line, a config line when config is a map, one block for each latest
// entry present, and then the history table sorted by descending id, or a "no checkpoints yet"
// note.
std::string renderCheckpoints(const Value& summary, const Value& config, std::chrono::system_clock::time_point now) {
  const Value& counts = kw(summary, "counts");
  std::string out = fmt::format("completed {} · failed {} · in progress {} · restored {}\n",
                                live::i64(kw(counts, "completed")), live::i64(kw(counts, "failed")),
                                live::i64(kw(counts, "in_progress")), live::i64(kw(counts, "restored")));
  if (config.IsMap()) {
    const std::int64_t interval = live::i64(kw(config, "interval"));
    // Only an interval from 1 up to this bound reads as "every …". Zero, negative or larger values
    // read as "periodic checkpoints off".
    const std::string every = interval >= 1 && interval <= 9007199254740991LL
                                  ? "every " + fmtDurationMs(interval)
                                  : std::string("periodic checkpoints off");
    out += fmt::format("mode {} · {} · timeout {}\n", strOf(kw(config, "mode")), every,
                       fmtDurationMs(live::i64(kw(config, "timeout"))));
  }
  const Value& latest = kw(summary, "latest");
  // Blocks appear in this fixed order. A kind whose entry is not a map is skipped.
  for (const char* kind : {"completed", "savepoint", "failed", "restored"}) {
    const Value& e = kw(latest, kind);
    if (!e.IsMap()) continue;
    std::int64_t at = 0;
    // Uses the first positive timestamp among these fields, in this order. If none is positive, 0
    // goes to relativeAge.
    for (const char* f : {"latest_ack_timestamp", "trigger_timestamp", "failure_timestamp", "restore_timestamp"}) {
      if (live::i64(kw(e, f)) >= 1) {
        at = live::i64(kw(e, f));
        break;
      }
    }
    // The kind is left-padded to 9 characters, so the ids line up across the blocks.
    std::string text = fmt::format("\nlatest {:<9} #{} · {}", kind, live::i64(kw(e, "id")), live::relativeAge(at, now));
    if (auto path = strOf(kw(e, "external_path")); !path.empty()) text += "\n  " + path;
    if (auto msg = strOf(kw(e, "failure_message")); !msg.empty()) text += "\n  " + msg;
    out += text + "\n";
  }
  std::vector<Value> history;
  for (const auto& h : live::asList(kw(summary, "history"))) history.push_back(h);
  // The counts and latest blocks above are still shown when the history is empty.
  if (history.empty()) return out + "\nno checkpoints yet\n";
  // Newest first by id. A stable sort keeps entries with equal ids in their incoming order.
  std::stable_sort(history.begin(), history.end(),
                   [](const Value& a, const Value& b) { return live::i64(kw(a, "id")) > live::i64(kw(b, "id")); });
  out += fmt::format("\n{:<8} {:<11} {:<10} {:<12} {:<10} {}\n", "ID", "STATUS", "TYPE", "TRIGGERED", "DURATION", "SIZE");
  for (const auto& h : history) {
    // Falls back to state_size only when checkpointed_size reads as 0.
    std::int64_t size = live::i64(kw(h, "checkpointed_size"));
    if (size == 0) size = live::i64(kw(h, "state_size"));
    out += fmt::format("{:<8} {:<11} {:<10} {:<12} {:<10} {}\n", live::i64(kw(h, "id")), strOf(kw(h, "status")),
                       live::boolOf(kw(h, "is_savepoint")) ? "savepoint" : "checkpoint",
                       live::relativeAge(live::i64(kw(h, "trigger_timestamp")), now),
                       fmtDurationMs(live::i64(kw(h, "end_to_end_duration"))), humanBytes(size));
  }
  return out;
}

}  // namespace views
