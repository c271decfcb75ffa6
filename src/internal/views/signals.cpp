/*
 * Builds the Signals view from the store's kafka/signals snapshot: a status line with the health
 * score and counts, and rows, one per signal kind, under which an expanded kind lists its issues.
 * signalsRows reads every issue once into signalIssue records grouped by kind. It merges those
 * kinds with the kinds named under the health score's agg-metrics, orders them by group then name,
 * and draws each one. Expanded kinds get their issue rows from appendSignalIssueRows, which also
 * files each issue's map in a row index. The expanded flags live in the store under its mutex and
 * are copied at the start of a build. The index is published to the store's signalIssues, where
 * signalIssueDetail looks rows up.
 */
#include "internal/views/signals.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "internal/live/metrics.hpp"
#include "internal/live/values.hpp"
#include "internal/tui/chart.hpp"
#include "internal/views/display.hpp"
#include "internal/views/record_items.hpp"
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

// Text up to the first '/'. A kind without '/' is its own group, because substr with npos keeps
// the whole string.
std::string_view signalGroupOf(std::string_view kind) { return kind.substr(0, kind.find('/')); }

// Groups rank as broker, topic, group, then every other group last; the caller breaks ties by
// name.
int signalGroupRank(std::string_view kind) {
  const std::string_view group = signalGroupOf(kind);
  if (group == "broker") return 0;
  if (group == "topic") return 1;
  if (group == "group") return 2;
  return 3;
}

// "signals.topic.empty-topic-partition.total": a kind's issue total over time.
std::string signalKindSeries(std::string_view kind) {
  // Each '/' in the kind becomes '.'; the kind row reads the series of this name for its
  // sparkline.
  std::string name = "signals.";
  for (char c : kind) name += c == '/' ? '.' : c;
  return name + ".total";
}

bool signalPlainASCII(std::string_view s) {
  // Only bytes 0x20–0x7e pass, whatever the signedness of char, so control bytes, DEL and every
  // UTF-8 byte fail. An empty string passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// Deployment text made safe to draw: printable ASCII (nearly every issue
// field) as it stands, without a copy; anything else sanitised into `spill`.
// `ascii` tells which (a cell of it is then one byte).
std::string_view signalSafe(std::string_view s, std::string& spill, bool& ascii) {
  ascii = signalPlainASCII(s);
  if (ascii) return s;
  // The returned view points into spill, so it is valid only until spill is next written; callers
  // keep a separate spill per field.
  spill = style::Sanitize(s);
  return spill;
}

// Strips spaces only, not tabs, from both ends; an empty or all-space string gives an empty view.
std::string_view signalTrim(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A keyword's or string's text (as strOf), without a copy.
std::string_view signalText(const Value& v) { return v.IsString() || v.IsKeyword() ? v.Text() : std::string_view(); }

// `text` cut and padded to `width` cells (padCell) at the end of `out`.
void signalAppendPadded(std::string& out, std::string_view text, bool ascii, int width) {
  // Fast path: ASCII is one byte per cell, so text that fits needs width minus size spaces. Wide
  // or over-long text goes to padCell to measure cells.
  if (ascii && text.size() <= static_cast<std::size_t>(width)) {
    out += text;
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    return;
  }
  out += padCell(text, width);
}

// `text` cut to `width` cells (fit) at the end of `out`.
void signalAppendFit(std::string& out, std::string_view text, bool ascii, int width) {
  // The same fast path as signalAppendPadded, without padding; anything else goes through fit,
  // which measures and cuts.
  if (ascii && text.size() <= static_cast<std::size_t>(width)) {
    out += text;
    return;
  }
  out += fit(text, width);
}

// One issue with the fields the view reads, taken in one walk over its keys.
// The texts point into the snapshot, which outlives the build.
struct signalIssue {
  const Value* issue = nullptr;
  std::string_view status;
  std::string_view topic;
  const Value* partition = nullptr;
  issueMeasures measures;
  std::int64_t partitionNum = 0;  // the sort key: an integer, a float truncated, else 0
  // Set from statusRank by readSignalIssue for every issue it reads, so the default 2 is always
  // overwritten.
  int rank = 2;
};

// Walks the map once, switching on key length before comparing, and keeps each field as a view or
// a pointer into i. :type goes out through `type` because it chooses the issue's group rather than
// a field. Non-keyword keys and unknown keywords are ignored, and a text field holding another
// kind of value reads as empty.
signalIssue readSignalIssue(const Value& i, std::string_view& type) {
  signalIssue out{.issue = &i};
  for (const auto& e : i.Entries()) {  // a map's keys are unique
    if (!e.key.IsKeyword()) continue;
    const std::string_view k = e.key.Text();
    const Value* v = &e.value;
    switch (k.size()) {
      case 4:
        if (k == "type") type = signalText(*v);
        break;
      case 5:
        if (k == "topic") out.topic = signalText(*v);
        else if (k == "bytes") out.measures.bytes = v;
        else if (k == "total") out.measures.total = v;
        break;
      case 6:
        if (k == "status") out.status = signalText(*v);
        break;
      case 7:
        if (k == "n-parts") out.measures.parts = v;
        break;
      case 8:
        if (k == "max-skew") out.measures.maxSkew = v;
        break;
      case 9:
        if (k == "partition") out.partition = v;
        break;
      case 10:
        if (k == "n-messages") out.measures.messages = v;
        break;
      default:
        break;
    }
  }
  out.rank = statusRank(out.status);
  // An issue without :partition keeps 0 and so sorts with partition 0.
  if (out.partition != nullptr) out.partitionNum = live::i64(*out.partition);
  return out;
}

// The issues of one kind, in list order.
struct signalKindIssues {
  std::string_view kind;
  std::vector<signalIssue> issues;
};

// The rows of one expanded kind's issues, sorted, each filed in `index`.
void appendSignalIssueRows(std::vector<shell::TreeItem>& rows, live::rowIndex& index, std::string_view kind,
                           std::string_view safeKind, const std::vector<signalIssue>& list, int descWidth,
                           const styleWrap& muted, std::map<std::string, std::string, std::less<>>& pills) {
  // Sorted through small keys, not the issues themselves.
  struct sortKey {
    std::string_view topic;
    std::int64_t partition;
    std::uint32_t at;
    int rank;
  };
  // `at` keeps each issue's index in list, so the row is drawn from the original after sorting.
  std::vector<sortKey> order;
  order.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    order.push_back({list[i].topic, list[i].partitionNum, static_cast<std::uint32_t>(i), list[i].rank});
  }
  // Order: status rank, then topic, then partition number. stable_sort keeps list order among
  // equal keys.
  std::stable_sort(order.begin(), order.end(), [](const sortKey& a, const sortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.topic != b.topic) return a.topic < b.topic;
    return a.partition < b.partition;
  });
  // Buffers reused from issue to issue.
  std::string statusSpill, topicSpill, partitionText, partitionSpill, detailText, detailSpill, where;
  // n is the position in sorted order and becomes the last part of the row key, so a key names the
  // same issue only while both the snapshot and the sort are unchanged.
  for (std::size_t n = 0; n < order.size(); ++n) {
    const signalIssue& is = list[order[n].at];
    bool statusASCII = true, topicASCII = true, partitionASCII = true, detailASCII = true;
    const std::string_view status = signalSafe(is.status, statusSpill, statusASCII);
    const std::string_view topic = signalSafe(is.topic, topicSpill, topicASCII);
    std::string_view partition;
    // Integer partitions skip display and sanitising: digits and '-' are plain ASCII, so
    // partitionASCII stays true.
    if (is.partition != nullptr && is.partition->IsInt()) {
      char buf[24];
      partitionText.assign(buf, std::to_chars(buf, buf + sizeof buf, is.partition->AsInt()).ptr);
      partition = partitionText;
    } else if (is.partition != nullptr) {
      partitionText = live::display(*is.partition);
      partition = signalSafe(partitionText, partitionSpill, partitionASCII);
    }
    detailText.clear();
    appendIssueDetail(detailText, is.measures);
    const std::string_view detail = signalSafe(detailText, detailSpill, detailASCII);

    where.clear();
    // where is "P<partition>  <detail>", then trimmed, so a missing partition or detail leaves no
    // leading or trailing gap. Partition 3 with an empty detail gives "P3".
    if (!partition.empty()) {
      where += 'P';
      where += partition;
    }
    where += "  ";
    where += detail;
    const std::string_view place = signalTrim(where);

    // Each distinct status word gets its pill drawn once. The caller passes the same map for every
    // kind, and std::less<> allows lookup by the view.
    auto pill = pills.find(status);
    if (pill == pills.end()) pill = pills.emplace(std::string(status), statusPill(status)).first;

    // At width 100, descWidth is 28, so the place column is 42 cells.
    const int placeWidth = descWidth + 14;
    std::string line;
    line.reserve(64 + pill->second.size() + muted.pre.size() + muted.post.size() + place.size());
    line += "   └ ";
    line += pill->second;
    line += "  ";
    signalAppendPadded(line, topic, topicASCII, 38);
    line += ' ';
    line += muted.pre;
    // The place counts as ASCII only when both its partition and detail parts were plain; trimming
    // removed only spaces, so that still holds.
    signalAppendFit(line, place, partitionASCII && detailASCII, placeWidth);
    line += muted.post;

    // Plain text: topic, status, sanitised kind and detail, separated by spaces.
    std::string plain;
    plain.reserve(topic.size() + status.size() + safeKind.size() + detail.size() + 3);
    plain += topic;
    plain += ' ';
    plain += status;
    plain += ' ';
    plain += safeKind;
    plain += ' ';
    plain += detail;

    char num[24];
    // nth views only the digits to_chars wrote into num.
    const std::string_view nth(num, static_cast<std::size_t>(std::to_chars(num, num + sizeof num, n).ptr - num));
    std::string key;
    key.reserve(3 + kind.size() + nth.size());
    key += "i|";
    key += kind;
    key += '|';
    key += nth;

    // Files the issue's map under the row key for signalIssueDetail. Keys are unique: the caller
    // deduplicates kinds, and n differs for each issue.
    index.emplace(key, *is.issue);
    rows.push_back(shell::TreeItem{.Line = std::move(line), .Plain = std::move(plain), .Key = std::move(key),
                                   .Selectable = true});
  }
}

}  // namespace

// Without a health summary the result is a fixed notice. Otherwise it shows the score, the
// sparkline when there is one, the status dot and sanitised word, the error, warning and ok counts
// in their styles, and a muted hint.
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
  // aggMap is null when agg-metrics is absent or not a map; then the kinds come only from the
  // issues, and no aggregated status is read.
  const Value* aggMap = live::asMap(agg);

  // Every issue read once, grouped by kind in list order.
  std::vector<signalKindIssues> issues;
  std::unordered_map<std::string_view, std::size_t> issueKind;  // kind → its place in `issues`
  std::size_t last = 0;
  for (const auto& i : live::asList(kw(data, "issues"))) {
    if (!i.IsMap()) continue;
    std::string_view type;
    signalIssue is = readSignalIssue(i, type);
    // The hash map is consulted only when the kind differs from the previous issue's, which
    // includes the first issue, since `issues` starts empty. try_emplace appends a new group, or
    // finds the earlier one when a kind reappears. An issue without a text :type is grouped under
    // the empty kind.
    if (last >= issues.size() || issues[last].kind != type) {  // issues of one kind often come in runs
      auto [it, added] = issueKind.try_emplace(type, issues.size());
      if (added) issues.push_back({.kind = type, .issues = {}});
      last = it->second;
    }
    issues[last].issues.push_back(is);
  }

  // kinds holds views into aggKinds and into the issues' texts, so aggKinds must outlive kinds.
  const std::vector<std::string> aggKinds = aggMap != nullptr ? live::sortedKeyNames(*aggMap) : std::vector<std::string>{};
  std::vector<std::string_view> kinds(aggKinds.begin(), aggKinds.end());
  for (const auto& k : issues) kinds.push_back(k.kind);
  // Sorting by group rank then name puts a kind named by both sources next to itself, so unique
  // removes the duplicate.
  std::sort(kinds.begin(), kinds.end(), [](std::string_view a, std::string_view b) {
    const int ra = signalGroupRank(a), rb = signalGroupRank(b);
    return ra != rb ? ra < rb : a < b;
  });
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());

  std::map<std::string, bool, std::less<>> expanded;
  {
    // The flags are copied under the lock so the rest of the build runs without holding s.mu.
    std::lock_guard lk(s.mu);
    expanded.insert(s.expandedSignals.begin(), s.expandedSignals.end());
  }
  auto isOpen = [&expanded](std::string_view kind) {
    auto it = expanded.find(kind);
    return it != expanded.end() && it->second;
  };

  const auto st = viewStyles();
  // What remains after the fixed columns, but at least 12: width 120 gives 48, and width 60 gives
  // 12.
  const int descWidth = std::max(width - kKindFixed, 12);
  std::vector<shell::TreeItem> rows;
  std::size_t shown = 0;  // issue rows, for one allocation of rows and index
  for (const auto& k : issues) {
    if (isOpen(k.kind)) shown += k.issues.size();
  }
  // At most two rows per kind (a blank separator and the kind row), plus the issue rows.
  rows.reserve(kinds.size() * 2 + shown);
  index.reserve(shown);
  const styleWrap muted(st->muted);
  std::map<std::string, std::string, std::less<>> pills;  // status word → its pill, drawn once
  std::string_view lastGroup;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const std::string_view kind = kinds[k];
    // A blank row separates groups and never comes before the first kind.
    if (k > 0 && signalGroupOf(kind) != lastGroup) rows.push_back({});
    lastGroup = signalGroupOf(kind);

    auto it = issueKind.find(kind);
    std::vector<signalIssue>* list = it == issueKind.end() ? nullptr : &issues[it->second].issues;
    // Status word: the kind's :status under agg-metrics. If that is empty and the kind has issues,
    // the word is "error" when any issue says "error", else "warn". With neither, it is "ok".
    std::string word = aggMap != nullptr ? strOf(kw(live::valueByName(*aggMap, kind), "status")) : "";
    if (word.empty() && list != nullptr) {
      const bool anyError =
          std::any_of(list->begin(), list->end(), [](const signalIssue& i) { return i.status == "error"; });
      word = anyError ? "error" : "warn";
    }
    if (word.empty()) word = "ok";
    word = style::Sanitize(word);
    // Only kinds with issues can be open; a flag left over for a kind that now has none is
    // ignored.
    const bool open = list != nullptr && isOpen(kind);
    const std::string safeKind = style::Sanitize(kind);
    const std::string title = style::Sanitize(signalTitle(kind));
    const std::string desc = signalDescription(kind);

    // The marker is blank for kinds without issues, ▾ for an open kind and ▸ for a closed one.
    std::string line = boldStyle().Render((list == nullptr ? "  " : open ? "▾ " : "▸ ") + padCell(title, 34));
    line += "  " + statusPill(word) + "  ";
    // The count is right-aligned in 9 cells ("3 issues" gets one leading space); a kind without
    // issues shows a dash in the same width.
    line += list == nullptr ? std::string("        -") : fmt::format("{:>9}", fmt::format("{} issues", list->size()));
    line += "  ";
    // A sparkline needs at least two points of the kind's total series; otherwise 13 blanks (12
    // cells plus the space) keep the column's width.
    if (auto values = live::metricSeriesCopy(s, signalKindSeries(kind)); values.size() >= 2) {
      auto spark = tui::NewBrailleSparkline(12, 1, st->accentColor);
      spark.SetData(values);
      line += spark.View() + " ";
    } else {
      line += std::string(13, ' ');
    }
    line += " " + st->muted.Render(fit(desc, descWidth));
    rows.push_back(shell::TreeItem{.Line = std::move(line),
                                   .Plain = fmt::format("{} {} {} {}", title, safeKind, word, desc),
                                   .Key = std::string(list == nullptr ? "x|" : "t|").append(kind),
                                   .Selectable = true});
    // Issue rows follow directly under their kind row.
    if (open) appendSignalIssueRows(rows, index, kind, safeKind, *list, descWidth, muted, pills);
  }
  return rows;
}

// Builds into a fresh index and swaps it in under the lock, so readers see either the old index or
// the complete new one.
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
  // An empty row is not handled and names no kind.
  if (row.empty()) return std::nullopt;
  const std::string& key = row[0];
  // Both kind prefixes are handled, but only "t|" yields a kind. Enter on an "x|" row is consumed
  // with no change; on any other row it is declined.
  handled = key.starts_with("x|") || key.starts_with("t|");
  if (!key.starts_with("t|")) return std::nullopt;
  return key.substr(2);
}

// operator[] creates a missing entry as false, so the first flip opens the kind.
void flipSignalKind(live::wsStore& s, const std::string& kind) { s.expandedSignals[kind] = !s.expandedSignals[kind]; }

bool toggleSignalRow(live::wsStore& s, const shell::Row& row) {
  bool handled = false;
  if (auto kind = signalToggleKind(row, handled)) {
    std::lock_guard lk(s.mu);
    flipSignalKind(s, *kind);
  }
  return handled;
}

// The issue is copied out under the lock, and its items are built after the lock is released.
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
  return recordItems(issue);
}

const tabbedDef& signalsDef() {
  // A function-local static: built on the first call and shared by every Signals view.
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
  // The lambda holds its own shared_ptr, so the store lives as long as this callback.
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return signalIssueDetail(*s, row);
  };
  // Captures the view by value; the flip runs through the view's edit, with the kind captured as
  // its own string.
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
