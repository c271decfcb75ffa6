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
  if (c.values.empty()) {
    c.valueText = "—";
    return c;
  }
  auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
  if (bytes) {
    c.valueText = humanBytes(truncToInt64(c.values.back()));
    c.minText = humanBytes(truncToInt64(*lo));
    c.maxText = humanBytes(truncToInt64(*hi));
  } else {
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
  const int room = width - style::StringWidth(title) - 2;
  std::vector<std::string> lines{
      style::JoinHorizontal(style::Position::Top, {head, style::PlaceHorizontal(room, style::Position::Right,
                                                                                st->muted.Render("Last hour"))}),
      "",
  };
  for (std::size_t i = 0; i < charts.size(); ++i) {
    auto& c = charts[i];
    c.width = width - 2;
    c.braille = true;
    c.colour = st->accentColor;
    if (i > 0) lines.emplace_back("");
    lines.push_back(tui::RenderMetricChart(c.valueText, c.label, c.minText, c.maxText, c.values, c.width, c.height,
                                           c.braille, c.colour));
  }
  return st->panel.Width(width - 2).Render(style::JoinVertical(style::Position::Left, lines));
}

std::string chartPanels(live::wsStore& s, int width) {
  const int a = std::max((width - 1) / 2, 40);
  auto production = chartPanel("Production", a,
                               {metricChart(s, "topic.end.delta.total", "Write/s", false),
                                metricChart(s, "topic.bytes.disk.total", "Replica disk", true)});
  auto consumption = chartPanel("Consumption", a,
                                {metricChart(s, "group.offset.delta.total", "Reads/s", false),
                                 metricChart(s, "group.offset.lag.total", "Total lag", false)});
  return style::JoinHorizontal(style::Position::Top, {production, " ", consumption});
}

}  // namespace views
