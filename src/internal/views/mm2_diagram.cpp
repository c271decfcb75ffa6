/*
 * Draws one mirrored topic as two framed boxes, the source cluster's and the target cluster's,
 * with a five-line MirrorMaker 2 label between them. mm2TopicDiagram sizes the boxes from the tree
 * width and simulates the target's active and missing partitions from the topic name and the
 * current minute. It builds each box with mm2Box, whose middle content line is a bar from
 * mm2PartitionBar. The boxes and the label are joined row by row, so each box must come out
 * exactly five lines tall.
 */
#include "internal/views/mm2_diagram.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/views/display.hpp"
#include "internal/views/mm2_flows.hpp"
#include "internal/views/styles.hpp"
#include "style/width.hpp"

namespace views {

namespace {

// Below this tree width mm2TopicDiagram returns no rows at all.
constexpr int kMinWidth = 96;
// Cap on a box's width, reached from a tree width of 122 on: (122 − 4 − 26) / 2 = 46.
constexpr int kMaxBox = 46;
constexpr int kRowFrame = 4;  // the tree's "  " or "▌ " before a line, " " and the scrollbar after it

// An n of zero or below gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The line padded with blanks to `w` visible columns; a longer one is kept.
std::string padTo(const std::string& line, int w) {
  const int have = style::StringWidth(line);
  return have >= w ? line : line + std::string(static_cast<std::size_t>(w - have), ' ');
}

}  // namespace

std::string mm2PartitionBar(std::int64_t total, std::int64_t active, std::int64_t missing, std::string_view suffix,
                            int width) {
  // Each cell takes two columns, so n is the cells that fit in the width less the suffix and one
  // column, then held between 1 and total. Example: width 20 with the nine-column suffix " 12
  // parts" gives (20 − 9 − 1) / 2 = 5 cells for 12 partitions.
  std::int64_t n = (width - style::StringWidth(suffix) - 1) / 2;
  n = std::max<std::int64_t>(std::min(n, total), 1);
  std::int64_t e = 0;
  std::int64_t d = 0;
  if (total >= 1) {
    e = active * n / total;
    d = missing * n / total;
    // Integer division can round a small missing count to no cells; one cell is forced so any
    // missing partition stays visible.
    if (missing > 0 && d == 0) d = 1;
  }
  // The forced cell can push the count past n, and then the active cells give way. Example: total
  // 12, n 5, active 6, missing 6 gives e = 2, d = 2, f = 2 and one empty cell.
  const std::int64_t f = d + e > n ? n - d : e;
  const auto st = viewStyles();
  // One styled run per kind of cell. Missing partitions are simulated: a
  // neutral fill, never the error colour.
  std::string out;
  if (f > 0) out += st->ok.Render(repeat("▰▰", static_cast<int>(f)));
  if (d > 0) out += st->value.Render(repeat("▰▰", static_cast<int>(d)));
  if (n - f - d > 0) out += st->muted.Render(repeat("▱▱", static_cast<int>(n - f - d)));
  return out + st->muted.Render(suffix);
}

std::vector<std::string> mm2Box(std::string_view title, const std::vector<std::string>& lines, int width) {
  const auto st = viewStyles();
  // With the title cut to width − 6, the top border ("┌─ ", title, a blank, at least one dash,
  // "┐") adds up to exactly width columns, as do the body lines padded to width − 4 between "│ "
  // and " │". A longer body line is not cut.
  const std::string t = fit(title, width - 6);
  const std::string left = st->accent.Render("│") + " ";
  const std::string right = " " + st->accent.Render("│");
  std::vector<std::string> out;
  out.reserve(lines.size() + 2);
  out.push_back(st->accent.Render("┌─ ") + t +
                st->accent.Render(" " + repeat("─", std::max(0, width - 5 - style::StringWidth(t))) + "┐"));
  for (const auto& l : lines) out.push_back(left + padTo(l, width - 4) + right);
  out.push_back(st->accent.Render("└" + repeat("─", width - 2) + "┘"));
  return out;
}

std::vector<shell::TreeItem> mm2TopicDiagram(const mm2DiagramInput& in, int width,
                                             std::chrono::system_clock::time_point at) {
  if (width < kMinWidth) return {};
  const auto st = viewStyles();
  const std::int64_t p = in.partitions;
  // A tree line has the width less the row's two-column marker and the
  // scrollbar with its blank: two boxes, the blanks and the middle label fit.
  const int b = std::min((width - kRowFrame - 26) / 2, kMaxBox);
  // The phase moves with whole minutes since the epoch, so every redraw within one minute shows
  // the same active count.
  const auto minutes = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count() / 60;
  const double x = std::sin(simSeed(in.topic) + static_cast<double>(minutes) / 9);
  std::int64_t active = 0;
  std::int64_t missing = 0;
  // The third topic of a flow shows all partitions active but half of them, rounded down, missing.
  // Every other topic shows between half and all of its partitions active, from |sin| of the
  // phase.
  if (in.position == 2) {
    active = p;
    missing = p / 2;
  } else {
    active = std::min(static_cast<std::int64_t>(static_cast<double>(p) * (0.5 + std::abs(x) * 0.5)), p);
  }
  const std::string targetText = missing >= 1 ? fmt::format(" {} missing {}", missing, kSimText)
                                              : fmt::format(" {}/{} {}", active, p, kSimText);
  const bool narrow = b < 38;
  const auto source = mm2Box(
      "source: " + style::Sanitize(in.source),
      {"P producers   " + st->ok.Render("● active"), mm2PartitionBar(p, p, 0, fmt::format(" {} parts", p), b - 4),
       fmt::format("C consumers   {} groups", in.groups)},
      b);
  const auto target = mm2Box(
      "target: " + style::Sanitize(in.target),
      {"P producers   " + st->muted.Render(narrow ? "○ idle" : "○ idle (pre-cutover)"),
       mm2PartitionBar(p, active - missing, missing, targetText, b - 4),
       "C consumers   " + st->muted.Render(narrow ? "translated 0" : "translated offsets 0")},
      b);
  // Five entries match the box's top border, three content lines and bottom border. The loop
  // indexes all three arrays up to 5.
  const std::string middle[5] = {std::string(18, ' '), st->key.Render("   MirrorMaker 2  "),
                                 st->muted.Render(" ══ replicates ══▶"), st->muted.Render("  records+offsets "),
                                 st->muted.Render(std::string(18, ' '))};
  std::vector<shell::TreeItem> rows;
  for (int j = 0; j < 5; ++j) {
    rows.push_back({.Line = padTo(source[static_cast<std::size_t>(j)], b) + " " + padTo(middle[j], 24) + " " +
                            target[static_cast<std::size_t>(j)]});
  }
  return rows;
}

}  // namespace views
