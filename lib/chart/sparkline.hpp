#pragma once
// A sparkline drawn with braille characters: one value per cell column, as a
// bar of dots rising from the bottom dot row. Each cell holds 4 dot rows, so
// the chart resolves 4 x height levels.

#include <deque>
#include <string>
#include <vector>

#include "style/color.hpp"

namespace chart {

class Sparkline {
 public:
  /// A chart of `width` x `height` cells drawn in `colour` (none: no escapes).
  Sparkline(int width, int height, style::Color colour = {});

  /// Follow the largest value seen (true, the default) or keep the maximum
  /// given to SetMax.
  void SetAutoMax(bool on) { autoMax_ = on; }
  void SetMax(double max) { max_ = max; }
  /// The values are divided by the maximum and drawn over `scale` cell rows
  /// (the chart's height unless set).
  void SetScale(int rows) { scale_ = rows; }

  /// Appends a value; the oldest is dropped once `width` values are held.
  /// Negative values draw as 0, values above the maximum as the maximum, and
  /// NaN draws nothing in its column.
  void Push(double v);
  void PushAll(const std::vector<double>& vs);
  /// Drops every value and blanks the drawing.
  void Clear();
  /// Draws the values held, newest in the rightmost column.
  void DrawBraille();
  /// The last drawing: `height` lines of `width` cells.
  const std::string& View() const { return view_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::deque<double>& Values() const { return values_; }

 private:
  std::string blank() const;

  int width_, height_;
  style::Color colour_;
  bool autoMax_ = true;
  double max_ = 0;
  int scale_ = 0;
  std::deque<double> values_;
  std::string view_;
};

}  // namespace chart
