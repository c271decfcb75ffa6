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

/// The cluster's "Production" (writes, replica disk) and "Consumption"
/// (reads, total lag) panels side by side with one blank column between
/// them, each (width - 1) / 2 columns wide but at least 40.
std::string chartPanels(live::wsStore& s, int width);

}  // namespace views
