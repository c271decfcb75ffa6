#pragma once
// The MirrorMaker 2 view: the replication flows of the current Connect
// cluster in four sub-tabs (Flows with their connectors and a diagram per
// mirrored topic, Topic Lag, Latency, Groups). Every figure is simulated
// and marked so; the view sends nothing.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "internal/views/mm2_flows.hpp"
#include "internal/views/tabbed_view.hpp"

namespace views {

/// The sub-tab names.
const std::vector<std::string>& mm2Tabs();

/// The view's declaration on the tabbed-view skeleton.
const tabbedDef& mm2Def();

/// The Flows tab: flow rows (with the connector rows of expanded flows),
/// then the topic diagrams of each flow. Fills `index` with "conn|" rows.
std::vector<shell::TreeItem> mm2FlowItems(live::wsStore& s, const std::vector<mm2Flow>& flows,
                                          const std::map<std::string, bool>& expanded, live::rowIndex& index,
                                          int width, std::chrono::system_clock::time_point at);

/// The two charts of the Flows tab's status block, for a tree width (0: 100).
std::string mm2Charts(int width, std::chrono::system_clock::time_point at);

/// The status block of a frame.
std::string mm2StatusOf(const tabFrame& f);

/// The detail of a connector row; "row" "(not found)" for any other.
std::vector<shell::SummaryItem> mm2Detail(live::wsStore& s, const shell::Row& row);

// The direct forms (they wait for the store lock: tests and the dump).
std::vector<shell::TreeItem> mm2Tree(live::wsStore& s, int width, int height);
std::string mm2Status(live::wsStore& s);
void cycleMM2Tab(live::wsStore& s, int step);
/// Flips a flow row's expansion; false for any other row.
bool toggleMM2Row(live::wsStore& s, const shell::Row& row);

/// The MM2 view.
shell::Resource mm2Resource(const std::shared_ptr<live::wsStore>& s);

}  // namespace views
