#pragma once
// Metric charts of the views: one stored series as a chart record, and a
// titled panel of charts drawn with the widgets' metric chart.

#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "style/color.hpp"

namespace views {

/// One chart of a chart panel.
struct chartSpec {
  std::string valueText;       ///< the newest value, formatted; the chart's title
  std::string label;           ///< the series' label, under the value
  std::string minText;         ///< the smallest value, below the line
  std::string maxText;         ///< the largest value, above the line
  std::vector<double> values;  ///< oldest first
  int width = 0;
  int height = 0;
  bool braille = false;
  style::Color colour;
};

/// The chart of a series' values (oldest first), 4 lines high. Without values
/// the value text is "—" and the bounds are empty; otherwise the newest value
/// and the bounds as byte sizes (`bytes`) or as a count and plain numbers.
chartSpec metricChart(std::vector<double> values, std::string label, bool bytes);
/// The chart of the store's series under `seriesKey`.
chartSpec metricChart(live::wsStore& s, std::string_view seriesKey, std::string label, bool bytes);

/// A bordered panel `width` columns wide: the title with "Last hour" at the
/// right, then the charts one below the other with a blank line between them,
/// each drawn two columns narrower than the panel, in braille and in the
/// accent colour.
std::string chartPanel(std::string_view title, int width, std::vector<chartSpec> charts);

/// The fewest columns a panel of these charts is drawn in without wrapping:
/// its head (the title, a blank and "Last hour") and the narrowest drawing of
/// each chart, border included.
int chartPanelLeast(std::string_view title, const std::vector<chartSpec>& charts);

/// Two chart panels in `room` columns: side by side with one blank column
/// between them, each (room - 1) / 2 columns wide, where both are drawn whole
/// at that width; otherwise one above the other, each `room` columns wide.
std::string chartPanelPair(int room, std::string_view leftTitle, std::vector<chartSpec> left,
                           std::string_view rightTitle, std::vector<chartSpec> right);

/// The cluster's "Production" (writes, replica disk) and "Consumption"
/// (reads, total lag) panels as a chartPanelPair in `width` columns: side by
/// side, each (width - 1) / 2 wide, as far down as they fit (40 columns and
/// more at a page of 81 and more).
std::string chartPanels(live::wsStore& s, int width);

}  // namespace views
