/*
 * Turns stored metric series into chart records and lays them out as titled panels. metricChart
 * formats a series' newest value and its bounds. chartPanel sets every chart's width, braille and
 * colour, then stacks the charts under a header line. chartPanelLeast finds a panel's narrowest
 * width by drawing each chart at width 0. chartPanelPair uses that width to choose between two
 * panels side by side and one above the other. chartPanels feeds the pair four of the store's
 * series.
 */
#include "internal/views/charts.hpp"

#include <algorithm>

#include "internal/live/metrics.hpp"
#include "internal/tui/chart.hpp"
#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace views {

chartSpec metricChart(std::vector<double> values, std::string label, bool bytes) {
  chartSpec c{.label = std::move(label), .values = std::move(values), .height = 4};
  // An empty series gets no bounds, and minmax_element is never called on an empty range.
  if (c.values.empty()) {
    c.valueText = "—";
    return c;
  }
  // The values run oldest first, so back() is the newest value, while the bounds cover the whole
  // series.
  auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
  if (bytes) {
    // Byte values are truncated to whole numbers before humanBytes formats them, so fractional
    // rates lose their fraction.
    c.valueText = humanBytes(truncToInt64(c.values.back()));
    c.minText = humanBytes(truncToInt64(*lo));
    c.maxText = humanBytes(truncToInt64(*hi));
  } else {
    // The newest value is formatted as a count, while the bounds only have trailing zeros trimmed.
    c.valueText = formatCount(c.values.back());
    c.minText = trimFloat(*lo);
    c.maxText = trimFloat(*hi);
  }
  return c;
}

chartSpec metricChart(live::wsStore& s, std::string_view seriesKey, std::string label, bool bytes) {
  return metricChart(live::metricSeriesCopy(s, seriesKey), std::move(label), bytes);
}

std::string chartPanel(std::string_view title, int width, std::vector<chartSpec> charts) {
  const auto st = viewStyles();
  const std::string head = st->key.Render(title);
  // The head spans width - 2 columns, the same as each chart, with "Last hour" pushed to the
  // right. For example, width 40 and title "Production" give room 28, so the head is 38 columns.
  const int room = width - style::StringWidth(title) - 2;
  std::vector<std::string> lines{
      style::JoinHorizontal(style::Position::Top, {head, style::PlaceHorizontal(room, style::Position::Right,
                                                                                st->muted.Render("Last hour"))}),
      "",
  };
  for (std::size_t i = 0; i < charts.size(); ++i) {
    auto& c = charts[i];
    // Whatever width, braille and colour the caller set are overwritten here, so every chart in a
    // panel looks alike.
    c.width = width - 2;
    c.braille = true;
    c.colour = st->accentColor;
    if (i > 0) lines.emplace_back("");
    lines.push_back(tui::RenderMetricChart(c.valueText, c.label, c.minText, c.maxText, c.values, c.width, c.height,
                                           c.braille, c.colour));
  }
  return st->panel.Width(width - 2).Render(style::JoinVertical(style::Position::Left, lines));
}

int chartPanelLeast(std::string_view title, const std::vector<chartSpec>& charts) {
  // The head's least width is the title, one blank and "Last hour".
  int least = style::StringWidth(title) + 1 + style::StringWidth("Last hour");
  for (const auto& c : charts) {
    // Asked for no width at all, the chart draws its narrowest: what its
    // labels need and the least line.
    const std::string drawn =
        tui::RenderMetricChart(c.valueText, c.label, c.minText, c.maxText, c.values, 0, c.height, true, c.colour);
    least = std::max(least, style::Width(drawn));
  }
  // Two is added for the border, matching the width - 2 that chartPanel draws its charts in.
  return least + 2;
}

std::string chartPanelPair(int room, std::string_view leftTitle, std::vector<chartSpec> left,
                           std::string_view rightTitle, std::vector<chartSpec> right) {
  // One column is kept for the blank between the panels. Room 81 gives 40 each, and room 80 gives
  // 39.
  const int a = (room - 1) / 2;
  // Both panels must fit at the half width, or else both are stacked at the full room.
  if (a >= std::max(chartPanelLeast(leftTitle, left), chartPanelLeast(rightTitle, right))) {
    return style::JoinHorizontal(style::Position::Top,
                                 {chartPanel(leftTitle, a, std::move(left)), " ", chartPanel(rightTitle, a, std::move(right))});
  }
  return style::JoinVertical(style::Position::Left,
                             {chartPanel(leftTitle, room, std::move(left)), chartPanel(rightTitle, room, std::move(right))});
}

std::string chartPanels(live::wsStore& s, int width) {
  // Only the replica disk series is formatted as bytes; the other three are counts.
  return chartPanelPair(width, "Production",
                        {metricChart(s, "topic.end.delta.total", "Write/s", false),
                         metricChart(s, "topic.bytes.disk.total", "Replica disk", true)},
                        "Consumption",
                        {metricChart(s, "group.offset.delta.total", "Reads/s", false),
                         metricChart(s, "group.offset.lag.total", "Total lag", false)});
}

}  // namespace views
