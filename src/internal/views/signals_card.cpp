/*
 * Reads the kafka/signals domain of the live store and turns it into the Overview page's Signals
 * card rows and bordered panel. signalsHealth pulls the :health-score map into a summary that both
 * signalsCardRows and signalsPanel start from. The panel then adds a braille trend of the
 * signals.health.score metric series and the top issues from worstSignalIssues. Those issues are
 * ranked by statusRank, named through the static title table and given a measurement tail by
 * appendIssueDetail.
 */
#include "internal/views/signals_card.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "internal/live/metrics.hpp"
#include "internal/tui/chart.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/styles.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::Value;

namespace {

// Maps each known signal kind to its short title. The std::less<> comparator lets find take a
// string_view without building a std::string. The table is built once, on the first call, as a
// function-local static.
const std::map<std::string, std::string, std::less<>>& signalTitles() {
  static const std::map<std::string, std::string, std::less<>> titles = {
      {"broker/leader-skew", "Unbalanced leader partitions"},
      {"broker/replica-skew", "Unbalanced data distribution"},
      {"group/assignment-skew", "Unbalanced member assignments"},
      {"group/idle-members", "Idle consumer members"},
      {"topic/empty-topic-partition", "Empty partitions"},
      {"topic/inactive-topic-partition", "Inactive partitions"},
      {"topic/misconfiguration", "Topic misconfigurations"},
      {"topic/partition-skew", "Partition data skew"},
      {"topic/tiny-topic-partition", "Tiny partitions"},
  };
  return titles;
}


// Same keys as signalTitles, each with a one-line description. A kind found in neither table gets
// its raw text as its title and an empty description.
const std::map<std::string, std::string, std::less<>>& signalDescriptions() {
  static const std::map<std::string, std::string, std::less<>> descriptions = {
      {"broker/leader-skew", "Uneven leader-partition spread across brokers"},
      {"broker/replica-skew", "Uneven replica data spread across brokers"},
      {"group/assignment-skew", "Uneven partition assignments across members"},
      {"group/idle-members", "More members than assigned partitions"},
      {"topic/empty-topic-partition", "Partitions with zero messages"},
      {"topic/inactive-topic-partition", "Partitions with no writes in 7 days"},
      {"topic/misconfiguration", "Topics violating configured rules"},
      {"topic/partition-skew", "Partition sizes deviate from even distribution"},
      {"topic/tiny-topic-partition", "Leader partitions holding under ~1 MB"},
  };
  return descriptions;
}

// Pads with spaces up to display width w, measured by StringWidth rather than by bytes, so a
// multi-byte glyph counts as its columns. A string already at or past w comes back unchanged,
// which is why callers fit it first. For example, "abc" with w=5 gains two spaces.
std::string padTo(std::string s, int w) {
  int have = style::StringWidth(s);
  if (have < w) s.append(static_cast<std::size_t>(w - have), ' ');
  return s;
}

}  // namespace

signalsHealthSummary signalsHealth(live::wsStore& s) {
  Value data = s.domain("kafka/signals");
  const Value& hs = kw(data, "health-score");
  signalsHealthSummary h;
  // Without a :health-score map the summary stays all zero with present false. Callers show "no
  // data" even when the snapshot holds issues.
  if (!hs.IsMap()) return h;
  h.present = true;
  // A float percentage such as 92.7 comes out as 92 through i64, as the card test checks.
  h.percentage = live::i64(kw(hs, "percentage"));
  h.status = live::strOf(kw(hs, "status"));
  const Value& stats = kw(hs, "stats");
  h.errors = live::i64(kw(stats, "n-error"));
  h.warnings = live::i64(kw(stats, "n-warn"));
  h.ok = live::i64(kw(stats, "n-ok"));
  return h;
}

std::string signalTitle(std::string_view kind) {
  auto it = signalTitles().find(kind);
  // An unknown kind is shown as its own text, so new kinds still get a readable title.
  return it == signalTitles().end() ? std::string(kind) : it->second;
}

std::string signalDescription(std::string_view kind) {
  auto it = signalDescriptions().find(kind);
  return it == signalDescriptions().end() ? std::string() : it->second;
}

// A lower rank sorts first: error is 0, warn is 1, and ok, any other word or an empty string is 2.
int statusRank(std::string_view status) { return status == "error" ? 0 : status == "warn" ? 1 : 2; }

std::string signalDot(std::string_view status) {
  auto st = viewStyles();
  // Any status other than warn or error, including an empty one, gets the ok style.
  const auto& dot = status == "warn" ? st->warn : status == "error" ? st->err : st->ok;
  return dot.Render("●");
}

std::string healthSpark(live::wsStore& s) {
  auto values = live::metricSeriesCopy(s, "signals.health.score");
  // A trend needs at least two points. With zero or one the empty string tells the panel to leave
  // the spark out.
  if (values.size() < 2) return "";
  auto spark = tui::NewBrailleSparkline(24, 1, viewStyles()->accentColor);
  spark.SetData(values);
  return spark.View();
}

std::string issueDetail(const Value& issue) {
  if (!issue.IsMap()) return "";
  // Each measurement is looked up once, and only its address is handed to appendIssueDetail. The
  // pointers refer to values reached through issue, which stays alive for this call.
  const issueMeasures m{.messages = &kw(issue, "n-messages"),
                        .bytes = &kw(issue, "bytes"),
                        .maxSkew = &kw(issue, "max-skew"),
                        .parts = &kw(issue, "n-parts"),
                        .total = &kw(issue, "total")};
  std::string out;
  appendIssueDetail(out, m);
  return out;
}

void appendIssueDetail(std::string& out, const issueMeasures& m) {
  // A hot path of the Signals view (thousands of issues): written in place,
  // no list of parts and no join.
  bool first = true;
  // Writes the separator and label only for a non-null, non-nil value and returns whether it did,
  // so the caller appends the value text only then. first suppresses the leading space. For
  // example, bytes 1536 and max-skew 0.5, with the rest absent, give "bytes=1.5KB max-skew=0.5".
  auto part = [&](const Value* v, std::string_view label) {
    if (v == nullptr || v->IsNil()) return false;
    if (!first) out += ' ';
    first = false;
    out += label;
    return true;
  };
  // Parts always come in this fixed order: messages, bytes, max-skew, parts, total.
  if (part(m.messages, "messages=")) out += live::display(*m.messages);
  if (part(m.bytes, "bytes=")) out += humanBytes(live::i64(*m.bytes));
  if (part(m.maxSkew, "max-skew=")) out += trimFloat(f64(*m.maxSkew));
  if (part(m.parts, "parts=")) out += live::display(*m.parts);
  if (part(m.total, "total=")) out += live::display(*m.total);
}

std::vector<cardItem> signalsCardRows(live::wsStore& s) {
  auto h = signalsHealth(s);
  // The dashes keep the card's three rows and labels in place before any snapshot has arrived.
  if (!h.present) return {{"Health", "—"}, {"Status", "—"}, {"Issues", "—"}};
  return {{"Health", fmt::format("{}%", h.percentage)},
          {"Status", h.status},
          {"Issues", fmt::format("{} err / {} warn", h.errors, h.warnings)}};
}

std::vector<std::string> worstSignalIssues(live::wsStore& s, int n, int width) {
  Value data = s.domain("kafka/signals");
  std::vector<Value> issues;
  // Non-map entries in :issues are skipped, so the count n applies only to real issues.
  for (const auto& i : live::asList(kw(data, "issues"))) {
    if (i.IsMap()) issues.push_back(i);
  }
  // stable_sort keeps list order within a rank. For example, ok, warn, error, warn become error,
  // warn, warn, ok, with the two warnings still in their list order.
  std::stable_sort(issues.begin(), issues.end(), [](const Value& a, const Value& b) {
    return statusRank(live::strOf(kw(a, "status"))) < statusRank(live::strOf(kw(b, "status")));
  });
  // The list is cut to n only when it is longer. A negative n clamps to 0 and yields no lines.
  if (static_cast<int>(issues.size()) > n) issues.resize(static_cast<std::size_t>(std::max(n, 0)));
  auto st = viewStyles();
  std::vector<std::string> lines;
  for (const auto& i : issues) {
    std::string place = live::strOf(kw(i, "topic"));
    const std::string partition = live::display(kw(i, "partition"));
    // A partition is shown only after a topic. An issue with a partition but no topic leaves the
    // place empty.
    if (!place.empty() && !partition.empty()) place += " P" + partition;
    // Title and place are each cut and then padded to fixed widths of 30 and 34 columns, so the
    // detail column lines up across rows. The joined line is then cut to width.
    std::string line = signalDot(live::strOf(kw(i, "status"))) + " " +
                       boldStyle().Render(padTo(fit(signalTitle(live::strOf(kw(i, "type"))), 30), 30)) + " " +
                       st->value.Render(padTo(fit(place, 34), 34)) + " " + st->muted.Render(issueDetail(i));
    lines.push_back(fit(line, width));
  }
  return lines;
}

std::string signalsPanel(live::wsStore& s, int width, int signalsView) {
  // The inner width never drops below 20, so a 10-wide page still renders a panel 22 columns wide
  // with its border.
  const int inner = std::max(width - 2, 20);
  auto h = signalsHealth(s);
  auto st = viewStyles();
  std::vector<std::string> lines;
  if (!h.present) {
    lines = {st->key.Render("Signals"), "", st->muted.Render("no kafka/signals data yet")};
  } else {
    // The hint names the digit key that opens the Signals view: its number in
    // the tab strip, as the registry found it in the view list.
    const std::string hint = signalsView > 0 ? fmt::format("{} Signals for the full list", signalsView) : "";
    // The hint is right-placed in inner minus 7 columns, the width of the "Signals" label, so it
    // ends at the inner edge.
    lines.push_back(style::JoinHorizontal(
        style::Position::Top,
        {st->key.Render("Signals"), style::PlaceHorizontal(inner - 7, style::Position::Right, st->muted.Render(hint))}));
    lines.emplace_back("");
    std::string health = fmt::format("{}  {} {}   {}   {}   {}", st->value.Render(fmt::format("health {}%", h.percentage)),
                                     signalDot(h.status), h.status, st->err.Render(fmt::format("{} errors", h.errors)),
                                     st->warn.Render(fmt::format("{} warnings", h.warnings)),
                                     st->ok.Render(fmt::format("{} ok", h.ok)));
    // The spark goes last on the line, so the fit below drops the trend before any count.
    if (auto spark = healthSpark(s); !spark.empty()) health += "   " + spark;
    lines.push_back(fit(health, inner));  // cut, not wrapped: the trend is the first to go
    // At most four issue lines, cut to the inner width. The blank spacer is added only when there
    // is at least one.
    auto worst = worstSignalIssues(s, 4, inner);
    if (!worst.empty()) {
      lines.emplace_back("");
      lines.insert(lines.end(), worst.begin(), worst.end());
    }
  }
  // The panel style is given the inner width. Every line was already fitted to that width, so the
  // border frames them without re-wrapping.
  return st->panel.Width(inner).Render(style::JoinVertical(style::Position::Left, lines));
}

}  // namespace views
