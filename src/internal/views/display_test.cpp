/*
 * Checks the views' text helpers against hand-written expectations and, for trimFloat and
 * humanBytes, against fmt's "{:.2f}" and "{:.1f}" over many generated values, so the integer
 * shortcuts must reproduce the digits a formatted double would give. Card, pill and chart tests
 * compare whole rendered strings, often after style::StripANSI, so they pin down exact layout.
 * StylesFollowProfileAndTheme switches the global colour profile and theme through tui::SetProfile
 * and applyTheme, which every later statusPill or card call then renders with.
 */
#include "internal/views/display.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/views/testdata_test.hpp"

#include "internal/views/charts.hpp"
#include "internal/views/styles.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using testdata::sheet;

// Both sides of a comparison go through the same style::Sanitize, and the leading and trailing
// newlines put multi-line cards and rows on lines of their own in a failure message.
std::string show(const std::string& s) { return "\n" + style::Sanitize(s, true) + "\n"; }

TEST(DisplayTest, Fit) {
  struct Case {
    std::string in;
    int width;
    std::string want;
  };
  // Traced through fit: "abcdef" at 4 gets limit 3, copies a, b and c, reaches the limit and
  // appends "…"; "日本" at 1 has limit 1, 日 needs two cells, so the cut comes at once and width 1
  // adds no "…", leaving "".
  const Case cases[] = {
      {"abcdef", 4, "abc…"},
      {"abcdef", 1, "a"},
      {"abcdef", 0, ""},
      {"abcdef", -3, ""},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 9, "abcdef"},
      // Colours switched off after the cut stay switched off.
      {"\x1b[31mabcdef\x1b[0m", 4, "\x1b[31mabc…\x1b[0m"},
      {"\x1b[31mab\x1b[0m", 2, "\x1b[31mab\x1b[0m"},
      // Wide characters count two cells and never overflow the width.
      {"日本語", 6, "日本語"},
      {"日本語", 5, "日本…"},
      {"日本語", 4, "日…"},
      {"ab日", 3, "ab…"},
      {"日本", 1, ""},
      {"é", 1, "é"},  // e + combining acute: one cell
  };
  for (const auto& c : cases) {
    std::string got = fit(c.in, c.width);
    EXPECT_EQ(show(got), show(c.want)) << show(c.in) << " to " << c.width;
    // The invariant every case must keep: never wider than the width asked, and zero wide for
    // widths below 1.
    EXPECT_LE(style::StringWidth(got), std::max(c.width, 0));
  }
}

TEST(DisplayTest, Numbers) {
  struct Case {
    double x;
    const char* trim;
    const char* count;
  };
  // 999999.999 is below 1000000, so formatCount takes the K branch and only then does 999.999999
  // round up to 1000; -5000 is below both thresholds, so negatives get no suffix.
  const Case cases[] = {
      {1.5, "1.5", "1.5"},        {2, "2", "2"},
      {10, "10", "10"},           {1234.567, "1234.57", "1.23K"},
      {0.001, "0", "0"},          {-0.001, "-0", "-0"},
      {999, "999", "999"},        {1500, "1500", "1.5K"},
      {2000000, "2000000", "2M"}, {999999.999, "1000000", "1000K"},  // rounds up without moving to M
      {-5000, "-5000", "-5000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimFloat(c.x), c.trim) << c.x;
    EXPECT_EQ(formatCount(c.x), c.count) << c.x;
  }
}

TEST(DisplayTest, TrimFloatDigitsAreThoseOfTheExactValue) {
  // Two decimals are worked out without formatting the double; they must be
  // the ones "%.2f" gives: exact ties to even, carries, tiny and huge values,
  // negative zero.
  std::vector<double> xs{0.0,    -0.0,  0.125,  0.375,   1.005,  2.675,   0.995,   99.995,  1e-300,
                         -1e-30, 5e-3,  -5e-3,  0.015,   1e15,   1e16,    7.2e16,  1e17,    1e300,
                         std::numeric_limits<double>::denorm_min(), 123456789.125, -123456789.135};
  // About 4000 values from -2 to 2 with a small drift, so many fall just beside a hundredth
  // boundary instead of on it.
  for (int i = 0; i < 4000; ++i) xs.push_back((i - 2000) * 0.001 + i * 1e-7);
  // Integers scaled by 2^-40 up to 2^19: exact binary values that exercise both the left shift and
  // the shift with half-to-even rounding in the hundredths computation.
  for (int i = 0; i < 200; ++i) xs.push_back(std::ldexp(static_cast<double>(i * 7919 + 1), i % 60 - 40));
  for (double x : xs) {
    // The expected text is fmt's own "{:.2f}", trimmed of zeros and point the same way trimFloat
    // does.
    std::string want = fmt::format("{:.2f}", x);
    while (want.back() == '0') want.pop_back();
    if (want.back() == '.') want.pop_back();
    EXPECT_EQ(trimFloat(x), want) << fmt::format("{:.17g}", x);
  }
}

TEST(DisplayTest, HumanBytes) {
  struct Case {
    std::int64_t n;
    const char* want;
  };
  // 1280 gives 12800 >> 10 = 12 with rest 512, an exact half on an even tenth, so 1.2; 1792 gives
  // 17 with rest 512 on an odd tenth, so 18 and 1.8; 1048575 has a quotient 1023, stays in KB and
  // its tenths 10239 round up to 10240.
  const Case cases[] = {
      {0, "0"},
      {-5, "0"},
      {1023, "1023B"},
      {1024, "1.0KB"},
      {1536, "1.5KB"},
      {1048576, "1.0MB"},
      {1073741824, "1.0GB"},
      {1LL << 50, "1.0PB"},
      {1LL << 60, "1024.0PB"},  // PB is the largest unit
      {INT64_MAX, "8192.0PB"},
      // Exact halves round to the even tenth; a carry reaches the units.
      {1280, "1.2KB"},
      {1792, "1.8KB"},
      {1048575, "1024.0KB"},
      {(1LL << 53) - 1, "8.0PB"},
      {(1LL << 53) + 1, "8.0PB"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanBytes(c.n), c.want) << c.n;
}

TEST(DisplayTest, HumanBytesDigitsAreThoseOfTheExactQuotient) {
  // Sizes are written without formatting a double; the digits must be the
  // ones "%.1f" gives for n / 1024^k, ties and carries included.
  for (int k = 1; k <= 5; ++k) {
    const std::int64_t unit = std::int64_t{1} << (10 * k);
    for (std::int64_t m : {1, 2, 3, 999, 1023}) {
      for (std::int64_t d = -3; d <= 3; ++d) {
        // Offsets of a quarter and three quarters of a unit are exact ties between two tenths; d
        // moves n up to three bytes to either side of each.
        for (std::int64_t tie : {std::int64_t{0}, unit / 20, unit / 4, 3 * unit / 4, unit / 2}) {
          const std::int64_t n = m * unit + tie + d;
          // Values below one unit would be written in a smaller unit or as bytes and not match
          // this k's suffix.
          if (n < unit) continue;
          const std::string want =
              fmt::format("{:.1f}{}", static_cast<double>(n) / static_cast<double>(unit),
                          std::array{"KB", "MB", "GB", "TB", "PB"}[k - 1]);
          EXPECT_EQ(humanBytes(n), want) << n;
        }
      }
    }
  }
}

TEST(DisplayTest, TruncToInt64IsDefinedEverywhere) {
  EXPECT_EQ(truncToInt64(-2.9), -2);
  EXPECT_EQ(truncToInt64(std::nan("")), 0);
  EXPECT_EQ(truncToInt64(1e300), INT64_MAX);
  EXPECT_EQ(truncToInt64(-1e300), INT64_MIN);
}

TEST(DisplayTest, StatusPill) {
  // "{:<5}" pads the state to five columns; "error" fills them exactly, and the match is
  // case-sensitive, so "Warn" gets the OK style.
  EXPECT_EQ(statusPill("ok"), sheet().ok.Render("● ok   "));
  EXPECT_EQ(statusPill(""), sheet().ok.Render("●      "));
  EXPECT_EQ(statusPill("warn"), sheet().warn.Render("● warn "));
  EXPECT_EQ(statusPill("Warn"), sheet().ok.Render("● Warn "));
  EXPECT_EQ(statusPill("error"), sheet().err.Render("● error"));
}

// The styles follow the terminal's colour profile once the UI learns it,
// and a theme change, as whole values.
TEST(DisplayTest, StylesFollowProfileAndTheme) {
  tui::SetProfile(style::Profile::ANSI);
  auto pill = statusPill("ok");  // qv-dark's OK is palette entry 42
  EXPECT_EQ(viewStyles()->profile, style::Profile::ANSI);
  // Under the ANSI profile the pill carries no 256-colour sequence.
  EXPECT_EQ(pill.find("38;5;"), std::string::npos) << show(pill);
  tui::SetProfile(style::Profile::TrueColor);
  EXPECT_NE(statusPill("ok").find("38;5;42"), std::string::npos);

  // before keeps the styles value read earlier; the theme change must leave it as it was while new
  // readers see different OK styles.
  auto before = viewStyles();
  applyTheme(*tui::ThemeByName("qv-light"));
  EXPECT_NE(viewStyles()->ok, before->ok);
  EXPECT_EQ(before->profile, style::Profile::TrueColor);  // a reader's copy stays whole
  applyTheme(*tui::ThemeByName(""));
}

TEST(DisplayTest, Cards) {
  auto card =
      renderCard("Cluster", {{"Brokers", "3"}, {"", ""}, {"", "lonely"}, {"A very long label here", "12345"}}, 20);
  // Width 20 gives 18 inside and 16 between the outer blanks; "A very long label here" plus a
  // blank and "12345" exceeds 16, so the label is cut to 16 - 5 - 1 = 10 cells.
  EXPECT_EQ(show(style::StripANSI(card)), show("╭──────────────────╮\n"
                                               "│ Cluster          │\n"
                                               "│ Brokers        3 │\n"
                                               "│                  │\n"
                                               "│           lonely │\n"
                                               "│ A very lo… 12345 │\n"
                                               "╰──────────────────╯"));
  // Too narrow: drawn 12 wide.
  EXPECT_EQ(style::Width(renderCard("T", {{"a", "b"}}, 5)), 12);

  // The first card has no items and is shorter, so top alignment leaves blanks below it next to
  // B's last lines.
  auto row = style::StripANSI(cardRow({renderCard("A", {}, 12), renderCard("B", {{"x", "1"}}, 12)}));
  EXPECT_EQ(show(row), show("╭──────────╮ ╭──────────╮\n"
                            "│ A        │ │ B        │\n"
                            "╰──────────╯ │ x      1 │\n"
                            "             ╰──────────╯"));
}

TEST(ChartTest, MetricChart) {
  auto none = metricChart({}, "Write/s", false);
  // An empty series shows "—" for the value and no bounds.
  EXPECT_EQ(none.valueText, "—");
  EXPECT_EQ(none.minText, "");
  EXPECT_EQ(none.maxText, "");
  EXPECT_EQ(none.height, 4);

  auto one = metricChart({1234.5}, "Write/s", false);
  EXPECT_EQ(one.valueText, "1.23K");
  EXPECT_EQ(one.minText, "1234.5");  // bounds carry no suffix
  EXPECT_EQ(one.maxText, "1234.5");

  auto bytes = metricChart({2048.9, 1536, 1023.7}, "Replica disk", true);
  // The last value is the one shown; 1023.7 stays below the 1024 switch to KB.
  EXPECT_EQ(bytes.valueText, "1023B");
  EXPECT_EQ(bytes.minText, "1023B");
  EXPECT_EQ(bytes.maxText, "2.0KB");
}

TEST(ChartTest, PanelIsAsWideAsAsked) {
  auto panel =
      chartPanel("Production", 40, {metricChart({1, 2, 3}, "Write/s", false), metricChart({}, "Replica disk", true)});
  auto plain = style::StripANSI(panel);
  std::size_t start = 0;
  int lines = 0;
  // Every line, the last one without a newline included, must be exactly 40 cells wide.
  while (start <= plain.size()) {
    auto nl = plain.find('\n', start);
    auto line = plain.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    EXPECT_EQ(style::StringWidth(line), 40) << show(line);
    ++lines;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Border, head, blank, chart (6), blank, chart (6), border.
  EXPECT_EQ(lines, 17);
  // The second line, between the first and second newlines, holds the title and the period.
  auto head = plain.substr(plain.find('\n') + 1, plain.find('\n', plain.find('\n') + 1) - plain.find('\n') - 1);
  EXPECT_EQ(head, "│Production                   Last hour│");
}

TEST(ChartTest, PanelsReadTheStoredSeries) {
  live::wsStore s;
  // The last point, 2500, gives the shown value through formatCount.
  s.metricSeries["topic.end.delta.total"] = {{1, 1500}, {2, 2500}};
  s.metricSeries["group.offset.lag.total"] = {{1, 7}};
  EXPECT_EQ(metricChart(s, "topic.end.delta.total", "Write/s", false).valueText, "2.5K");
  EXPECT_EQ(metricChart(s, "nothing", "x", true).valueText, "—");

  // From 81 columns on, two panels of at least 40 side by side.
  auto page = chartPanels(s, 81);
  EXPECT_EQ(style::Width(page), 81);
  auto plain = style::StripANSI(page);
  auto head = plain.substr(plain.find('\n') + 1);
  head = head.substr(0, head.find('\n'));
  EXPECT_EQ(head, "│Production                   Last hour│ │Consumption                  Last hour│");
  EXPECT_NE(plain.find("2.5K"), std::string::npos);
  EXPECT_NE(plain.find("Total lag"), std::string::npos);
}

}  // namespace
}  // namespace views
