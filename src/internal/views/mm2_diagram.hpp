#pragma once
// The MirrorMaker 2 view's diagram of one mirrored topic: its box on the
// source cluster and its box on the target cluster side by side, with the
// replication label between them. The target side's partition counts are
// simulated and say so.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/shell/view.hpp"

namespace views {

/// The partition bar: cells of "▰▰" (active, OK style; missing, neutral
/// style) and "▱▱" (muted) for `total` partitions in at most `width` − 1
/// columns, then `suffix` (muted).
std::string mm2PartitionBar(std::int64_t total, std::int64_t active, std::int64_t missing, std::string_view suffix,
                            int width);

/// A framed box `width` columns wide around the lines, titled.
std::vector<std::string> mm2Box(std::string_view title, const std::vector<std::string>& lines, int width);

/// What a diagram shows of a topic.
struct mm2DiagramInput {
  std::string source;    ///< source cluster alias
  std::string target;    ///< target cluster alias
  std::string topic;
  int position = 0;      ///< the topic's place among the flow's mirrored topics (0 to 3)
  std::int64_t partitions = 0;
  std::int64_t groups = 0;
};

/// Five rows (Line only, not selectable); none below a width of 96. `width`
/// is the tree's: the rows fit it with the row marker and the scrollbar.
std::vector<shell::TreeItem> mm2TopicDiagram(const mm2DiagramInput& in, int width,
                                             std::chrono::system_clock::time_point at);

}  // namespace views
