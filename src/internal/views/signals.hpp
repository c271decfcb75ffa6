#pragma once
// The Signals view: the health signals the deployment computes for the
// current cluster (kafka/signals), one row per signal kind grouped by broker,
// topic and group, each with its status, issue count, trend and description;
// enter on a kind with issues lists them, enter on an issue shows its fields.
// The client computes no score: every word and number comes from the
// snapshot. It sends nothing.
//
// Row keys: "t|<kind>" (a kind with issues), "x|<kind>" (a kind without),
// "i|<kind>|<n>" (the n-th issue of an expanded kind, in sorted order). The
// issue rows' maps are published in the store's signalIssues.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"

namespace views {

/// The status line: "health: — (no kafka/signals data yet)" without a health
/// summary; else the score, its trend, the status word and the counts.
std::string signalsStatus(live::wsStore& s);

/// The rows for a pane `width` wide, the issue rows' maps put in `index`.
/// Never fails.
std::vector<shell::TreeItem> signalsRows(live::wsStore& s, int width, live::rowIndex& index);
/// signalsRows, then publishes the issue index (waits for the store lock).
std::vector<shell::TreeItem> signalsTree(live::wsStore& s, int width);

/// What enter on a row does: the kind to flip ("t|" rows), and in `handled`
/// whether the view takes the key (kinds with or without issues) or lets the
/// issue's detail open.
std::optional<std::string> signalToggleKind(const shell::Row& row, bool& handled);
/// Flips a kind's expansion. The caller holds the store lock.
void flipSignalKind(live::wsStore& s, const std::string& kind);

/// Enter: flips a kind with issues (true), leaves a kind without issues as
/// it is (true), declines an issue row (false: its detail opens). Waits for
/// the store lock: the view's own callback tries it once instead.
bool toggleSignalRow(live::wsStore& s, const shell::Row& row);

/// The issue's fields by key; "issue" / "(not found)" for a row the last
/// build did not list.
std::vector<shell::SummaryItem> signalIssueDetail(live::wsStore& s, const shell::Row& row);

struct tabbedDef;
/// The view's declaration on the live-view skeleton (tabbed_view.hpp).
const tabbedDef& signalsDef();

/// The Signals view.
shell::Resource signalsResource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
