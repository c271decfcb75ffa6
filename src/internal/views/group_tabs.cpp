#include "internal/views/group_tabs.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/acl_table.hpp"
#include "internal/views/display.hpp"
#include "internal/views/pins.hpp"
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"
#include "internal/views/styles.hpp"
#include "internal/views/tabbed_view.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

using namespace groupTabId;

// A cell of server text: control characters made harmless, then cut and padded.
std::string cell(std::string_view text, int width) { return padCell(style::Sanitize(text), width); }

// The single row of a tab without rows: narrowed by a pin, or empty.
std::vector<shell::TreeItem> noRows(live::wsStore& s, std::string_view focus, std::string_view word,
                                    std::string_view empty) {
  const std::string subject = pinSubject(s, focus);
  if (!subject.empty()) return emptyForFocus(word, style::Sanitize(subject));
  return emptyRow(empty);
}

// Printable ASCII only: such a text is one cell per byte and safe to draw.
bool plainASCII(std::string_view t) {
  for (unsigned char c : t) {
    if (c < 0x20 || c >= 0x7f) return false;
  }
  return true;
}

// Appends the cell of a text (server text made harmless, cut and padded),
// in the wrapped style when one is given, without the temporaries of the
// general case when the text is plain and fits. A blank follows unless last.
void append(std::string& line, std::string_view text, int width, const styleWrap* wrap = nullptr, bool last = false) {
  if (wrap != nullptr) line += wrap->pre;
  if (plainASCII(text) && static_cast<int>(text.size()) <= width) {
    line += text;
    line.append(static_cast<std::size_t>(width) - text.size(), ' ');
  } else {
    line += cell(text, width);
  }
  if (wrap != nullptr) line += wrap->post;
  if (!last) line += ' ';
}

// A key not yet in the index: the same identity listed twice still gets a
// row of its own.
std::string uniqueKey(std::string key, const live::rowIndex& index, std::size_t n) {
  if (index.contains(key)) key += fmt::format("|#{}", n);
  return key;
}

// The text of a string or keyword, else "" (what strOf gives for them,
// without the copy).
std::string_view groupAssignText(const Value& v) {
  return v.IsString() || v.IsKeyword() ? v.Text() : std::string_view();
}

// The drawn line of an Assignments row: `w` the column widths, `grouped`
// whether the GROUP column shows (no group pinned).
std::string groupAssignLine(const assignRow& r, const std::vector<int>& w, bool grouped, const styleWrap& muted,
                            const styleWrap& warn) {
  const assignFields& f = r.f;
  std::string line;
  std::size_t cells = 0;
  for (const int n : w) cells += static_cast<std::size_t>(std::max(n, 0)) + 1;
  line.reserve(cells + 96);
  std::size_t i = 0;
  if (grouped) {
    append(line, groupAssignText(*f.group), w[i++]);
    append(line, r.client, w[i++], &muted);
  } else {
    append(line, r.client, w[i++]);
  }
  append(line, groupAssignText(*f.topic), w[i++]);
  append(line, live::display(*f.partition), w[i++]);
  append(line, live::display(*f.offset), w[i++], &muted);
  append(line, live::display(*f.end), w[i++], &muted);
  const double rate = f64(*f.rate);
  // Lag that nobody is consuming.
  const bool stuck = live::i64(*f.lag) > 0 && rate == 0;
  append(line, formatCount(f64(*f.lag)), w[i++], stuck ? &warn : nullptr);
  append(line, trimFloat(rate), w[i++], &muted);
  append(line, live::display(*f.idle), w[i++], &muted);
  append(line, live::display(*f.broker), w[i], &muted, true);
  return line;
}

}  // namespace

std::string groupAssignKey(std::string_view group, std::string_view topic, std::int64_t partition) {
  // Built by hand: this runs once per partition on every reload.
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), partition).ptr;
  std::string key;
  key.reserve(group.size() + topic.size() + static_cast<std::size_t>(end - digits) + 5);
  key += "ga|";
  key += group;
  key += '|';
  key += topic;
  key += '|';
  key.append(digits, end);
  return key;
}

std::vector<int> groupMemberCols(int width, std::string_view focus) {
  const int g = focus.empty() ? 28 : 0;
  const int c = std::max(width - g - 49, 16);
  if (focus.empty()) return {g, c, 24, 10, 7};
  return {c, 24, 10, 7};
}

std::vector<int> groupAssignCols(int width, std::string_view focus) {
  int r = 0, e = 0;
  if (focus.empty()) {
    r = std::max((width * 30 - 2190) / 100, 16);
    e = std::max((width * 34 - 2482) / 100, 18);
  } else {
    e = std::max((width * 48 - 3504) / 100, 18);
  }
  const int t = std::max(width - (e + r + 73), 16);
  std::vector<int> w;
  if (focus.empty()) w.push_back(r);
  w.insert(w.end(), {e, t, 5, 12, 12, 10, 8, 6, 7});
  return w;
}

std::vector<int> groupTopicCols(int width, std::string_view focus) {
  const int d = focus.empty() ? 8 : 0;
  const int t = std::max(width - d - 46, 16);
  if (focus.empty()) return {t, 8, 8, 12, 10, 7};
  return {t, 8, 12, 10, 7};
}

std::string groupMemberHeaderLine(int width, std::string_view focus, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(memberSortCols(focus))), groupMemberCols(width, focus), state);
}

std::string groupAssignHeaderLine(int width, std::string_view focus, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(assignSortCols(focus))), groupAssignCols(width, focus), state);
}

std::string groupTopicHeaderLine(int width, std::string_view focus, const shell::SortState& state) {
  return sortedHeader(upperNames(sortNames(topicRollSortCols(focus))), groupTopicCols(width, focus), state);
}

std::vector<shell::TreeItem> groupMemberItems(live::wsStore& s, int width, std::string_view focus,
                                              live::rowIndex& index) {
  const auto reading = pinnedGroups(s);
  std::vector<memberRow> rows;
  for (const auto& g : groupRecords(s)) {
    const std::string name = strOf(kw(g, "group"));
    if (!focus.empty() && name != focus) continue;
    if (reading && !reading->contains(name)) continue;
    for (const auto& m : live::asList(kw(g, "members"))) {
      if (m.IsMap()) rows.push_back(memberRow{name, m});
    }
  }
  sortByState(rows, memberSortCols(focus), sortStateFor(s, "groups", kMembers));

  const auto w = groupMemberCols(width, focus);
  const auto st = viewStyles();
  const styleWrap muted(st->muted), warn(st->warn);
  std::vector<shell::TreeItem> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    const std::string client = strOf(kw(r.m, "client")), host = strOf(kw(r.m, "host"));
    std::string key = uniqueKey(fmt::format("gm|{}|{}", r.group, live::display(kw(r.m, "member"))), index, out.size());
    index[key] = r.m;
    std::string line;
    line.reserve(static_cast<std::size_t>(width) + 96);
    std::size_t i = 0;
    if (focus.empty()) {
      line = cell(r.group, w[0]) + " " + muted(cell(client, w[1])) + " ";
      i = 2;
    } else {
      line = cell(client, w[0]) + " ";
      i = 1;
    }
    line += muted(cell(host, w[i])) + " ";
    line += padCell(formatCount(f64(kw(r.m, "lag"))), w[i + 1]) + " ";
    line += muted(padCell(live::display(kw(r.m, "n-assignments")), w[i + 2]));
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = style::Sanitize(fmt::format("{} {} {}", client, r.group, host)),
                                  .Key = std::move(key),
                                  .Ref = r.group,
                                  .Selectable = true});
  }
  if (out.empty()) return noRows(s, focus, "connected members", "no group members connected");
  return out;
}

std::vector<shell::TreeItem> groupAssignmentItems(live::wsStore& s, int width, std::string_view focus,
                                                  live::rowIndex& index) {
  const auto clients = groupClientByMember(s, focus);
  // The records assignmentsForPins gives, each read once: the group's (all
  // for none), only the pinned topic's while one is pinned, no internal
  // names while those are hidden.
  const std::string pinnedTopic = pins(s).first;
  const bool hide = s.hideInternal.load(std::memory_order_relaxed);
  const Value data = s.domain("kafka/group-summary");
  std::vector<assignRow> rows;
  // Each row's item is made here, in the records' order, while the record
  // is at hand: made after the sort, in its order, it reads records spread
  // over memory and waits on it.
  std::vector<shell::TreeItem> items;
  const auto records = live::asList(kw(data, "assignments"));
  rows.reserve(records.size());
  items.reserve(records.size());
  std::string member;  // the lookup key, its buffer reused
  for (const Value& rec : records) {
    if (!rec.IsMap()) continue;
    const assignFields f = readAssignFields(rec);
    const std::string_view group = groupAssignText(*f.group), topic = groupAssignText(*f.topic);
    if (!focus.empty() && group != focus) continue;
    if (hide && (isInternalName(group) || isInternalName(topic))) continue;
    if (!pinnedTopic.empty() && topic != pinnedTopic) continue;
    // The copy shares the record's entries, which f points into.
    assignRow& r = rows.emplace_back(assignRow{.m = rec, .f = f});
    member.assign(group);
    member += '\0';
    if (const Value& m = *r.f.member; m.IsString()) {
      member += m.Text();  // what display gives a string, without the copy
    } else {
      member += live::display(m);
    }
    if (auto it = clients.find(member); it != clients.end() && !it->second.empty()) {
      r.client = it->second;
    } else {
      r.client = "–";
    }
    const Value& part = *f.partition;
    const std::string partition = live::display(part);
    std::string plain;
    plain.reserve(group.size() + topic.size() + partition.size() + 2);
    plain += group;
    plain += ' ';
    plain += topic;
    plain += ' ';
    plain += partition;
    // Named by what the row is, not where it stands: the editor and the skip
    // dialog act on this partition even after a re-sort or a new snapshot.
    items.push_back(shell::TreeItem{.Plain = plainASCII(plain) ? std::move(plain) : style::Sanitize(plain),
                                    .Key = groupAssignKey(group, topic, live::i64(part)),
                                    .Ref = std::string(group),
                                    .Selectable = true});
  }
  // Rows equal in every column keep the order groupAssignmentRecords gives
  // (most lag first, then topic and partition), as a sort of its records
  // would: deciding those last gives the same order without sorting twice.
  const auto order = sortOrderByState(rows, assignSortCols(focus), sortStateFor(s, "groups", kAssignments),
                                      [](const assignRow& a, const assignRow& b) {
                                        const std::int64_t la = live::i64(*a.f.lag), lb = live::i64(*b.f.lag);
                                        if (la != lb) return la > lb;
                                        const std::string_view ta = groupAssignText(*a.f.topic),
                                                               tb = groupAssignText(*b.f.topic);
                                        if (ta != tb) return ta < tb;
                                        return live::i64(*a.f.partition) < live::i64(*b.f.partition);
                                      });
  // Most often every key is new: the index is filled in the records' order,
  // which reads them where they lie. A key met before (the same partition
  // listed twice, or a key the index holds already) goes back to filling it
  // in the sorted order, where the later row of a key gets the suffix.
  index.reserve(index.size() + items.size());
  bool fresh = true;
  std::size_t added = 0;
  for (; added < items.size() && fresh; ++added) fresh = index.try_emplace(items[added].Key, rows[added].m).second;
  if (!fresh) {
    for (std::size_t i = 0; i + 1 < added; ++i) index.erase(items[i].Key);
  }
  applyOrder(rows, order);
  applyOrder(items, order);
  std::vector<shell::TreeItem> out = std::move(items);

  // The lines are drawn when the shell shows their rows: of thousands of
  // partitions the pane shows a few dozen.
  const auto st = viewStyles();
  auto lines = std::make_shared<const rowLines<assignRow>>(
      std::move(rows), [w = groupAssignCols(width, focus), grouped = focus.empty(), muted = styleWrap(st->muted),
                        warn = styleWrap(st->warn)](const assignRow& r) {
        return groupAssignLine(r, w, grouped, muted, warn);
      });
  for (std::size_t i = 0; i < out.size(); ++i) {
    shell::TreeItem& item = out[i];
    if (!fresh) {
      const Value& m = lines->rows()[i].m;
      if (!index.try_emplace(item.Key, m).second) {
        item.Key = uniqueKey(std::move(item.Key), index, i);
        index.emplace(item.Key, m);
      }
    }
    item.Lines = lines;
    item.LineRow = i;
  }
  if (out.empty()) return noRows(s, focus, "partition assignments", "no partition assignments yet");
  return out;
}

std::vector<shell::TreeItem> groupTopicItems(live::wsStore& s, int width, std::string_view focus) {
  std::vector<topicRoll> rolls;
  std::map<std::string, std::size_t> at;  // topic → its roll-up, in order of first appearance
  for (const auto& rec : assignmentsForPins(s, focus)) {
    const std::string topic = strOf(kw(rec, "topic"));
    auto [it, fresh] = at.emplace(topic, rolls.size());
    if (fresh) rolls.push_back(topicRoll{.topic = topic});
    topicRoll& r = rolls[it->second];
    r.groups.insert(strOf(kw(rec, "group")));
    r.parts++;
    r.lag = addCount(r.lag, live::i64(kw(rec, "lag")));
    r.rate += f64(kw(rec, "offset-delta"));
    r.inact = std::max(r.inact, live::i64(kw(rec, "inactive-mins")));
  }
  sortByState(rolls, topicRollSortCols(focus), sortStateFor(s, "groups", kTopics));

  const auto w = groupTopicCols(width, focus);
  const auto st = viewStyles();
  const styleWrap muted(st->muted), warn(st->warn);
  std::vector<shell::TreeItem> out;
  out.reserve(rolls.size());
  for (const auto& r : rolls) {
    std::size_t i = 0;
    std::string line = cell(r.topic, w[i++]) + " ";
    if (focus.empty()) line += muted(padCell(fmt::format("{}", r.groups.size()), w[i++])) + " ";
    line += muted(padCell(fmt::format("{}", r.parts), w[i++])) + " ";
    const std::string lag = padCell(formatCount(static_cast<double>(r.lag)), w[i++]);
    line += (r.lag > 0 && r.rate == 0 ? warn(lag) : lag) + " ";
    line += muted(padCell(trimFloat(r.rate), w[i++])) + " ";
    line += muted(padCell(fmt::format("{}", r.inact), w[i]));
    out.push_back(shell::TreeItem{.Line = std::move(line),
                                  .Plain = style::Sanitize(fmt::format("{} lag {}", r.topic, r.lag)),
                                  .Ref = r.topic});
  }
  if (out.empty()) return noRows(s, focus, "subscribed topics", "no partition assignments yet");
  return out;
}

std::vector<shell::TreeItem> groupACLItems(live::wsStore& s, int width, std::string_view focus,
                                           live::rowIndex& index) {
  const auto reading = pinnedGroups(s);
  const Value data = s.domain("kafka/acl-config");
  const auto list = live::asList(data);
  std::vector<aclRow> rows;
  for (std::size_t n = 0; n < list.size(); ++n) {
    const Value& m = list[n];
    if (!m.IsMap() || strOf(kw(m, "resource")) != "GROUP") continue;
    const std::string pattern = strOf(kw(m, "pattern")), type = strOf(kw(m, "pattern-type"));
    if (!focus.empty() && !aclMatchesName(pattern, type, focus)) continue;
    if (reading && std::none_of(reading->begin(), reading->end(),
                                [&](const std::string& g) { return aclMatchesName(pattern, type, g); })) {
      continue;
    }
    rows.push_back(aclRow{static_cast<int>(n), m});
  }
  if (rows.empty()) return noRows(s, focus, "group ACLs", "no group ACLs configured");
  return aclItems(rows, width, false, "gacl", index, sortStateFor(s, "groups", kACLs));
}

}  // namespace views
