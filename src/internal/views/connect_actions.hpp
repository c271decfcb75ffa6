#pragma once
// The Connect view's connector actions (restart, pause or resume, stop,
// delete) and its pane of failed-task stack traces.
//
// A dialog acts on the connector of the row the user saw: its full name from
// the row's first cell, its state and tasks as the last load read them
// (captured when the dialog opens), and the Connect cluster of that load;
// when the current Connect cluster is another one by the time the submit
// runs, nothing is sent. Task restarts and trace queries go one at a time,
// each awaited before the next, and stop once their dialog or pane closed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// One task of a connector: its :id exactly as received and its state.
struct connectTask {
  live::Value id;
  std::string state;
};

/// The connector an open dialog acts on.
struct connectorRef {
  std::string name;     ///< the connector's own name, as sent back
  std::string state;    ///< its :state text
  std::string connect;  ///< the Connect cluster id it was read from
  std::vector<connectTask> tasks;
};

/// What the last load of the Connect view read: the Connect cluster id and
/// its data. Forms are built from it on the loop, without the store lock.
struct connectFrame {
  std::string id;
  live::Value data;
};
using connectFrameRef = std::shared_ptr<const connectFrame>;

/// The connector of a table row (its first cell, the full name) in `f`.
std::optional<connectorRef> connectorRow(const connectFrame& f, const shell::Row& row);

/// The restart dialog's options: "failed tasks (%d)" when any task failed,
/// "the connector", then "task %s (%s)" per task.
std::vector<std::string> restartOptions(const connectorRef& c);

/// Sends a connector mutation in the Connect cluster's request context and
/// gives (text, applied): the success text when the deployment applied it,
/// its staged or scheduled notice otherwise.
rt::Result<std::pair<std::string, bool>> connectMutation(live::wsStore& s, const connectorRef& c,
                                                         std::string_view event, live::Value payload,
                                                         std::string_view successText);

/// Restarts the tasks one after another; see the dialog texts in the .cpp.
rt::Result<std::string> restartTasks(live::wsStore& s, const connectorRef& c, const std::vector<connectTask>& tasks,
                                     const tui::progressHandle& progress);

/// The restart dialog's submit for a chosen option.
rt::Result<std::string> restartChoice(live::wsStore& s, const connectorRef& c, std::string_view option,
                                      const tui::progressHandle& progress);

std::shared_ptr<tui::ActionForm> restartConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c);
std::shared_ptr<tui::ActionForm> pauseResumeForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c);
std::shared_ptr<tui::ActionForm> stopConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c);
std::shared_ptr<tui::ActionForm> deleteConnectorForm(const std::shared_ptr<live::wsStore>& s, const connectorRef& c);

/// The trace pane's title: "<name> · failed task traces".
std::string traceTitle(const connectorRef& c);
/// The stack traces of the connector's failed tasks, fetched one by one,
/// each awaited up to `wait`.
rt::Result<std::string> connectorTraces(live::wsStore& s, const std::optional<connectorRef>& c,
                                        const tui::progressHandle& progress,
                                        rt::Duration wait = std::chrono::seconds(30));

/// The four row actions r, z, s, ctrl+d, reading the last load's frame.
std::vector<shell::RowAction> connectorActions(const std::shared_ptr<live::wsStore>& s,
                                               const std::function<connectFrameRef()>& frame);
/// The "t" pane.
shell::RowView connectorTraceView(const std::shared_ptr<live::wsStore>& s,
                                  const std::function<connectFrameRef()>& frame);

}  // namespace views
