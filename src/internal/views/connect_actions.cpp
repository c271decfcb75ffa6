/*
 * Builds the Connect view's connector dialogs (restart, pause or resume, stop, delete) and its
 * failed-task trace pane. connectorRow turns a table row into a connectorRef read from the last
 * load's frame, and each form builder captures that ref with the store. Every submit goes through
 * connectMutation, which calls scopeFor first, so nothing is sent once the current Connect cluster
 * differs from the ref's. Pause, resume, stop and delete edit the cached connector only when the
 * reply says the change was applied. Task restarts and trace queries walk the tasks one at a time
 * and check the progress handle before each send.
 */
#include "internal/views/connect_actions.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "internal/live/connect.hpp"
#include "internal/views/connect.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::Value;

namespace {

// Returned through scopeFor by every mutation and trace fetch when there is no Connect scope; the
// tests compare against this exact text.
const char* const kNoConnect = "no Kafka Connect cluster in this snapshot";

// Payload of connector-level mutations: the :name keyword with the full, unsanitised name, never
// the drawn one.
Value namePayload(const connectorRef& c) {
  return Value::Map({{Value::Keyword("name"), Value::String(c.name)}});
}

// The task id goes back as the Value it arrived as, so an integer id is sent as an integer and not
// as its display text.
Value taskPayload(const connectorRef& c, const connectTask& t) {
  return Value::Map({{Value::Keyword("name"), Value::String(c.name)}, {Value::Keyword("task-id"), t.id}});
}

// The cast to unsigned char keeps std::tolower away from negative char values; it is used on task
// states in option labels, e.g. "FAILED" becomes "failed".
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

// The request context of the connector's Connect cluster, when it is still
// the current one.
rt::Result<ws::Ctx> scopeFor(live::wsStore& s, const connectorRef& c) {
  auto ctx = live::connectScope(s);
  if (!ctx) return rt::Fail(kNoConnect);
  // An empty c.connect skips the comparison, so a ref without a frame id goes to whichever Connect
  // cluster is current.
  if (!c.connect.empty() && ctx->ConnectID != c.connect) {
    return rt::Fail("the Kafka Connect cluster changed since the dialog opened; nothing was sent");
  }
  // The name is checked after the cluster, so with no Connect cluster the user sees the
  // missing-cluster text even when no connector is selected.
  if (c.name.empty()) return rt::Fail("select a connector");
  return *ctx;
}

// pause, resume and stop: the mutation, then the cached state when applied.
rt::Result<std::string> stateChange(live::wsStore& s, const connectorRef& c, std::string_view event,
                                    std::string_view state, std::string_view success) {
  auto r = connectMutation(s, c, event, namePayload(c), success);
  if (!r) return rt::Fail(r.error());
  if (r->second) {
    // Only an applied change rewrites the cached :state; a staged or refused one leaves the row as
    // the last load showed it.
    live::editConnector(s, c.name, [&](const Value& m) {
      return live::withFields(m, {{"state", Value::String(state)}});
    });
  }
  return r->first;
}

// The name as the screen shows it, used in titles, hints and result texts but never in payloads.
std::string drawnName(const connectorRef& c) { return style::Sanitize(c.name); }

}  // namespace

std::optional<connectorRef> connectorRow(const connectFrame& f, const shell::Row& row) {
  // An empty row or an empty first cell gives nullopt before any lookup.
  if (row.empty() || row.front().empty()) return std::nullopt;
  const Value m = connectorIn(f.data, row.front());
  if (m.IsNil()) return std::nullopt;
  // connect = f.id ties the ref to the load it came from, which scopeFor later compares with the
  // current Connect cluster.
  connectorRef c{.name = live::strOf(kw(m, "name")), .state = live::strOf(kw(m, "state")), .connect = f.id};
  for (const auto& t : live::asList(kw(m, "tasks"))) {
    c.tasks.push_back({.id = kw(t, "id"), .state = live::strOf(kw(t, "state"))});
  }
  return c;
}

std::vector<std::string> restartOptions(const connectorRef& c) {
  std::vector<std::string> opts;
  const auto failed = std::count_if(c.tasks.begin(), c.tasks.end(), [](const auto& t) { return t.state == "FAILED"; });
  // Listed first, so it becomes the restart dialog's default when any task has failed.
  if (failed > 0) opts.push_back(fmt::format("failed tasks ({})", failed));
  // Always added, so opts has at least one entry, and restartConnectorForm takes opts.front() as
  // the default value.
  opts.emplace_back("the connector");
  for (const auto& t : c.tasks) {
    // For example, id 1 in state FAILED gives "task 1 (failed)"; restartChoice matches on the
    // "task <id> " prefix of this label.
    opts.push_back(fmt::format("task {} ({})", style::Sanitize(live::display(t.id)), style::Sanitize(lower(t.state))));
  }
  return opts;
}

rt::Result<std::pair<std::string, bool>> connectMutation(live::wsStore& s, const connectorRef& c,
                                                         std::string_view event, Value payload,
                                                         std::string_view successText) {
  auto ctx = scopeFor(s, c);
  if (!ctx) return rt::Fail(ctx.error());
  return s.mutateIn(*ctx, event, std::move(payload), successText);
}

rt::Result<std::string> restartTasks(live::wsStore& s, const connectorRef& c, const std::vector<connectTask>& tasks,
                                     const tui::progressHandle& progress) {
  // Ids restarted so far, used for the final text and for naming the tasks that succeeded before a
  // failure.
  std::vector<std::string> done;
  std::string notice;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // A closed dialog stops the run: nothing more is sent.
    if (progress.closed()) return rt::Fail("closed before every task was restarted");
    const std::string id = live::display(tasks[i].id);
    // Progress text only for more than one task, e.g. "task 2 of 3…".
    if (tasks.size() > 1) progress.set(fmt::format("task {} of {}…", i + 1, tasks.size()));
    // The success text is empty because the per-task text is built after the loop; r->first
    // matters only when the restart was not applied.
    auto r = connectMutation(s, c, "mutation/restart-connector-task", taskPayload(c, tasks[i]), "");
    if (!r) {
      if (done.empty()) return rt::Fail(r.error());
      // For tasks 1, 99 and 10 with 99 failing, this gives "restarted task 1, then task 99 failed:
      // …", and task 10 is never sent.
      return rt::Fail(rt::Wrapf(r.error(), "restarted task {}, then task {} failed", fmt::join(done, ", "), id));
    }
    done.push_back(id);
    // Any reply that was not applied keeps its notice; the last such notice replaces the
    // restarting text.
    if (!r->second) notice = r->first;
  }
  if (!notice.empty()) return notice;
  // For example, done = {1, 10} gives "Restarting <name> tasks 1, 10."; a single id gives "task".
  return fmt::format("Restarting {} {} {}.", drawnName(c), done.size() == 1 ? "task" : "tasks", fmt::join(done, ", "));
}

rt::Result<std::string> restartChoice(live::wsStore& s, const connectorRef& c, std::string_view option,
                                      const tui::progressHandle& progress) {
  // Options are matched against the exact labels restartOptions produced.
  if (option == "the connector") {
    auto r = connectMutation(s, c, "mutation/restart-connector", namePayload(c), "Restarting " + drawnName(c) + ".");
    if (!r) return rt::Fail(r.error());
    return r->first;
  }
  if (option.starts_with("failed tasks")) {
    // The failed tasks are those captured when the dialog opened, whatever later loads reported.
    std::vector<connectTask> failed;
    std::copy_if(c.tasks.begin(), c.tasks.end(), std::back_inserter(failed),
                 [](const auto& t) { return t.state == "FAILED"; });
    return restartTasks(s, c, failed, progress);
  }
  for (const auto& t : c.tasks) {
    // The blank after the id keeps "task 1" from matching "task 10".
    if (option.starts_with("task " + style::Sanitize(live::display(t.id)) + " ")) {
      return restartTasks(s, c, {t}, progress);
    }
  }
  // Reached for an empty or unrecognised option.
  return rt::Fail("pick what to restart");
}

std::shared_ptr<tui::ActionForm> restartConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c) {
  auto opts = restartOptions(c);
  // The form keeps the progress through Progress while Submit holds only a handle to it;
  // restartTasks stops once that handle reports closed.
  auto progress = std::make_shared<tui::workProgress>();
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "Restart " + drawnName(c);
  f->Hint = "← → picks what to restart";
  f->Fields = {{.Label = "Restart", .Value = opts.front(), .Options = opts}};
  f->Progress = progress;
  f->Submit = [s, c, h = tui::progressHandle(progress)](const std::vector<std::string>& v) -> rt::Result<std::string> {
    // An empty submission becomes "", which restartChoice answers with "pick what to restart".
    return restartChoice(*s, c, v.empty() ? "" : v.front(), h);
  };
  return f;
}

std::shared_ptr<tui::ActionForm> pauseResumeForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c) {
  auto f = std::make_shared<tui::ActionForm>();
  // PAUSED and STOPPED offer Resume; every other state, FAILED or empty included, offers Pause.
  if (c.state == "PAUSED" || c.state == "STOPPED") {
    f->Title = "Resume " + drawnName(c);
    f->Hint = "the connector is " + style::Sanitize(c.state) + "; resuming starts its tasks again";
    f->Submit = [s, c](const std::vector<std::string>&) {
      return stateChange(*s, c, "mutation/resume-connector", "RUNNING", "Resuming " + drawnName(c) + ".");
    };
  } else {
    f->Title = "Pause " + drawnName(c);
    f->Hint = "tasks stop processing but keep their assignments; z again resumes";
    f->Submit = [s, c](const std::vector<std::string>&) {
      return stateChange(*s, c, "mutation/pause-connector", "PAUSED", "Paused " + drawnName(c) + ".");
    };
  }
  return f;
}

std::shared_ptr<tui::ActionForm> stopConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c) {
  auto f = std::make_shared<tui::ActionForm>();
  if (c.state == "STOPPED") {
    // Informs only: no submit, Enter or Esc closes it.
    f->Title = drawnName(c);
    f->Hint = "the connector is already stopped; z resumes it";
    return f;
  }
  f->Title = "Stop " + drawnName(c);
  f->Hint = "shuts the connector and its tasks down, keeping its config; z resumes it";
  f->Submit = [s, c](const std::vector<std::string>&) {
    return stateChange(*s, c, "mutation/stop-connector", "STOPPED", "Stopped " + drawnName(c) + ".");
  };
  return f;
}

std::shared_ptr<tui::ActionForm> deleteConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c) {
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "Delete " + drawnName(c);
  f->Hint = "removes the connector and its config; this cannot be undone";
  // The word as the user can see and type it.
  f->Confirm = drawnName(c);
  f->Danger = true;
  f->Submit = [s, c](const std::vector<std::string>&) -> rt::Result<std::string> {
    auto r = connectMutation(*s, c, "mutation/delete-connector", namePayload(c), "Deleted " + drawnName(c) + ".");
    if (!r) return rt::Fail(r.error());
    // An applied delete removes the connector from the cache by returning nil from the edit, so
    // its row goes at once; a staged delete leaves it.
    if (r->second) live::editConnector(*s, c.name, [](const Value&) { return Value(); });
    return r->first;
  };
  return f;
}

std::string traceTitle(const connectorRef& c) { return drawnName(c) + " · failed task traces"; }

rt::Result<std::string> connectorTraces(live::wsStore& s, const std::optional<connectorRef>& c,
                                        const tui::progressHandle& progress, rt::Duration wait) {
  if (!c) return rt::Fail("select a connector");
  std::vector<connectTask> failed;
  std::copy_if(c->tasks.begin(), c->tasks.end(), std::back_inserter(failed),
               [](const auto& t) { return t.state == "FAILED"; });
  // With no failed tasks this returns an informational text before scopeFor, so it works even
  // without a Connect cluster and sends nothing.
  if (failed.empty()) {
    return fmt::format("{} has no failed tasks ({} tasks, connector {}).", drawnName(*c), c->tasks.size(),
                       style::Sanitize(c->state));
  }
  auto ctx = scopeFor(s, *c);
  if (!ctx) return rt::Fail(ctx.error());
  std::string out;
  for (std::size_t i = 0; i < failed.size(); ++i) {
    // Checked before each query, so a closed pane stops further queries and drops the text
    // gathered so far.
    if (progress.closed()) return rt::Fail("closed");
    const std::string id = live::display(failed[i].id);
    progress.set(fmt::format("fetching traces: task {} of {}…", i + 1, failed.size()));
    // Each query is keyed by "<name>|<id>", and the predicate accepts only replies for this
    // connector and task id; each waits up to `wait`.
    auto got = s.queryPush(
        "connect/view-task-exception", taskPayload(*c, failed[i]), "trevisk/connect-task-exception", c->name + "|" + id,
        [name = c->name, id](const Value& p) {
          return live::strOf(kw(p, "name")) == name && live::display(kw(p, "task-id")) == id;
        },
        *ctx, wait);
    out += fmt::format("task {}\n", style::Sanitize(id));
    // A failed or timed-out query puts its error text under its task, and the loop goes on with
    // the next task instead of failing the pane.
    if (!got) {
      out += fmt::format("  {}\n", got.error().Text());
    } else if (const Value& err = kw(*got, "error"); !err.IsNil()) {
      // A reply with :error shows its :error/message in place of a trace.
      out += fmt::format("  {}\n", style::Sanitize(live::strOf(kw(*got, "error/message"))));
    } else {
      const Value& ex = kw(*got, "exception");
      std::string trace;
      // String or byte exceptions are used as text; any other non-nil value goes through
      // live::display.
      if (ex.IsString() || ex.kind() == transit::Kind::Bytes) {
        trace = std::string(ex.Text());
      } else if (!ex.IsNil()) {
        trace = live::display(ex);
      }
      while (!trace.empty() && (trace.back() == '\n' || trace.back() == '\r')) trace.pop_back();
      // Tabs indent the frames of a trace; the pane draws them as blanks.
      for (std::size_t at = trace.find('\t'); at != std::string::npos; at = trace.find('\t', at)) {
        trace.replace(at, 1, "    ");
      }
      // An exception that is nil or empty after trimming shows "(no trace reported)".
      out += trace.empty() ? "(no trace reported)" : style::Sanitize(trace, true);
      out += '\n';
    }
    // The blank line after every task block, so the output ends with "\n\n".
    out += '\n';
  }
  return out;
}

std::vector<shell::RowAction> connectorActions(const std::shared_ptr<live::wsStore>& s,
                                               const std::function<connectFrameRef()>& frame) {
  using builder = std::shared_ptr<tui::ActionForm> (*)(const std::shared_ptr<live::wsStore>&, const connectorRef&);
  // Form captures s, frame and the builder by value, so it outlives this call; b is a plain
  // function pointer to one of the four form builders.
  auto action = [&](std::string key, std::string help, builder b) {
    return shell::RowAction{
        .Key = std::move(key),
        .Help = std::move(help),
        .Form = [s, frame, b](const shell::Row& row) -> std::shared_ptr<tui::ActionForm> {
          // The frame is read when the key is pressed, so the form reflects the latest load; with
          // no frame or an unknown row, Form returns nullptr.
          const auto f = frame();
          auto c = f ? connectorRow(*f, row) : std::nullopt;
          return c ? b(s, *c) : nullptr;
        },
    };
  };
  return {
      action("r", "restart the selected connector, its failed tasks, or one task", restartConnectorForm),
      action("z", "pause or resume the selected connector", pauseResumeForm),
      action("s", "stop the selected connector", stopConnectorForm),
      action("ctrl+d", "delete the selected connector", deleteConnectorForm),
  };
}

shell::RowView connectorTraceView(const std::shared_ptr<live::wsStore>& s,
                                  const std::function<connectFrameRef()>& frame) {
  // Shared by Title and TextSteps; each call reads the frame anew.
  auto rowOf = [frame](const shell::Row& row) -> std::optional<connectorRef> {
    const auto f = frame();
    return f ? connectorRow(*f, row) : std::nullopt;
  };
  return {
      .Key = "t",
      .Help = "stack traces of the selected connector's failed tasks",
      .Title = [rowOf](const shell::Row& row) {
        auto c = rowOf(row);
        return c ? traceTitle(*c) : std::string();
      },
      .TextSteps = [s, rowOf](const shell::Row& row, const tui::progressHandle& h) {
        // connectorTraces runs with its default wait of 30 seconds.
        return connectorTraces(*s, rowOf(row), h);
      },
  };
}

}  // namespace views
