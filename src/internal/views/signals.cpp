#include "internal/views/signals.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "internal/live/metrics.hpp"
#include "internal/live/values.hpp"
#include "internal/tui/chart.hpp"
#include "internal/views/display.hpp"
#include "internal/views/signals_card.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using live::Value;

namespace {

// The pieces of a kind row before its description take this many columns.
constexpr int kKindFixed = 72;

int groupRank(std::string_view kind) {
  const std::string_view group = kind.substr(0, kind.find('/'));
  if (group == "broker") return 0;
  if (group == "topic") return 1;
  if (group == "group") return 2;
  return 3;
}

// Deployment text made safe to draw; printable ASCII (nearly every issue
// field) is kept as it is, without a copy.
std::string safe(std::string s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  return plain ? s : style::Sanitize(s);
}

std::string_view groupOf(std::string_view kind) { return kind.substr(0, kind.find('/')); }

// "signals.topic.empty-topic-partition.total": a kind's issue total over time.
std::string kindSeries(std::string_view kind) {
  std::string name = "signals.";
  for (char c : kind) name += c == '/' ? '.' : c;
  return name + ".total";
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}


}  // namespace

std::string signalsStatus(live::wsStore& s) {
  const auto h = signalsHealth(s);
  if (!h.present) return "health: — (no kafka/signals data yet)";
  const auto st = viewStyles();
  std::string line = fmt::format("health {}%", h.percentage);
  if (auto spark = healthSpark(s); !spark.empty()) line += "  " + spark;
  const std::string word = style::Sanitize(h.status);
  line += fmt::format("   {} {}   {}   {}   {}", signalDot(h.status), word,
                      st->err.Render(fmt::format("{} errors", h.errors)),
                      st->warn.Render(fmt::format("{} warnings", h.warnings)),
                      st->ok.Render(fmt::format("{} ok", h.ok)));
  return line + "   " + st->muted.Render("enter expand/collapse · enter on an issue = record");
}

std::vector<shell::TreeItem> signalsRows(live::wsStore& s, int width, live::rowIndex& index) {
  const Value data = s.domain("kafka/signals");
  const Value& agg = kw(kw(data, "health-score"), "agg-metrics");
  const Value* aggMap = live::asMap(agg);

  std::map<std::string, std::vector<Value>> issues;
  for (const auto& i : live::asList(kw(data, "issues"))) {
    if (i.IsMap()) issues[strOf(kw(i, "type"))].push_back(i);
  }
  std::vector<std::string> kinds = aggMap != nullptr ? live::sortedKeyNames(*aggMap) : std::vector<std::string>{};
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  for (const auto& [kind, list] : issues) {
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::stable_sort(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
    const int ra = groupRank(a), rb = groupRank(b);
    return ra != rb ? ra < rb : a < b;
  });

  std::map<std::string, bool> expanded;
  {
    std::lock_guard lk(s.mu);
    expanded = s.expandedSignals;
  }

  const auto st = viewStyles();
  const int descWidth = std::max(width - kKindFixed, 12);
  std::vector<shell::TreeItem> rows;
  std::size_t shown = 0;  // issue rows, for one allocation of rows and index
  for (const auto& [kind, list] : issues) {
    if (expanded.contains(kind) && expanded.at(kind)) shown += list.size();
  }
  rows.reserve(kinds.size() * 2 + shown);
  index.reserve(shown);
  const styleWrap muted(st->muted);
  std::map<std::string, std::string> pills;  // status word → its pill, drawn once
  std::string lastGroup;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const std::string& kind = kinds[k];
    if (k > 0 && groupOf(kind) != lastGroup) rows.push_back({});
    lastGroup = std::string(groupOf(kind));

    auto it = issues.find(kind);
    const std::vector<Value>* list = it == issues.end() ? nullptr : &it->second;
    std::string word = aggMap != nullptr ? strOf(kw(live::valueByName(*aggMap, kind), "status")) : "";
    if (word.empty() && list != nullptr) {
      const bool anyError = std::any_of(list->begin(), list->end(),
                                        [](const Value& i) { return strOf(kw(i, "status")) == "error"; });
      word = anyError ? "error" : "warn";
    }
    if (word.empty()) word = "ok";
    word = style::Sanitize(word);
    const bool open = list != nullptr && expanded.contains(kind) && expanded.at(kind);
    const std::string safeKind = style::Sanitize(kind);
    const std::string title = style::Sanitize(signalTitle(kind));
    const std::string desc = signalDescription(kind);

    std::string line = boldStyle().Render((list == nullptr ? "  " : open ? "▾ " : "▸ ") + padCell(title, 34));
    line += "  " + statusPill(word) + "  ";
    line += list == nullptr ? std::string("        -") : fmt::format("{:>9}", fmt::format("{} issues", list->size()));
    line += "  ";
    if (auto values = live::metricSeriesCopy(s, kindSeries(kind)); values.size() >= 2) {
      auto spark = tui::NewBrailleSparkline(12, 1, st->accentColor);
      spark.SetData(values);
      line += spark.View() + " ";
    } else {
      line += std::string(13, ' ');
    }
    line += " " + st->muted.Render(fit(desc, descWidth));
    rows.push_back(shell::TreeItem{.Line = std::move(line),
                                   .Plain = fmt::format("{} {} {} {}", title, safeKind, word, desc),
                                   .Key = (list == nullptr ? "x|" : "t|") + kind,
                                   .Selectable = true});
    if (!open) continue;

    // Sort keys read once per issue, not once per comparison.
    struct sortable {
      int rank;
      std::string status;
      std::string topic;
      std::int64_t partition;
      const Value* issue;
    };
    std::vector<sortable> sorted;
    sorted.reserve(list->size());
    for (const auto& i : *list) {
      std::string status = strOf(kw(i, "status"));
      const int rank = statusRank(status);
      sorted.push_back({rank, std::move(status), strOf(kw(i, "topic")), live::i64(kw(i, "partition")), &i});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const sortable& a, const sortable& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.topic != b.topic) return a.topic < b.topic;
      return a.partition < b.partition;
    });
    for (std::size_t n = 0; n < sorted.size(); ++n) {
      const Value& issue = *sorted[n].issue;
      std::string key = "i|" + kind + "|" + std::to_string(n);
      const std::string status = safe(std::move(sorted[n].status));
      const std::string topic = safe(std::move(sorted[n].topic));
      const std::string partition = safe(live::display(kw(issue, "partition")));
      const std::string detail = safe(issueDetail(issue));
      const std::string where = trim((partition.empty() ? "" : "P" + partition) + "  " + detail);
      auto pill = pills.find(status);
      if (pill == pills.end()) pill = pills.emplace(status, statusPill(status)).first;
      std::string issueLine = "   └ ";
      issueLine += pill->second;
      issueLine += "  ";
      issueLine += padCell(topic, 38);
      issueLine += ' ';
      issueLine += muted(fit(where, descWidth + 14));
      rows.push_back(shell::TreeItem{.Line = std::move(issueLine),
                                     .Plain = fmt::format("{} {} {} {}", topic, status, safeKind, detail),
                                     .Key = key,
                                     .Selectable = true});
      index.emplace(std::move(key), issue);
    }
  }
  return rows;
}

std::vector<shell::TreeItem> signalsTree(live::wsStore& s, int width) {
  live::rowIndex index;
  auto rows = signalsRows(s, width, index);
  {
    std::lock_guard lk(s.mu);
    s.signalIssues.swap(index);
  }
  return rows;  // the old index is freed here, outside the lock
}

std::optional<std::string> signalToggleKind(const shell::Row& row, bool& handled) {
  handled = false;
  if (row.empty()) return std::nullopt;
  const std::string& key = row[0];
  handled = key.starts_with("x|") || key.starts_with("t|");
  if (!key.starts_with("t|")) return std::nullopt;
  return key.substr(2);
}

void flipSignalKind(live::wsStore& s, const std::string& kind) { s.expandedSignals[kind] = !s.expandedSignals[kind]; }

bool toggleSignalRow(live::wsStore& s, const shell::Row& row) {
  bool handled = false;
  if (auto kind = signalToggleKind(row, handled)) {
    std::lock_guard lk(s.mu);
    flipSignalKind(s, *kind);
  }
  return handled;
}

std::vector<shell::SummaryItem> signalIssueDetail(live::wsStore& s, const shell::Row& row) {
  Value issue;
  bool found = false;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    if (auto it = s.signalIssues.find(row[0]); it != s.signalIssues.end()) {
      issue = it->second;
      found = true;
    }
  }
  if (!found) return {{"issue", "(not found)"}};
  std::vector<shell::SummaryItem> out;
  for (const auto& name : live::sortedKeyNames(issue)) {
    out.push_back({style::Sanitize(name), style::Sanitize(live::display(live::valueByName(issue, name)))});
  }
  return out;
}

const tabbedDef& signalsDef() {
  static const tabbedDef def{
      .sortName = "signals",
      .tabs = {{.title = "Signals",
                .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes&) {
                  return signalsRows(s, at.width, index);
                }}},
      .fields = {.index = &live::wsStore::signalIssues},
      // The status line reads the snapshot and the series: built with the
      // load, drawn from the frame.
      .notes = [](live::wsStore& s, const tabLoad&, loadNotes& n) { n.text["status"] = signalsStatus(s); },
      .status = [](const tabFrame& f) { return f.notes->textOf("status"); },
  };
  return def;
}

shell::Resource signalsResource(const std::shared_ptr<live::wsStore>& s) {
  tabbedView v(s, signalsDef());
  shell::Resource r = v.resource();
  r.Name = "Signals";
  r.Key = "signals";
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return signalIssueDetail(*s, row);
  };
  r.OnToggleRow = [v](const shell::Row& row) {
    bool handled = false;
    if (auto kind = signalToggleKind(row, handled)) {
      v.edit([kind = *kind](live::wsStore& st) { flipSignalKind(st, kind); });
    }
    return handled;
  };
  return r;
}

}  // namespace views
