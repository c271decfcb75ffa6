#pragma once
// The configuration table of the Topics and Brokers views' Config tabs: the
// column layout, the header line and the row of one configuration entry.
// Columns: the first (the topic or broker), Config, Value, Default (9 wide),
// Editable (10 wide), Source.

#include <string>
#include <string_view>

#include "internal/shell/view.hpp"
#include "transit/value.hpp"

namespace views {

/// The widths of the first, Config, Value and Source columns.
struct configWidths {
  int first = 0;
  int config = 0;
  int value = 0;
  int source = 0;
  bool operator==(const configWidths&) const = default;
};

/// The column widths for a pane `width` wide and the first column's wanted
/// width: the first column takes at most a third of what the fixed columns
/// leave; Config, Value and Source share the rest 45:28:27 (at least 8, 6, 6).
configWidths configColumns(int width, int wantFirst);

/// The table's header: the upper-cased titles of configSortCols(firstTitle)
/// drawn by sortedHeader at the widths configColumns gives.
std::string configHeaderLine(int width, std::string_view firstTitle, int wantFirst, const shell::SortState& state);

/// The row of one configuration entry. `firstCell` is the topic or broker
/// already padded to the first width. Sensitive values show as six bullets,
/// in the drawn line and in the filter text alike.
shell::TreeItem configRow(std::string rowKey, std::string_view firstCell, const transit::Value& record, int configWidth,
                          int valueWidth, int sourceWidth);

}  // namespace views
