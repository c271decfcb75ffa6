#pragma once
// A streaming line chart: values pushed one at a time into named data sets,
// drawn as a line of box-drawing glyphs over a fixed visible value range.
// Each column shows one value; with more values than columns the newest are
// shown.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "style/color.hpp"

namespace chart {

/// The glyphs a data set's line is drawn with.
enum class LineStyle {
  Thin,     ///< ─ │ ┌ ┐ └ ┘
  Rounded,  ///< ─ │ ╭ ╮ ╰ ╯
};

struct LineChartOptions {
  /// Every `yStep` rows the y axis on the left carries a value label; 0: no
  /// y axis.
  int yStep = 0;
  /// Every `xStep` columns the x axis at the bottom carries a tick; 0: no x
  /// axis.
  int xStep = 0;
};

class LineChart {
 public:
  static constexpr const char* kDefault = "default";

  /// A chart of `width` x `height` cells, axes included.
  LineChart(int width, int height, LineChartOptions opts = {});

  /// Sets how a data set is drawn (made on first use: Thin, no colour).
  void SetDataSetStyle(const std::string& name, LineStyle ls, style::Color colour = {});
  void SetStyle(LineStyle ls, style::Color colour = {}) { SetDataSetStyle(kDefault, ls, colour); }
  /// The values shown from the bottom row to the top row; values outside are
  /// drawn on the nearest edge.
  void SetViewYRange(double min, double max);

  void Push(double v) { PushDataSet(kDefault, v); }
  void PushDataSet(const std::string& name, double v);
  /// Drops every data set's values (their styles stay).
  void ClearAllData();

  /// Draws the data sets in name order (later ones on top).
  void Draw();
  /// The last drawing: `height` lines of `width` cells.
  const std::string& View() const { return view_; }

  double ViewMinY() const { return minY_; }
  double ViewMaxY() const { return maxY_; }

 private:
  struct DataSet {
    LineStyle style = LineStyle::Thin;
    style::Color colour;
    std::deque<double> values;
  };
  struct Cell {
    std::string glyph = " ";
    const style::Color* colour = nullptr;
  };

  int plotWidth() const;
  int plotHeight() const;
  int labelWidth() const;
  int rowOf(double v, int plotH) const;

  int width_, height_;
  LineChartOptions opts_;
  double minY_ = 0, maxY_ = 1;
  std::map<std::string, DataSet> sets_;
  std::string view_;
};

}  // namespace chart
