/*
 * Builds and runs the Groups view's offset-reset editor. offsetResetEditor copies the row's record
 * out of the store's groupIndex under a bounded lock, collects presets from the cached
 * kafka/group-summary assignments, and fills a PresetEditor whose row keys are topic, NUL,
 * partition. On submit, offsetChoices parses the rows back, and a store task calls
 * resetGroupOffsets. That call sends one set-group-offsets mutation, logs it, and on an applied
 * outcome patches the cache through applyGroupOffsets. A shared resetState carries the in-flight
 * flag and the notice between the UI loop and that task.
 */
#include "internal/views/offset_reset.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/groups.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

constexpr std::string_view kMutation = "mutation/set-group-offsets";

// Keys become keywords, kept in the order given.
Value kwMap(std::initializer_list<std::pair<std::string_view, Value>> kvs) {
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// A whole decimal number filling the text, within the 64-bit range.
std::optional<std::int64_t> decimal(std::string_view t) {
  // from_chars must consume the whole text and stay in range. "12x" and 9223372036854775808 are
  // refused, spaces are not skipped, and a leading minus is accepted.
  std::int64_t n = 0;
  if (t.empty() || t[0] == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

// What one editor's submits share with the task that sends them: whether a
// reset is in flight and the notice to show. Its lock guards nothing else.
struct resetState {
  std::mutex mu;
  bool inFlight = false;
  std::string notice;
};

}  // namespace

std::vector<offsetPreset> groupOffsetPresets(live::wsStore& s, std::string_view group, std::string_view topic,
                                             std::int64_t partition) {
  std::vector<offsetPreset> out;
  // Records that are not maps, or that belong to another group, are skipped. A missing field reads
  // as 0 through i64, which is why a record without :start has an earliest of 0.
  for (const auto& a : live::asList(kw(s.domain("kafka/group-summary"), "assignments"))) {
    if (!a.IsMap() || strOf(kw(a, "group")) != group) continue;
    std::string t = strOf(kw(a, "topic"));
    if (!topic.empty() && t != topic) continue;
    const std::int64_t p = live::i64(kw(a, "partition"));
    // A negative partition keeps every partition.
    if (partition >= 0 && p != partition) continue;
    out.push_back(offsetPreset{.topic = std::move(t),
                               .partition = p,
                               .earliest = live::i64(kw(a, "start")),
                               .current = live::i64(kw(a, "offset")),
                               .latest = live::i64(kw(a, "end"))});
  }
  // The sort is stable, so records with the same topic and partition keep their order in the
  // summary.
  std::stable_sort(out.begin(), out.end(), [](const offsetPreset& a, const offsetPreset& b) {
    if (a.topic != b.topic) return a.topic < b.topic;
    return a.partition < b.partition;
  });
  return out;
}

std::vector<offsetChoice> offsetChoices(const std::vector<tui::PresetEditorRow>& rows) {
  std::vector<offsetChoice> out;
  for (const auto& r : rows) {
    // The topic is everything before the first NUL, so it may hold any other character, such as
    // '|'.
    const auto nul = r.Key.find('\0');
    if (nul == std::string::npos) continue;
    auto partition = decimal(std::string_view(r.Key).substr(nul + 1));
    // Surrounding blanks are trimmed first; a cleared value then fails to parse, and its row is
    // dropped.
    auto offset = decimal(rt::TrimSpace(r.Value));
    if (!partition || !offset) continue;
    out.push_back(offsetChoice{.topic = r.Key.substr(0, nul), .partition = *partition, .offset = *offset});
  }
  return out;
}

std::string resetAppliedText(std::size_t partitions) {
  return fmt::format("✓ reset sent for {} partition(s) — applies now, or once the group empties. (esc to close)",
                     partitions);
}

std::string resetGroupOffsets(live::wsStore& s, std::string_view group, const std::vector<offsetChoice>& choices) {
  if (choices.empty()) return "";
  std::vector<Value> assignments;
  assignments.reserve(choices.size());
  for (const auto& c : choices) {
    assignments.push_back(kwMap({{"topic", Value::String(c.topic)},
                                 {"partition", Value::Int(c.partition)},
                                 {"offset", Value::Int(c.offset)}}));
  }
  Value payload = kwMap({{"group", Value::String(group)}, {"assignments", Value::Vector(std::move(assignments))}});
  // On success, res holds the notice text and whether the deployment applied the reset.
  auto res = s.mutateApplied(kMutation, std::move(payload), resetAppliedText(choices.size()));
  // The deployment saw it unless the send itself failed: its refusal counts.
  if (res || live::mutationRefused(res.error())) {
    s.logQuietf("mutation set-group-offsets", "group={} partitions={}", rt::Quote(group), choices.size());
  } else {
    s.logQuietf("mutation set-group-offsets", "group={} partitions={} failed: {}", rt::Quote(group), choices.size(),
                res.error().Text());
  }
  // Only an applied outcome patches the cache; staged and scheduled outcomes leave the old offsets
  // until a later snapshot.
  if (res && res->second) applyGroupOffsets(s, group, choices);
  // Returns before the text is dereferenced: without a value there is only the error.
  if (!res) return "offset reset failed: " + res.error().Text();
  return std::move(res->first);
}

bool applyGroupOffsets(live::wsStore& s, std::string_view group, const std::vector<offsetChoice>& choices) {
  // Searches the choices linearly for the record's topic and partition; a record of another group
  // never matches.
  auto chosen = [&](const Value& a) -> const offsetChoice* {
    if (strOf(kw(a, "group")) != group) return nullptr;
    const std::string topic = strOf(kw(a, "topic"));
    const std::int64_t partition = live::i64(kw(a, "partition"));
    for (const auto& c : choices) {
      if (c.topic == topic && c.partition == partition) return &c;
    }
    return nullptr;
  };
  // Returning nullopt leaves the domain untouched. The new map is built from copies, so a reader
  // still holding the old value sees the old offsets.
  return s.patchDomain("kafka/group-summary", [&](const Value& data) -> std::optional<Value> {
    if (!data.IsMap()) return std::nullopt;
    auto [list, matched] = live::replaceWhere(
        live::asList(kw(data, "assignments")), [&](const Value& a) { return chosen(a) != nullptr; },
        [&](const Value& a) {
          const std::int64_t offset = chosen(a)->offset;
          // Lag is clamped at zero: with end 90 and a chosen offset of 95, the lag is 0, not −5.
          const std::int64_t lag = std::max<std::int64_t>(live::i64(kw(a, "end")) - offset, 0);
          return live::withFields(a, {{"offset", Value::Int(offset)}, {"lag", Value::Int(lag)}});
        });
    // No record matched, so nothing is replaced and the call reports no change.
    if (!matched) return std::nullopt;
    return live::withFields(data, {{"assignments", Value::Vector(std::move(list))}});
  });
}

std::shared_ptr<tui::PresetEditor> offsetResetEditor(const std::shared_ptr<live::wsStore>& s,
                                                     const shell::Row& row, bool all) {
  // Only assignment rows, whose keys start with "ga|", can open the editor.
  if (row.empty() || !row[0].starts_with("ga|")) return nullptr;
  // Opened from the UI loop: a store busy for 250 ms opens nothing.
  std::optional<Value> rec;
  // After a successful tryLockFor, mu is held until the unlock below. The tab check and the record
  // copy happen under it, and the lookups that follow work on the copy.
  if (!s->tryLockFor(live::kUILockWait)) return nullptr;
  const bool onAssignments = s->groupTab >= 0 && s->groupTab < static_cast<int>(groupTabs.size()) &&
                             groupTabs[s->groupTab] == "Assignments";
  if (auto it = s->groupIndex.find(row[0]); it != s->groupIndex.end()) rec = it->second;
  s->mu.unlock();
  if (!onAssignments || !rec) return nullptr;

  const std::string group = strOf(kw(*rec, "group")), topic = strOf(kw(*rec, "topic"));
  if (group.empty() || topic.empty()) return nullptr;
  // With all, −1 asks for every partition of the topic that this group reads.
  const std::int64_t partition = all ? -1 : live::i64(kw(*rec, "partition"));
  const auto presets = groupOffsetPresets(*s, group, topic, partition);
  if (presets.empty()) return nullptr;

  auto ed = std::make_shared<tui::PresetEditor>();
  ed->Title = "Reset offsets — " + style::Sanitize(group);
  ed->Hint = (all ? fmt::format("all {} partitions of {}", presets.size(), style::Sanitize(topic))
                  : fmt::format("partition {}", partition)) +
             " · stages until the group is empty (no active members)";
  ed->Presets = {"Earliest", "Current", "Latest"};
  // Index 1 selects Current, so each row starts at the group's committed offset.
  ed->Preset = 1;
  for (const auto& p : presets) {
    // The key is topic, NUL, decimal partition: the form offsetChoices splits, and one that no
    // topic text can break.
    std::string key = p.topic;
    key += '\0';
    key += fmt::format("{}", p.partition);
    ed->Rows.push_back(tui::PresetEditorRow{.Label = fmt::format("{} / P{}", style::Sanitize(p.topic), p.partition),
                                            .Key = std::move(key),
                                            .Presets = {p.earliest, p.current, p.latest},
                                            .Value = fmt::format("{}", p.current)});
  }

  // One state per editor, shared by the Notice callback, the submit callback and the task.
  auto state = std::make_shared<resetState>();
  ed->Notice = [state] {
    std::lock_guard lk(state->mu);
    return state->notice;
  };
  // Runs on the UI loop: the mutation waits for its outcome on a task of
  // the store (joined when the store shuts down), which holds the store by
  // reference for that reason and the shared state by pointer.
  ed->OnSubmit = [weak = std::weak_ptr<live::wsStore>(s), group, state](const std::vector<tui::PresetEditorRow>& rows) {
    auto choices = offsetChoices(rows);
    std::lock_guard lk(state->mu);
    if (state->inFlight) return state->notice;  // one reset at a time: nothing more is sent
    if (choices.empty()) return state->notice = "no valid offsets entered";
    // The callback holds the store weakly, so an open editor does not keep a shut-down store
    // alive.
    auto store = weak.lock();
    if (!store) return state->notice = "offset reset failed: the live feed has shut down";
    state->inFlight = true;
    state->notice = fmt::format("resetting {} partition(s) for {}…", choices.size(), style::Sanitize(group));
    live::wsStore& st = *store;
    // The task captures the store by reference and is joined at shutdown, so st outlives it. The
    // choices are moved in, and the state is shared.
    const bool started = st.tasks.spawn([&st, state, group, choices = std::move(choices)] {
      std::string text = style::Sanitize(resetGroupOffsets(st, group, choices));
      {
        std::lock_guard done(state->mu);
        state->notice = std::move(text);
        state->inFlight = false;
      }
      st.signal();  // the one reload: the view with the patched offsets, the editor with the outcome
    });
    // If the task was not started, the flag is cleared so that a later submit can try again.
    if (!started) {
      state->inFlight = false;
      state->notice = "offset reset failed: the live feed has shut down";
    }
    return state->notice;
  };
  return ed;
}

}  // namespace views
