/*
 * Builds the rows of the MirrorMaker 2 view's Topic Lag, Latency and Groups tabs: one bold heading
 * per flow with its rows under it. Every figure is simulated through simValue or simSeries. Each
 * key joins a metric prefix with the topic, flow label or group name, so each figure moves on its
 * own yet repeats for the same key and time.
 */
#include "internal/views/mm2_lists.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/tui/chart.hpp"
#include "internal/views/display.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

namespace {

// Plain carries the unstyled label without the extra text.
shell::TreeItem heading(const std::string& label, const std::string& extra = "") {
  return {.Line = boldStyle().Render(label) + extra, .Plain = label};
}

// Plain is the fixed word "none", whatever the shown text says.
shell::TreeItem noneRow(std::string_view text) {
  return {.Line = viewStyles()->muted.Render(text), .Plain = "none"};
}

}  // namespace

std::vector<shell::TreeItem> mm2LagItems(const std::vector<mm2FlowTopics>& flows, int width,
                                         std::chrono::system_clock::time_point at) {
  const auto st = viewStyles();
  // The bar width is the tree width less 84, held to 8 through 40: width 100 gives 16, 80 gives 8,
  // 130 gives 40.
  const int barW = std::clamp(width - 84, 8, 40);
  std::vector<shell::TreeItem> rows;
  for (const auto& ft : flows) {
    const std::string label = style::Sanitize(ft.flow.label());
    rows.push_back(heading(label));
    if (ft.topics.empty()) {
      rows.push_back(noneRow("  no mirrored topics identified"));
      continue;
    }
    std::vector<double> lags;
    // Bars of a flow are drawn against its largest lag, with 1 as the floor of the scale. Lags use
    // base 40, so they fall between 22 and 58 records.
    double scale = 1;
    for (const auto& t : ft.topics) {
      lags.push_back(simValue("toplag|" + t, at, 40));
      scale = std::max(scale, lags.back());
    }
    for (std::size_t i = 0; i < ft.topics.size(); ++i) {
      const std::string& t = ft.topics[i];
      const std::string name = style::Sanitize(t);
      rows.push_back({.Line = "  " + padCell(name, 42) + " " + st->muted.Render(fmt::format("{:>6} rec ", trimFloat(lags[i]))) +
                              textBar(truncToInt64(lags[i]), truncToInt64(scale), barW) + " " +
                              st->muted.Render(fmt::format("age {}ms {}", trimFloat(simValue("age|" + t, at, 800)), kSimText)),
                      .Plain = name + " lag",
                      .Ref = t});
    }
    // An empty item leaves a gap before the next flow.
    rows.push_back({});
  }
  return rows;
}

std::vector<shell::TreeItem> mm2LatencyItems(const std::vector<mm2Flow>& flows,
                                             std::chrono::system_clock::time_point at) {
  struct metric {
    const char* label;
    const char* prefix;
    double base;
  };
  // Each metric has its own key prefix so one flow's five series differ; the base sets each
  // series' level.
  static const metric kMetrics[] = {{"replication-latency-ms avg", "rl-avg|", 420},
                                    {"replication-latency-ms max", "rl-max|", 1900},
                                    {"record-age-ms avg", "ra-avg|", 300},
                                    {"checkpoint-latency-ms avg", "cp-avg|", 1100},
                                    {"heartbeat one-way ms", "hb|", 900}};
  const auto st = viewStyles();
  std::vector<shell::TreeItem> rows;
  for (const auto& f : flows) {
    const std::string key = f.label();
    const std::string label = style::Sanitize(key);
    rows.push_back(heading(label));
    for (const auto& m : kMetrics) {
      // Thirty points one minute apart ending at `at`; the printed figure is the last point, the
      // value at `at` itself.
      auto series = simSeries(std::string(m.prefix) + key, 30, at, m.base);
      auto spark = tui::NewBrailleSparkline(24, 1, st->accentColor);
      spark.SetData(series);
      rows.push_back({.Line = fmt::format("  {:<30} {:>9}  ", m.label, trimFloat(series.back()) + "ms") + spark.View() +
                              " " + simTag(),
                      .Plain = label + " " + m.label});
    }
    rows.push_back({});
  }
  return rows;
}

std::vector<shell::TreeItem> mm2GroupItems(const std::vector<mm2Flow>& flows, const std::vector<std::string>& groups,
                                           std::chrono::system_clock::time_point at) {
  const auto st = viewStyles();
  std::vector<shell::TreeItem> rows;
  for (const auto& f : flows) {
    const std::string label = style::Sanitize(f.label());
    rows.push_back(heading(label, " " + st->muted.Render(" checkpoint offset translation")));
    // The same group list is shown under every flow; when it is empty, each flow gets this note
    // instead.
    if (groups.empty()) {
      rows.push_back(noneRow("  no consumer groups discovered"));
      continue;
    }
    for (const auto& g : groups) {
      const std::string name = style::Sanitize(g);
      // Upstream offsets are simulated around 500000, so about 275000 to 725000; the downstream
      // side is printed as a fixed 0.
      const auto up = truncToInt64(simValue("up|" + g, at, 500000));
      rows.push_back({.Line = "  " + padCell(name, 38) + " " +
                              st->muted.Render(fmt::format("upstream {} · downstream 0 · translated lag — {}", up, kSimText)),
                      .Plain = fmt::format("{} group {}", label, name)});
    }
    // Closes each flow that has groups, after its group rows.
    rows.push_back({.Line = st->muted.Render("  downstream offsets read 0 — offset-syncs topic lives on the SOURCE cluster "
                                             "(offset-syncs.topic.location)"),
                    .Plain = "offset syncs note"});
    rows.push_back({});
  }
  return rows;
}

}  // namespace views
