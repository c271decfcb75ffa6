#pragma once
// Small time-series charts: one-line trend marks and the titled metric panel.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/line_chart.hpp"
#include "chart/sparkline.hpp"
#include "style/color.hpp"

namespace tui {

/// A chart drawn once from a whole series: either a line of rounded glyphs or
/// braille bars. It keeps no series of its own between SetData calls.
class Sparkline {
 public:
  /// Replaces what the chart shows (oldest first), scaled so the smallest
  /// value sits on the bottom row and the largest on the top row; a flat
  /// series lies along the bottom. Non-finite values take no part in the
  /// scale (NaN leaves a gap, infinities draw on the edge).
  void SetData(const std::vector<double>& values);
  /// `height` lines of `width` cells.
  std::string View() const;

  bool Braille() const { return braille_; }

 private:
  friend Sparkline NewSparkline(int width, int height, const style::Color& colour);
  friend Sparkline NewBrailleSparkline(int width, int height, const style::Color& colour);
  Sparkline() = default;

  bool braille_ = false;
  std::optional<chart::LineChart> line_;
  std::optional<chart::Sparkline> spark_;
};

/// The line form: a streaming line chart without axes, one data set.
Sparkline NewSparkline(int width, int height, const style::Color& colour);
/// The braille form.
Sparkline NewBrailleSparkline(int width, int height, const style::Color& colour);

/// The metric panel: a 14-column title block (title, subtitle, centred
/// vertically) beside the chart with `topLabel` above and `bottomLabel` below
/// it. Colours come from CurrentTheme at the time of the call. The panel is
/// `width` - 3 cells wide unless the chart is at its minimum of 8 columns.
std::string RenderMetricChart(std::string_view title, std::string_view subtitle, std::string_view bottomLabel,
                              std::string_view topLabel, const std::vector<double>& values, int width, int height,
                              bool braille, const style::Color& colour);

}  // namespace tui
