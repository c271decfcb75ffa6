/*
 * Renders a LineChart as text. Named data sets, each holding values, a line style and an optional
 * colour, are drawn as box-drawing lines into a grid of cells the size of the chart. An optional y
 * axis takes the left columns and an optional x axis the bottom row. The grid is then joined into
 * rows with one styled fragment per run of cells that share a colour. PushDataSet trims each set
 * to the current plot width, and view_ is assigned only by Draw, which the constructor calls once
 * so a new chart already has a blank view.
 */
#include "chart/line_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "style/style.hpp"
#include "style/width.hpp"

namespace chart {

namespace {

struct Glyphs {
  const char *horizontal, *vertical, *downRight, *downLeft, *upRight, *upLeft;
};
// downRight joins below and right (┌), downLeft below and left (┐), upRight
// above and right (└), upLeft above and left (┘).
constexpr Glyphs kThin{"─", "│", "┌", "┐", "└", "┘"};
constexpr Glyphs kRounded{"─", "│", "╭", "╮", "╰", "╯"};

std::string label(double v) {
  // Short fixed forms keep the axis narrow.
  char buf[32];
  // Whole numbers and magnitudes of 1000 or more print with no decimals, and anything else prints
  // with one: 2 gives "2", 2.5 gives "2.5" and 1500.7 gives "1501".
  if (std::fabs(v) >= 1000 || v == std::floor(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", v);
  }
  return buf;
}

}  // namespace

LineChart::LineChart(int width, int height, LineChartOptions opts)
    : width_(std::max(0, width)), height_(std::max(0, height)), opts_(opts) {
  Draw();
}

void LineChart::SetDataSetStyle(const std::string& name, LineStyle ls, style::Color colour) {
  // sets_[name] creates a missing set, so a set can be styled before or after values are pushed to
  // it.
  auto& ds = sets_[name];
  ds.style = ls;
  ds.colour = std::move(colour);
}

void LineChart::SetViewYRange(double min, double max) {
  minY_ = min;
  maxY_ = max;
}

void LineChart::PushDataSet(const std::string& name, double v) {
  auto& ds = sets_[name];
  ds.values.push_back(v);
  // At least one value is kept even when the plot has no columns, and the oldest values are
  // dropped first. The limit is the plot width at push time.
  auto keep = static_cast<std::size_t>(std::max(1, plotWidth()));
  while (ds.values.size() > keep) ds.values.pop_front();
}

void LineChart::ClearAllData() {
  // Only the values are cleared; the sets keep their styles.
  for (auto& [name, ds] : sets_) ds.values.clear();
}

int LineChart::labelWidth() const {
  if (opts_.yStep <= 0) return 0;
  return std::max(style::StringWidth(label(minY_)), style::StringWidth(label(maxY_)));
}

// Columns and rows left for the line once the axes have taken theirs.
int LineChart::plotWidth() const {
  // The y axis takes the widest label plus one column for its │ line.
  int axis = opts_.yStep > 0 ? labelWidth() + 1 : 0;
  return std::max(0, width_ - axis);
}
int LineChart::plotHeight() const { return std::max(0, height_ - (opts_.xStep > 0 ? 1 : 0)); }

int LineChart::rowOf(double v, int plotH) const {
  double span = maxY_ - minY_;
  // A flat or inverted range puts every value on the bottom row. A NaN fraction goes to the
  // bottom, +inf to the top and -inf to the bottom. Example: v = 1 in the range 0 to 2 with 3 rows
  // gives 0.5 * 2 = row 1.
  double frac = span > 0 ? (v - minY_) / span : 0.0;
  if (!std::isfinite(frac)) frac = std::isnan(frac) ? 0.0 : (frac > 0 ? 1.0 : 0.0);
  frac = std::clamp(frac, 0.0, 1.0);
  return static_cast<int>(std::lround(frac * (plotH - 1)));  // 0 = bottom row
}

void LineChart::Draw() {
  const int pw = plotWidth(), ph = plotHeight();
  std::vector<std::vector<Cell>> grid(static_cast<std::size_t>(height_),
                                      std::vector<Cell>(static_cast<std::size_t>(width_)));
  auto at = [&](int col, int rowFromBottom) -> Cell& {
    // Plot columns sit to the right of the y-axis columns, and plot rows count up from the last
    // row above any x-axis row.
    int x = width_ - pw + col;
    int y = ph - 1 - rowFromBottom;
    return grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };

  if (pw > 0 && ph > 0) {
    // Sets are drawn in the container's iteration order, so a later set overwrites an earlier
    // set's cells; the coloured test relies on "b" coming after "default".
    for (const auto& [name, ds] : sets_) {
      const Glyphs& g = ds.style == LineStyle::Rounded ? kRounded : kThin;
      const style::Color* colour = ds.colour.IsNone() ? nullptr : &ds.colour;
      auto put = [&](int col, int row, const char* glyph) {
        Cell& c = at(col, row);
        c.glyph = glyph;
        c.colour = colour;
      };
      // The newest values, right-aligned.
      int n = static_cast<int>(ds.values.size());
      // Only the newest pw values are drawn, and fewer values are shifted right so the newest
      // fills the last column: n = 3 and pw = 5 give first = 0 and col0 = 2.
      int first = std::max(0, n - pw);
      int col0 = pw - (n - first);
      int prev = -1;
      for (int i = first; i < n; ++i) {
        int col = col0 + (i - first);
        double v = ds.values[static_cast<std::size_t>(i)];
        // A NaN breaks the line, so the next value starts again with a horizontal glyph.
        if (std::isnan(v)) {
          prev = -1;
          continue;
        }
        int row = rowOf(v, ph);
        if (prev < 0 || prev == row) {
          put(col, row, g.horizontal);
        } else if (row > prev) {  // rising: leave the old row upwards, arrive turning right
          put(col, prev, g.upLeft);
          for (int r = prev + 1; r < row; ++r) put(col, r, g.vertical);
          put(col, row, g.downRight);
        } else {  // falling
          put(col, prev, g.downLeft);
          for (int r = row + 1; r < prev; ++r) put(col, r, g.vertical);
          put(col, row, g.upRight);
        }
        prev = row;
      }
    }
  }

  // Axes.
  if (opts_.yStep > 0 && ph > 0) {
    int lw = labelWidth();
    for (int r = 0; r < ph; ++r) {
      int y = ph - 1 - r;
      auto& row = grid[static_cast<std::size_t>(y)];
      // The axis line goes in column lw, just after the labels. Labels go on rows that are
      // multiples of yStep and on the top row, right-aligned and interpolated linearly; with 3
      // rows and a range of 0 to 4, r = 2 gets 4.
      if (lw < width_) row[static_cast<std::size_t>(lw)].glyph = "│";
      if (r % opts_.yStep == 0 || r == ph - 1) {
        double v = ph > 1 ? minY_ + (maxY_ - minY_) * r / (ph - 1) : minY_;
        std::string text = label(v);
        int pad = lw - static_cast<int>(text.size());
        for (int i = 0; i < static_cast<int>(text.size()) && pad + i < width_; ++i) {
          row[static_cast<std::size_t>(pad + i)].glyph = std::string(1, text[static_cast<std::size_t>(i)]);
        }
      }
    }
  }
  if (opts_.xStep > 0 && height_ > 0) {
    auto& row = grid.back();
    int start = width_ - pw;
    // The x axis puts a ┬ tick every xStep columns from the start of the plot, and └ fills the
    // corner under the y axis when there is one.
    for (int c = 0; c < pw; ++c) row[static_cast<std::size_t>(start + c)].glyph = c % opts_.xStep == 0 ? "┬" : "─";
    if (opts_.yStep > 0 && start > 0) row[static_cast<std::size_t>(start - 1)].glyph = "└";
  }

  // Text: runs of cells with the same colour share one styled fragment.
  std::string out;
  for (int y = 0; y < height_; ++y) {
    if (y > 0) out.push_back('\n');
    const auto& row = grid[static_cast<std::size_t>(y)];
    std::size_t x = 0;
    while (x < row.size()) {
      const style::Color* colour = row[x].colour;
      std::string run;
      while (x < row.size() && row[x].colour == colour) run += row[x++].glyph;
      out += colour ? style::Style().Foreground(*colour).Render(run) : run;
    }
  }
  view_ = std::move(out);
}

}  // namespace chart
