#pragma once
// The MirrorMaker 2 view's Topic Lag, Latency and Groups lists: per flow, a
// bold heading, the flow's simulated figures, and an empty row. No row has a
// key; none is selectable.

#include <chrono>
#include <string>
#include <vector>

#include "internal/shell/view.hpp"
#include "internal/views/mm2_flows.hpp"

namespace views {

/// The flows with their mirrored topics (mm2MirroredTopics), in flow order.
struct mm2FlowTopics {
  mm2Flow flow;
  std::vector<std::string> topics;
};

std::vector<shell::TreeItem> mm2LagItems(const std::vector<mm2FlowTopics>& flows, int width,
                                         std::chrono::system_clock::time_point at);
std::vector<shell::TreeItem> mm2LatencyItems(const std::vector<mm2Flow>& flows,
                                             std::chrono::system_clock::time_point at);
/// `groups`: groupNamesForMM2, the same for every flow.
std::vector<shell::TreeItem> mm2GroupItems(const std::vector<mm2Flow>& flows, const std::vector<std::string>& groups,
                                           std::chrono::system_clock::time_point at);

}  // namespace views
