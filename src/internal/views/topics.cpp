/*
 * Builds the Topics page as a tabbed view: an Overview list of topics, the topic settings, active
 * partition reassignments, and topic ACLs. Each tab turns store domains into tree rows and files
 * their records in a row index under the row keys. A pinned topic and a pinned group narrow every
 * tab. The Overview list is built for many thousands of rows: `readTopic` finds a record's fields
 * in one pass, with a memo of key positions; `appendCell` pads plain text in place; `fileRow`
 * reuses entries from a spare index. The notes hook fills the charts and roll-up that `statusOf`
 * lays out, and `topicResource` wires in the row detail, lineage graph, ACL toggle and pin.
 */
#include "internal/views/topics.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/acl_table.hpp"
#include "internal/views/charts.hpp"
#include "internal/views/config_table.hpp"
#include "internal/views/display.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/record_items.hpp"
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/topic_actions.hpp"
#include "internal/views/text.hpp"
#include "internal/views/topic_lineage.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

// The order matches kOverview through kACLs, which index both this list and the tabs of topicsDef.
const std::vector<std::string> topicTabs = {"Overview", "Config", "Reassign", "ACLs"};

namespace {

// These must follow the order of topicTabs and of the tabs in topicsDef.
constexpr int kOverview = 0, kConfig = 1, kReassign = 2, kACLs = 3;
constexpr int kConfigFirst = 32;  // the wanted width of the Config tab's Topic column

// The name column gets whatever the fixed columns leave, but never less than 16 cells: a width of
// 100 gives 26, and any width up to 90 gives 16.
int nameWidth(int width) { return std::max(width - 74, 16); }

// Rendering through the style for each of ten thousand rows costs more than
// the rest of the row together: its escape sequences are taken once.
using wrapper = styleWrap;

// Printable ASCII only: such a text is one cell per byte and safe to draw.
bool plainASCII(std::string_view t) {
  // Control bytes and every byte of a multi-byte UTF-8 character fail this test, so such text goes
  // through padCell instead.
  for (unsigned char c : t) {
    if (c < 0x20 || c >= 0x7f) return false;
  }
  return true;
}

// Appends the cell padCell gives, without the temporaries of the general
// case when the text is plain and fits.
void appendCell(std::string& out, std::string_view text, int width) {
  // Here the byte count equals the cell count, so padding with spaces up to the width is exact.
  // Longer or non-ASCII text falls back to padCell.
  if (plainASCII(text) && static_cast<int>(text.size()) <= width) {
    out += text;
    out.append(width - text.size(), ' ');
  } else {
    out += padCell(text, width);
  }
}

// The fields of a topic record a row shows, found in one pass over its
// entries (a lookup per field walks the entries once per field).
struct topicFields {
  // These point into the record's own entries and are null for absent keys; they are valid only
  // while the record is alive.
  const Value* topic = nullptr;
  const Value* partitions = nullptr;
  const Value* rf = nullptr;
  const Value* bytes = nullptr;
  const Value* messages = nullptr;
  const Value* endDelta = nullptr;
  const Value* lastWrite = nullptr;
  const Value* inSync = nullptr;
  const Value* nURP = nullptr;
};

// Which field a key names, by its text: the first letter picks the only
// name it can be, so one comparison per entry.
enum class topicField : std::uint8_t { none, topic, partitions, rf, bytes, messages, endDelta, lastWrite, inSync, nURP };

// Non-keyword keys never match. For example, a key starting with 'p' is compared once, against
// "partitions" only.
topicField fieldOf(const Value& key) {
  if (!key.IsKeyword()) return topicField::none;
  const std::string_view k = key.Text();
  // Empty text maps to '\0', which falls to the default case.
  switch (k.empty() ? '\0' : k[0]) {
    case 't': return k == "topic" ? topicField::topic : topicField::none;
    case 'p': return k == "partitions" ? topicField::partitions : topicField::none;
    case 'r': return k == "replication-factor" ? topicField::rf : topicField::none;
    case 'b': return k == "bytes" ? topicField::bytes : topicField::none;
    case 'm': return k == "messages" ? topicField::messages : topicField::none;
    case 'e': return k == "end-delta" ? topicField::endDelta : topicField::none;
    case 'l': return k == "last-write" ? topicField::lastWrite : topicField::none;
    case 'i': return k == "in-sync?" ? topicField::inSync : topicField::none;
    case 'n': return k == "n-urp" ? topicField::nURP : topicField::none;
    default: return topicField::none;
  }
}

// The records of one list share their key values (a decoded frame sends a
// repeated key once, then its cache code) and mostly their key order: the
// field of the key at each position is remembered by the key's storage, so
// the next record's keys are recognised without reading their text.
struct keyMemo {
  // Only the first 16 positions are remembered; a key beyond that is classified by its text each
  // time.
  static constexpr std::size_t kSlots = 16;
  std::array<const void*, kSlots> id{};
  std::array<topicField, kSlots> field{};
};

topicFields readTopic(const Value& r, keyMemo& memo) {
  topicFields f;
  if (!r.IsMap()) return f;
  const auto entries = r.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const transit::Entry& e = entries[i];
    topicField which;
    const void* id = e.key.StorageId();
    // On a hit, the key has the same storage at this position as in an earlier record, so the
    // earlier classification is reused. A key without a storage id never hits. A miss overwrites
    // the slot, so a record with another key order just reads the text.
    if (i < keyMemo::kSlots && id != nullptr && memo.id[i] == id) {
      which = memo.field[i];
    } else {
      which = fieldOf(e.key);
      if (i < keyMemo::kSlots) {
        memo.id[i] = id;
        memo.field[i] = which;
      }
    }
    const Value** slot = nullptr;
    switch (which) {
      case topicField::topic: slot = &f.topic; break;
      case topicField::partitions: slot = &f.partitions; break;
      case topicField::rf: slot = &f.rf; break;
      case topicField::bytes: slot = &f.bytes; break;
      case topicField::messages: slot = &f.messages; break;
      case topicField::endDelta: slot = &f.endDelta; break;
      case topicField::lastWrite: slot = &f.lastWrite; break;
      case topicField::inSync: slot = &f.inSync; break;
      case topicField::nURP: slot = &f.nURP; break;
      case topicField::none: break;
    }
    // The first entry of a name wins, as with a lookup.
    if (slot != nullptr && *slot == nullptr) *slot = &e.value;
  }
  return f;
}

const Value& orNil(const Value* v) {
  // A single static nil stands in for every absent field, so the readers below always get a Value.
  static const Value nil;
  return v != nullptr ? *v : nil;
}

// strOf of a field, without a copy: the text lives as long as the record.
std::string_view textIn(const Value* v) {
  // Returns an empty view for a missing or non-text value; the view points into the record.
  return v != nullptr && (v->IsString() || v->IsKeyword()) ? v->Text() : std::string_view();
}

// A width of 0 means the width is not yet known, and 100 is used instead.
int paneWidth(const tabFrame& f) { return f.width == 0 ? 100 : f.width; }

// Charts appear only on Overview, and only when the height is unknown (0) or at least 30 rows.
bool chartsShown(int tab, int height) { return tab == kOverview && (height == 0 || height >= 30); }

// The status block: the tab strip with the pins; on Overview the charts and
// roll-up of the last load and the column header; on the other tabs the pin
// notes and the tab's header.
std::string statusOf(const tabFrame& f) {
  const auto st = viewStyles();
  // Index 0 is the topic pin and index 1 the group pin, in the order of fields.focus in topicsDef.
  const std::string& topic = f.focus[0];
  const std::string& group = f.focus[1];
  std::string tabLine = subTabStrip(f.tabs, f.tab);
  if (!topic.empty()) tabLine += "  " + boldStyle().Render("▸ " + style::Sanitize(topic));
  if (!group.empty()) tabLine += "  " + st->muted.Render("▸ group " + style::Sanitize(group));
  std::vector<std::string> lines{tabLine};
  const std::string groupNote =
      group.empty() ? std::string()
                    : st->muted.Render("narrowed to the topics " + style::Sanitize(group) +
                                       " consumes · unpin it on the Groups page");
  if (f.tab == kOverview) {
    // The notes hook decides chartsShown with the same tab and height, so "charts" is filled
    // whenever this line asks for it.
    if (chartsShown(f.tab, f.height)) lines.push_back(f.notes->textOf("charts"));
    lines.push_back(st->muted.Render(f.notes->textOf("rollup")));
    if (!groupNote.empty()) lines.push_back(groupNote);
  } else {
    if (!groupNote.empty()) lines.push_back(groupNote);
    if (!topic.empty()) {
      lines.push_back(st->muted.Render(fmt::format("filtered to {} · P clears it", style::Sanitize(topic))));
    }
  }
  // A tab without a header (Reassign) adds no header line.
  if (const auto& header = topicsDef().tabAt(f.tab).header) lines.push_back(header(f));
  std::string out;
  // The lines are joined with newlines, with none at the end.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The sums of the roll-up line.
struct topicTotals {
  std::size_t topics = 0;
  std::int64_t parts = 0, messages = 0, urps = 0;
};

// This counts every record passed in. listItems calls it before the group pin narrows the list.
topicTotals totalsOf(const std::vector<Value>& recs) {
  topicTotals t;
  keyMemo memo;
  t.topics = recs.size();
  for (const auto& r : recs) {
    const topicFields tf = readTopic(r, memo);
    t.parts = addCount(t.parts, live::i64(orNil(tf.partitions)));
    t.messages = addCount(t.messages, live::i64(orNil(tf.messages)));
    t.urps = addCount(t.urps, live::i64(orNil(tf.nURP)));
  }
  return t;
}

std::string rollupText(live::wsStore& s, const topicTotals& t) {
  // brokerDisk gives leader and replica disk bytes, and humanBytes formats them.
  auto [leader, replica] = brokerDisk(s);
  return fmt::format("topics {} · partitions {} · leader disk {} · replica disk {} · messages {} · URPs {}",
                     t.topics, t.parts, humanBytes(leader), humanBytes(replica),
                     formatCount(static_cast<double>(t.messages)), t.urps);
}

std::vector<shell::TreeItem> listItems(live::wsStore& s, int width, live::rowIndex& index, live::rowIndex* spare,
                                       std::string* rollup);

// Files `rec` under `key` in `index`, in an entry taken from `spare` when it
// has one: ten thousand entries and their keys need no allocation then.
void fileRow(live::rowIndex& index, live::rowIndex* spare, const std::string& key, const Value& rec) {
  // Without a spare entry, the record is placed by emplace, which keeps any entry already under
  // that key.
  if (spare == nullptr || spare->empty()) {
    index.emplace(key, rec);
    return;
  }
  // The spare's first node is reused: its key string is overwritten and its record replaced, then
  // the node moves into the index.
  auto node = spare->extract(spare->begin());
  node.key().assign(key);
  node.mapped() = rec;
  index.insert(std::move(node));
}

}  // namespace

// For example, ("orders", "retention.ms") gives "tcfg|orders|retention.ms".
std::string topicConfigKey(std::string_view topic, std::string_view config) {
  return fmt::format("tcfg|{}|{}", topic, config);
}

std::string topicCharts(live::wsStore& s, int width) {
  auto write = metricChart(s, "topic.end.delta.total", "Write/s", false);
  auto read = metricChart(s, "group.offset.delta.total", "Read/s", false);
  // Each chart is three rows high, placed side by side.
  write.height = 3;
  read.height = 3;
  // The status has the width less its padding of one blank each side.
  return chartPanelPair(width - 2, "Producer write/s", {write}, "Consumer read/s", {read});
}

// This reads the records again; the Overview rows build it in their own pass instead.
std::string topicRollup(live::wsStore& s) { return rollupText(s, totalsOf(topicRecords(s))); }

const tabbedDef& topicsDef() {
  // Built once, on first use, and shared by every call. fields names the store members that hold
  // each piece of tab state.
  static const tabbedDef def{
      .sortName = "topics",
      .tabs =
          {
              {.title = topicTabs[kOverview],
               // The roll-up comes from the records the build reads anyway.
               .rows =
                   [](live::wsStore& s, const tabLoad& at, live::rowIndex& index, loadNotes& notes) {
                     // The rows pass the roll-up out through notes, so the notes hook below does
                     // not read the records a second time.
                     std::string rollup;
                     auto rows = listItems(s, at.width, index, at.spare, &rollup);
                     notes.text["rollup"] = std::move(rollup);
                     return rows;
                   },
               .sortColumns = [](const tabFrame&) { return topicSortNames(); },
               .header = [](const tabFrame& f) { return topicListHeaderLine(paneWidth(f), f.sort); }},
              {.title = topicTabs[kConfig],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                          loadNotes&) { return topicConfigItems(s, at.width, index); },
               .sortColumns = [](const tabFrame&) { return sortNames(configSortCols("Topic")); },
               .header =
                   [](const tabFrame& f) { return configHeaderLine(paneWidth(f), "Topic", kConfigFirst, f.sort); }},
              {.title = topicTabs[kReassign],
               .rows = [](live::wsStore& s, const tabLoad&, live::rowIndex& index,
                          loadNotes&) { return topicReassignItems(s, index); }},
              {.title = topicTabs[kACLs],
               .rows = [](live::wsStore& s, const tabLoad& at, live::rowIndex& index,
                          loadNotes&) { return topicACLItems(s, at.width, index); },
               .sortColumns = [](const tabFrame&) { return sortNames(aclSortCols(false)); },
               .header = [](const tabFrame& f) { return aclHeaderLine(paneWidth(f), false, f.sort); }},
          },
      .fields = {.tab = &live::wsStore::topicTab,
                 .index = &live::wsStore::topicIndex,
                 .width = &live::wsStore::topicWidth,
                 .height = &live::wsStore::topicHeight,
                 .focus = {&live::wsStore::topicFocus, &live::wsStore::groupFocus},
                 .spare = &live::wsStore::topicIndexSpare},
      .notes =
          [](live::wsStore& s, const tabLoad& at, loadNotes& notes) {
            // This runs on every load, whatever the tab.
            publishTopicFacts(s);  // for the forms opened on the loop
            if (at.tab != kOverview) return;
            if (chartsShown(at.tab, at.height)) notes.text["charts"] = topicCharts(s, at.width == 0 ? 100 : at.width);
            // Not built by the rows (a direct status): made on its own.
            if (!notes.text.contains("rollup")) notes.text["rollup"] = topicRollup(s);
          },
      .status = statusOf,
  };
  return def;
}

std::string topicStatus(live::wsStore& s) { return statusNow(s, topicsDef()); }

void cycleTopicTab(live::wsStore& s, int step) { cycleTabNow(s, topicsDef(), step); }

int topicTabIndex(live::wsStore& s) { return tabIndexNow(s, topicsDef()); }

std::vector<std::string> topicSortColumns(live::wsStore&, int tab) {
  const auto& cols = topicsDef().tabAt(tab).sortColumns;
  // Tabs without sort columns (Reassign) give an empty list; the store is not read.
  return cols ? cols(tabFrame{.tab = tab}) : std::vector<std::string>{};
}

std::vector<shell::TreeItem> topicsTree(live::wsStore& s, int width, int height) {
  return loadNow(s, topicsDef(), width, height);
}

topicColumns topicListCols(int width) {
  // The titles and widths go in the same order as the cells that listItems writes.
  return {{"TOPIC", "PARTS", "RF", "SIZE", "MESSAGES", "WRITE/s", "LAST WRITE", "STATUS"},
          {nameWidth(width), 7, 4, 10, 12, 10, 11, 8}};
}

std::string topicListHeaderLine(int width, const shell::SortState& state) {
  auto cols = topicListCols(width);
  return sortedHeader(cols.titles, cols.widths, state);
}

std::vector<shell::TreeItem> topicListItems(live::wsStore& s, int width, live::rowIndex& index) {
  // Without a spare index, every entry is newly allocated, and no roll-up is made.
  return listItems(s, width, index, nullptr, nullptr);
}

namespace {

std::vector<shell::TreeItem> listItems(live::wsStore& s, int width, live::rowIndex& index, live::rowIndex* spare,
                                       std::string* rollup) {
  // The ages are computed from the records' times at every build.
  const auto now = std::chrono::system_clock::now();
  // pins returns the topic pin first and the group pin second.
  auto [pinnedTopic, pinnedGroup] = pins(s);
  std::set<std::string> groupTopics;
  if (!pinnedGroup.empty()) groupTopics = topicsForGroup(s, pinnedGroup);

  std::vector<Value> recs = topicRecords(s);
  // The roll-up is taken before the group filter, so it sums every topic record.
  if (rollup != nullptr) *rollup = rollupText(s, totalsOf(recs));
  if (!pinnedGroup.empty()) {
    std::erase_if(recs, [&](const Value& r) { return !groupTopics.contains(strOf(kw(r, "topic"))); });
  }
  sortByState(recs, topicSortCols(s), sortStateFor(s, "topics", kOverview));

  const int w = nameWidth(width);
  const auto st = viewStyles();
  const wrapper muted(st->muted), err(st->err), bold(boldStyle());
  // Styled once and reused by every in-sync row.
  const std::string inSync = muted(padCell("in-sync", 8));
  std::vector<shell::TreeItem> out;
  out.reserve(recs.size());
  index.reserve(recs.size());
  // Rates by topic name, taken from the series; they are preferred over the record's :end-delta.
  const auto rates = topicWriteRates(s);
  // A buffer reused across rows; shown points into it only until the next non-ASCII name.
  std::string sanitized;
  keyMemo memo;
  for (const auto& r : recs) {
    const topicFields tf = readTopic(r, memo);
    // The name is read in place: the record holds it for this loop.
    const std::string_view name = textIn(tf.topic);
    std::string_view shown = name;
    if (!plainASCII(name)) {
      sanitized = style::Sanitize(name);
      shown = sanitized;
    }
    // The key is "t|" plus the raw name, the row form that topicLineage accepts.
    std::string key;
    key.reserve(name.size() + 2);
    key += "t|";
    key += name;
    fileRow(index, spare, key, r);
    std::string line;
    line.reserve(static_cast<std::size_t>(width) + 64);
    // The pinned topic gets a bold row whose two-cell marker comes out of the name width, so the
    // columns stay aligned.
    if (name == pinnedTopic) {
      line = bold("● " + padCell(shown, w - 2));
    } else {
      appendCell(line, shown, w);
    }
    line += ' ';
    appendCell(line, live::display(orNil(tf.partitions)), 7);
    line += ' ';
    appendCell(line, live::display(orNil(tf.rf)), 4);
    // The four muted cells are one styled run.
    line += ' ';
    // The muted style's opening and closing sequences wrap the run from size through last write,
    // instead of styling each cell.
    line += muted.pre;
    appendCell(line, humanBytes(live::i64(orNil(tf.bytes))), 10);
    line += ' ';
    appendCell(line, formatCount(f64(orNil(tf.messages))), 12);
    line += ' ';
    std::optional<double> rate;
    if (auto it = rates.find(name); it != rates.end()) {
      rate = it->second;
    } else if (tf.endDelta != nullptr && !tf.endDelta->IsNil()) {
      rate = f64(*tf.endDelta);  // as topicRate: the series first, then the record's own rate
    }
    appendCell(line, rate ? trimFloat(*rate) : "–", 10);
    line += ' ';
    // An empty age prints as "–".
    std::string age = live::relativeAge(live::i64(orNil(tf.lastWrite)), now);
    appendCell(line, age.empty() ? "–" : age, 11);
    line += muted.post;
    line += ' ';
    // An out-of-sync topic shows its URP count in the error style.
    line += live::boolOf(orNil(tf.inSync)) ? inSync : err(padCell(topicURPLabel(r), 8));
    std::string plain;
    plain.reserve(shown.size() + 6);
    plain += shown;
    plain += " topic";
    // Ref holds the raw name, and Plain the unstyled text of the row.
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = std::move(plain),
                                  .Key = std::move(key),
                                  .Ref = std::string(name),
                                  .Selectable = true});
  }
  if (out.empty()) {
    // When the group pin leaves no rows, the message names the group.
    if (!pinnedGroup.empty()) return emptyForFocus("topics", pinnedGroup);
    return emptyRow("no topic summary yet");
  }
  return out;
}

}  // namespace

std::vector<shell::TreeItem> topicConfigItems(live::wsStore& s, int width, live::rowIndex& index) {
  auto [pinnedTopic, pinnedGroup] = pins(s);
  std::set<std::string> groupTopics;
  if (!pinnedGroup.empty()) groupTopics = topicsForGroup(s, pinnedGroup);

  // Topics that hidden reports are skipped, and both pins narrow the list.
  const Value data = s.domain("kafka/topic-config");
  std::vector<Value> recs;
  for (const auto& m : live::asList(data)) {
    if (!m.IsMap()) continue;
    const std::string topic = strOf(kw(m, "topic"));
    if (hidden(s, topic)) continue;
    if (!pinnedTopic.empty() && topic != pinnedTopic) continue;
    if (!pinnedGroup.empty() && !groupTopics.contains(topic)) continue;
    recs.push_back(m);
  }
  sortByState(recs, configSortCols("Topic"), sortStateFor(s, "topics", kConfig));

  const auto w = configColumns(width, kConfigFirst);
  std::vector<shell::TreeItem> out;
  out.reserve(recs.size());
  for (const auto& r : recs) {
    const std::string topic = strOf(kw(r, "topic"));
    std::string key = topicConfigKey(topic, strOf(kw(r, "config")));
    // A setting listed twice for one topic still gets a row of its own.
    if (index.contains(key)) key += fmt::format("|{}", out.size());
    index[key] = r;
    auto item = configRow(key, padCell(style::Sanitize(topic), w.first), r, w.config, w.value, w.source);
    item.Ref = topic;
    out.push_back(std::move(item));
  }
  if (out.empty()) {
    if (!pinnedTopic.empty()) return emptyForFocus("config", pinnedTopic);
    if (!pinnedGroup.empty()) return emptyForFocus("topic config", pinnedGroup);
    return emptyRow("no topic-config snapshot yet");
  }
  return out;
}

std::vector<shell::TreeItem> topicReassignItems(live::wsStore& s, live::rowIndex& index) {
  std::string pinnedTopic;
  {
    std::lock_guard lk(s.mu);
    // Only the topic pin applies to this tab; s.mu is held just for the copy.
    pinnedTopic = s.topicFocus;
  }
  const Value data = s.domain("kafka/reassignments-summary");
  auto list = live::asList(data);
  auto none = [&]() -> std::vector<shell::TreeItem> {
    if (!pinnedTopic.empty()) return emptyForFocus("active reassignments", pinnedTopic);
    return {};
  };
  if (list.empty()) {
    if (!pinnedTopic.empty()) return emptyForFocus("active reassignments", pinnedTopic);
    return emptyRow("no active partition reassignments");
  }
  std::vector<shell::TreeItem> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Value& m = list[i];
    if (!m.IsMap()) continue;
    if (!pinnedTopic.empty()) {
      const Value& t = kw(m, "topic");
      // A record without :topic stays in the list even when a topic is pinned.
      if (!t.IsNil() && strOf(t) != pinnedTopic) continue;
    }
    // Keys come from the position in the list, so "re|3" is the fourth record.
    std::string key = fmt::format("re|{}", i);
    index[key] = m;
    std::vector<std::string> pieces;
    // Each entry is shown as name=value, in sorted key order and sanitized.
    for (const auto& name : live::sortedKeyNames(m)) {
      pieces.push_back(style::Sanitize(name + "=" + live::display(live::valueByName(m, name))));
    }
    std::string line = "  ", plain;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      line += (k ? " · " : "") + pieces[k];
      plain += (k ? " " : "") + pieces[k];
    }
    out.push_back(shell::TreeItem{.Line = std::move(line), .Plain = std::move(plain), .Key = std::move(key),
                                  .Selectable = true});
  }
  // If the pin filtered everything out, the pin message is shown; with no pin this returns no
  // rows.
  if (out.empty()) return none();
  return out;
}

std::vector<shell::TreeItem> topicACLItems(live::wsStore& s, int width, live::rowIndex& index) {
  auto [pinnedTopic, pinnedGroup] = pins(s);
  std::set<std::string> groupTopics;
  if (!pinnedGroup.empty()) groupTopics = topicsForGroup(s, pinnedGroup);

  const Value data = s.domain("kafka/acl-config");
  auto list = live::asList(data);
  std::vector<aclRow> rows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Value& m = list[i];
    // Only ACLs on TOPIC resources count. Each is matched by pattern and pattern type, through
    // aclMatchesName.
    if (!m.IsMap() || strOf(kw(m, "resource")) != "TOPIC") continue;
    const std::string pattern = strOf(kw(m, "pattern")), type = strOf(kw(m, "pattern-type"));
    if (!pinnedTopic.empty() && !aclMatchesName(pattern, type, pinnedTopic)) continue;
    // Under a group pin, an ACL is kept if it matches any topic the group consumes.
    if (!pinnedGroup.empty() &&
        std::none_of(groupTopics.begin(), groupTopics.end(),
                     [&](const std::string& t) { return aclMatchesName(pattern, type, t); })) {
      continue;
    }
    // Each row keeps its position in the list along with the record.
    rows.push_back(aclRow{static_cast<int>(i), m});
  }
  if (rows.empty()) {
    if (!pinnedTopic.empty()) return emptyForFocus("topic ACLs", pinnedTopic);
    if (!pinnedGroup.empty()) return emptyForFocus("topic ACLs", pinnedGroup);
    return emptyRow("no topic ACLs configured");
  }
  // The rows get the "tacl" key prefix, which toggleTopicRow checks for.
  return aclItems(rows, width, false, "tacl", index, sortStateFor(s, "topics", kACLs));
}

bool toggleTopicRow(const shell::Row& row) { return !row.empty() && row[0].starts_with("tacl|"); }

std::vector<shell::SummaryItem> topicDetail(live::wsStore& s, const shell::Row& row) {
  std::optional<Value> rec;
  if (!row.empty()) {
    std::lock_guard lk(s.mu);
    // The record is copied under s.mu so the items below are built without holding the lock.
    if (auto it = s.topicIndex.find(row[0]); it != s.topicIndex.end()) rec = it->second;
  }
  if (!rec) return {{"row", "(not found)"}};
  // Values are built with mask set.
  return recordItems(*rec, {.mask = true});
}

shell::Resource topicResource(const std::shared_ptr<live::wsStore>& s) {
  shell::Resource r = tabbedResource(s, topicsDef());
  r.Name = "Topics";
  r.Key = "topics";
  // Each callback holds the shared store pointer, so the store stays alive as long as the
  // resource.
  r.RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
    return topicDetail(*s, row);
  };
  r.RowGraph = [s](const shell::Row& row) { return topicLineage(s, row); };
  r.Inspect = shell::InspectAction{.Target = "inspect"};
  r.OnToggleRow = toggleTopicRow;
  r.OnPin = [s](const shell::Row& row) { return pinTopicRow(*s, row); };
  return r;
}

}  // namespace views
