/*
 * Sparkline holds one of two chart widgets, picked by its factory: a line chart or a braille
 * sparkline. SetData clears the chart and refills it from the whole series each time, scaling by
 * the finite range of that series. RenderMetricChart builds such a chart, stacks the top label, a
 * blank gutter beside the chart and the bottom label into one block, and sets a 14-column heading,
 * centred vertically, to its left. Colours come from CurrentTheme at the time of the call.
 */
#include "internal/tui/chart.hpp"

#include <algorithm>
#include <cmath>

#include "internal/tui/theme.hpp"
#include "style/layout.hpp"
#include "style/style.hpp"
#include "style/width.hpp"

namespace tui {

namespace {

// Smallest and largest finite value; nullopt when there is none.
std::optional<std::pair<double, double>> finiteRange(const std::vector<double>& values) {
  // NaN and infinities are skipped, so a series made only of them has no range.
  std::optional<std::pair<double, double>> r;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!r) {
      r = {v, v};
    } else {
      r->first = std::min(r->first, v);
      r->second = std::max(r->second, v);
    }
  }
  return r;
}

}  // namespace

// The line chart is drawn once here, so it has a drawing before the first SetData.
Sparkline NewSparkline(int width, int height, const style::Color& colour) {
  Sparkline s;
  s.line_.emplace(width, height);
  s.line_->SetStyle(chart::LineStyle::Rounded, colour);
  s.line_->Draw();
  return s;
}

Sparkline NewBrailleSparkline(int width, int height, const style::Color& colour) {
  Sparkline s;
  s.braille_ = true;
  s.spark_.emplace(width, height, colour);
  // Values arrive scaled into 0..1, so the maximum stays at 1.
  s.spark_->SetAutoMax(false);
  s.spark_->SetMax(1);
  s.spark_->SetScale(height);
  return s;
}

void Sparkline::SetData(const std::vector<double>& values) {
  auto range = finiteRange(values);
  if (!braille_) {
    // Cleared first so each call replaces the series and none is kept from an earlier call.
    line_->ClearAllData();
    if (values.empty()) {
      line_->Draw();
      return;
    }
    // A series without finite values falls back to 0..1.
    double lo = range ? range->first : 0, hi = range ? range->second : 1;
    // A flat series such as {5, 5, 5} gets the range 5..6, so it lies on the bottom row.
    if (hi == lo) hi = lo + 1;
    for (double v : values) line_->Push(v);
    line_->SetViewYRange(lo, hi);
    line_->Draw();
    return;
  }
  spark_->Clear();
  if (values.empty()) {
    spark_->DrawBraille();
    return;
  }
  // Braille values are mapped into 0..1 to match the fixed maximum of 1: {10, 20, 30} has lo 10
  // and span 20, giving 0, 0.5 and 1.
  double lo = range ? range->first : 0;
  double span = range ? range->second - range->first : 0;
  // A flat series has span 0; using 1 maps every value to 0 and avoids a division by zero.
  if (span == 0) span = 1;
  for (double v : values) spark_->Push((v - lo) / span);
  spark_->DrawBraille();
}

std::string Sparkline::View() const { return braille_ ? spark_->View() : line_->View(); }

std::string RenderMetricChart(std::string_view title, std::string_view subtitle, std::string_view bottomLabel,
                              std::string_view topLabel, const std::vector<double>& values, int width, int height,
                              bool braille, const style::Color& colour) {
  using style::Position;
  const Theme& t = CurrentTheme;
  // The label column is as wide as the longer label, counted in bytes, and at least 8.
  const int labelW = static_cast<int>(std::max<std::size_t>({bottomLabel.size(), topLabel.size(), 8}));
  // The 14-column heading, the labels and the chart fill width - 3: at width 60 with short labels
  // the chart gets 60 - 8 - 17 = 35 columns and the panel 14 + 8 + 35 = 57. At width 20 the result
  // would be -5, so the chart keeps 8 columns and the panel grows to 30.
  const int chartW = std::max(8, width - labelW - 17);
  // Heights below 2 give a chart of 4 lines.
  const int chartH = height >= 2 ? height : 4;

  Sparkline chart = braille ? NewBrailleSparkline(chartW, chartH, colour) : NewSparkline(chartW, chartH, colour);
  chart.SetData(values);

  const auto sideLabel = NewStyle().Foreground(t.Muted).Width(labelW);
  // A blank block of labelW columns and chartH lines sits left of the chart, so the chart starts
  // to the right of the label column with topLabel above and bottomLabel below that column.
  std::string gutter;
  for (int i = 0; i < chartH; ++i) {
    if (i > 0) gutter += '\n';
    gutter += std::string(static_cast<std::size_t>(labelW), ' ');
  }
  const std::string chartBlock = style::JoinVertical(
      Position::Left, {sideLabel.Render(topLabel), style::JoinHorizontal(Position::Top, {gutter, chart.View()}),
                       sideLabel.Render(bottomLabel)});

  const std::string heading = style::JoinVertical(
      Position::Left,
      {NewStyle().Bold().Foreground(t.Text).Render(title), NewStyle().Foreground(t.Muted).Render(subtitle)});
  // The heading is as tall as the chart block (chartH + 2 lines) and centred in it.
  const std::string titleBlock = NewStyle()
                                     .Width(14)
                                     .Height(style::Height(chartBlock))
                                     .AlignVertical(Position::Center)
                                     .Render(heading);
  return style::JoinHorizontal(Position::Top, {titleBlock, chartBlock});
}

}  // namespace tui
