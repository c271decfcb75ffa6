/*
 * Builds the action dialogs of the topics and groups resources, and the local patches applied when
 * a mutation takes effect at once. Dialogs built on the loop never wait: they read either the
 * facts a Topics load published (factsNow) or a row index through one try of the store lock
 * (indexed), and show a busy dialog when the lock is taken. Each Submit checks its fields and
 * sends a mutation through the store. Through afterMutation it then patches the cached topic
 * summary or topic config when the store reports the change applied. withTopicActions attaches the
 * action lists to the resources.
 */
#include "internal/views/topic_actions.hpp"

#include <cctype>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/records.hpp"
#include "internal/views/topic_config_catalog.hpp"
#include "rt/strconv.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {


// Builds the keyword-keyed maps the mutation payloads are made of.
Value kwMap(std::initializer_list<std::pair<std::string_view, Value>> kvs) {
  std::vector<transit::Entry> es;
  for (const auto& [k, v] : kvs) es.push_back({Value::Keyword(k), v});
  return Value::Map(std::move(es));
}

// Letters, digits, ".", "_" and "-", 1 to 249 of them.
bool validTopicName(std::string_view name) {
  // Rejects an empty name, one longer than 249, and the names "." and "..", even though their
  // characters are allowed.
  if (name.empty() || name.size() > 249 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
  }
  return true;
}

// Adapts a (result text, applied) mutation outcome to the dialog's result,
// running `onApplied` first when the change took effect at once.
rt::Result<std::string> afterMutation(rt::Result<std::pair<std::string, bool>> res,
                                      const std::function<void()>& onApplied) {
  // A failed mutation passes its error through, and onApplied does not run.
  if (!res) return rt::Fail(res.error());
  // When the change was not applied at once, no local patch is made; the result text is still
  // returned.
  if (res->second && onApplied) onApplied();
  return std::move(res->first);
}

// A record of a view's row index. On the loop: one try of the store lock;
// `busy` is set when it found the lock taken.
std::optional<Value> indexed(live::wsStore& s, const live::rowIndex live::wsStore::*field, std::string_view key,
                             bool* busy = nullptr) {
  // try_lock, never lock, because this runs on the loop. A busy store and a missing key both give
  // nullopt; only `busy` tells them apart.
  if (!s.mu.try_lock()) {
    if (busy != nullptr) *busy = true;
    return std::nullopt;
  }
  // adopt_lock hands the lock already taken to the guard, so every return below unlocks it.
  std::lock_guard lk(s.mu, std::adopt_lock);
  const auto& index = s.*field;
  auto it = index.find(std::string(key));
  if (it == index.end()) return std::nullopt;
  // The record is copied out, so it stays valid after the lock is released.
  return it->second;
}

// The dialog shown instead of one whose row could not be read: the store
// was busy; nothing to submit.
formPtr busyForm(std::string title) {
  // Like the read-only dialog, it has no fields and no Submit.
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = std::move(title);
  f->Hint = "the live data is being updated; try again in a moment";
  return f;
}

}  // namespace

std::string selectedTopic(const shell::Row& row) {
  // Topic rows are keyed "t|name", so "t|orders" gives "orders". Any other row, or an empty one,
  // gives "", which the forms take as no topic.
  if (row.empty() || !row[0].starts_with("t|")) return "";
  return row[0].substr(2);
}

std::string activeCluster(live::wsStore& s) {
  // Unlike the loop readers in this file, this waits for the store lock.
  std::lock_guard lk(s.mu);
  return s.cluster;
}

namespace {

int usualReplicationFactorOf(const std::vector<Value>& recs) {
  std::map<std::int64_t, int> counts;
  for (const auto& r : recs) {
    // Internal topics are left out, so their own factor does not sway the default.
    if (isInternalName(strOf(kw(r, "topic")))) continue;
    const std::int64_t rf = live::i64(kw(r, "replication-factor"));
    if (rf > 0) counts[rf]++;
  }
  // Returns 3 when no topic is counted. For example, factors 1, 3, 3, 2, 2 give counts {1:1, 2:2,
  // 3:2}, and the >= walk ends on 3.
  std::int64_t best = 3;
  int most = 0;
  for (const auto& [rf, n] : counts) {
    if (n >= most) {  // ascending keys: on a tie the larger wins
      best = rf;
      most = n;
    }
  }
  return static_cast<int>(best);
}

// The facts as the loop last saw them published; empty before the first load.
std::shared_ptr<const live::topicFacts> factsNow(live::wsStore& s) {
  // Never returns null: before the first publish it returns a new default topicFacts.
  auto f = s.topicFactsNow.load();
  return f ? f : std::make_shared<const live::topicFacts>();
}

}  // namespace

int usualReplicationFactor(live::wsStore& s) { return usualReplicationFactorOf(topicRecords(s)); }

void publishTopicFacts(live::wsStore& s) {
  // A fresh object is filled in full and then stored whole, so a reader of factsNow gets either
  // the old facts or the new ones.
  auto facts = std::make_shared<live::topicFacts>();
  facts->cluster = activeCluster(s);
  const auto recs = topicRecords(s);
  facts->usualRF = usualReplicationFactorOf(recs);
  facts->partitions.reserve(recs.size());
  // try_emplace keeps the first record of a repeated topic name.
  for (const auto& r : recs) facts->partitions.try_emplace(strOf(kw(r, "topic")), live::i64(kw(r, "partitions")));
  s.topicFactsNow.store(std::move(facts));
}

rt::Result<std::int64_t> positive(std::string_view text, std::string_view what) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars must consume the whole text. "12x", " 5", "+5" and "-3" fail, as do 0 and numbers
  // past the int64 range (ec is set).
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n <= 0) {
    return rt::Fail(rt::Errorf("{} must be a whole number above 0", what));
  }
  return n;
}

formPtr createTopicForm(const std::shared_ptr<live::wsStore>& s, const shell::Row&) {
  // On the loop: what the last Topics load published, never the store.
  const auto facts = factsNow(*s);
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "New topic";
  // The cluster is the one recorded at the last publish, not a fresh read of the store.
  f->Hint = "on cluster " + facts->cluster;
  f->Fields = {{.Label = "Name"},
               {.Label = "Partitions", .Value = "6", .Numeric = true},
               {.Label = "Replication factor", .Value = fmt::format("{}", facts->usualRF), .Numeric = true}};
  f->Submit = [s](const std::vector<std::string>& v) -> rt::Result<std::string> {
    // Missing fields count as empty and fail validation.
    const std::string name = v.size() > 0 ? v[0] : "";
    if (!validTopicName(name)) {
      return rt::Fail("topic names use letters, digits, '.', '_' and '-' (at most 249)");
    }
    auto parts = positive(v.size() > 1 ? v[1] : "", "partitions");
    if (!parts) return rt::Fail(parts.error());
    auto rf = positive(v.size() > 2 ? v[2] : "", "replication factor");
    if (!rf) return rt::Fail(rf.error());
    Value payload = kwMap({{"topic-name", Value::String(name)},
                           {"partitions", Value::String(fmt::format("{}", *parts))},
                           {"replication-factor", Value::String(fmt::format("{}", *rf))},
                           {"config-items", Value::Map(std::vector<transit::Entry>{})}});
    // Not patched locally: the new topic comes with the next snapshot.
    return s->mutate("mutation/create-topic", std::move(payload),
                     fmt::format("Created {} ({} partitions, replication {}).", name, *parts, *rf));
  };
  return f;
}

formPtr addPartitionsForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  const std::string topic = selectedTopic(row);
  if (topic.empty()) return nullptr;
  // On the loop: what the last Topics load published, never the store.
  std::int64_t current = 0;
  const auto facts = factsNow(*s);
  // current stays 0 when the topic is not in the facts. The hint then omits the count, and the
  // Submit check below is skipped.
  if (auto it = facts->partitions.find(topic); it != facts->partitions.end()) current = it->second;
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "Add partitions to " + topic;
  f->Hint = current > 0 ? fmt::format("currently {}; partitions can only be added, never removed", current)
                        : "partitions can only be added, never removed";
  // The default new total is one more than the current total, or 1 when the current total is
  // unknown.
  f->Fields = {{.Label = "New total", .Value = fmt::format("{}", current + 1), .Numeric = true}};
  // Partitions cannot be removed again: the topic's name confirms it.
  f->Confirm = topic;
  f->Submit = [s, topic, current](const std::vector<std::string>& v) -> rt::Result<std::string> {
    auto n = positive(v.empty() ? "" : v[0], "partitions");
    if (!n) return rt::Fail(n.error());
    // For example, with 6 partitions a total of 6 is refused and 7 is sent.
    if (current > 0 && *n <= current) {
      return rt::Fail(rt::Errorf("the new total must be more than the current {}", current));
    }
    auto res = s->mutateApplied("mutation/create-partitions",
                                kwMap({{"topic", Value::String(topic)}, {"num-partitions", Value::Int(*n)}}),
                                fmt::format("{} now has {} partitions.", topic, *n));
    // Only a change applied at once gives the cached summary record the new partition count.
    return afterMutation(std::move(res), [&] {
      editTopicRecord(*s, topic, [n = *n](const Value& r) { return live::withFields(r, {{"partitions", Value::Int(n)}}); });
    });
  };
  return f;
}

formPtr deleteTopicForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  const std::string topic = selectedTopic(row);
  if (topic.empty()) return nullptr;
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = "Delete " + topic;
  f->Hint = "deletes the topic and every message in it; this cannot be undone";
  f->Confirm = topic;
  f->Danger = true;
  f->Submit = [s, topic](const std::vector<std::string>&) -> rt::Result<std::string> {
    auto res = s->mutateApplied("mutation/delete-topic", kwMap({{"topic", Value::String(topic)}}),
                                "Deleted " + topic + ".");
    return afterMutation(std::move(res), [&] {
      // The matching summary record is replaced by an empty Value.
      editTopicRecord(*s, topic, [](const Value&) { return Value(); });
      // topicFocus is a store field, so clearing it takes the lock. A focus on any other topic
      // stays as it is.
      s->withLock([&] {
        if (s->topicFocus == topic) s->topicFocus.clear();
      });
    });
  };
  return f;
}

std::optional<Value> topicConfigRecord(live::wsStore& s, std::string_view key) {
  // Only config rows (keys starting "tcfg|") are looked up, with one lock try; a busy store gives
  // nullopt, the same as a missing row.
  if (!key.starts_with("tcfg|")) return std::nullopt;
  return indexed(s, &live::wsStore::topicIndex, key);
}

formPtr editTopicConfigForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("tcfg|")) return nullptr;
  bool busy = false;
  auto rec = indexed(*s, &live::wsStore::topicIndex, row[0], &busy);
  // A busy store gets a dialog that says so, while a row missing from the index gets no dialog at
  // all.
  if (busy) return busyForm("Edit a topic setting");
  if (!rec) return nullptr;
  const std::string topic = strOf(kw(*rec, "topic"));
  const std::string setting = strOf(kw(*rec, "config"));
  const std::string current = strOf(kw(*rec, "value"));
  auto f = std::make_shared<tui::ActionForm>();
  if (live::boolOf(kw(*rec, "read-only?")) || live::boolOf(kw(*rec, "sensitive?"))) {
    f->Title = setting + " on " + topic;
    f->Hint = "read-only or sensitive; it cannot be changed here";
    return f;  // no fields, no submit: enter or escape closes it
  }
  // The setting's spec picks the field type: bool and choice settings get a list of options, and
  // int, long and double settings get a numeric field.
  const configSpec spec = configSpecFor(setting);
  tui::ActionField field{.Label = setting, .Value = current, .Hint = spec.hint(current)};
  using enum configKind;
  if (spec.kind == kindBool) field.Options = {"true", "false"};
  if (spec.kind == kindChoice) field.Options = spec.options;
  field.Numeric = spec.kind == kindInt || spec.kind == kindLong || spec.kind == kindDouble;
  // The field starts on the current value even when it is none of the
  // options (a combined policy, say): enter alone must never change it.
  f->Title = "Edit " + setting + " on " + topic;
  f->Hint = "was " + current;
  f->Fields = {std::move(field)};
  f->Submit = [s, spec, setting, current, topic](const std::vector<std::string>& v) -> rt::Result<std::string> {
    // The value is trimmed before it is checked and compared, so " 5 " against a current "5" is
    // refused as unchanged.
    const std::string value(rt::TrimSpace(v.empty() ? "" : v[0]));
    if (auto ok = spec.validate(value); !ok) return rt::Fail(rt::Errorf("{} {}", setting, ok.error().Text()));
    if (value == current) return rt::Fail(rt::Errorf("{} is already {}", setting, current));
    auto res = s->mutateIn(std::nullopt, "mutation/update-topic-config",
                           kwMap({{"topic", Value::String(topic)},
                                  {"config", Value::String(setting)},
                                  {"value", Value::String(value)}}),
                           fmt::format("{} on {} is now {}.", setting, topic, value));
    // A change applied at once is written into the cached topic config, with the value, the
    // default flag and the source updated.
    return afterMutation(std::move(res), [&] { applyTopicConfigChange(*s, topic, setting, value); });
  };
  return f;
}

formPtr skipOffsetForm(const std::shared_ptr<live::wsStore>& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("ga|")) return nullptr;
  bool busy = false;
  auto rec = indexed(*s, &live::wsStore::groupIndex, row[0], &busy);
  if (busy) return busyForm("Skip one message");
  if (!rec) return nullptr;
  const std::string group = strOf(kw(*rec, "group"));
  const std::string topic = strOf(kw(*rec, "topic"));
  const std::int64_t partition = live::i64(kw(*rec, "partition"));
  const std::int64_t offset = live::i64(kw(*rec, "offset"));
  const std::int64_t end = live::i64(kw(*rec, "end"));
  auto f = std::make_shared<tui::ActionForm>();
  f->Title = fmt::format("Skip one message: {} on {} partition {}", group, topic, partition);
  if (offset >= end) {
    // Nothing to skip: moving past the end would make the group miss the
    // next message written. Shown, not sent.
    f->Hint = fmt::format("the committed offset {} is already at the end ({}); there is no message to skip", offset,
                          end);
    return f;
  }
  f->Hint = fmt::format(
      "moves the committed offset from {} to {} (end {}); Zarvo applies it once the group has no active members",
      offset, offset + 1, end);
  // The skipped message is never read by the group: confirm it.
  f->Confirm = "skip";
  // Only group, topic and partition are sent; the offsets read above serve the hint and the end
  // check.
  f->Submit = [s, group, topic, partition](const std::vector<std::string>&) -> rt::Result<std::string> {
    return s->mutate("mutation/skip-group-offset",
                     kwMap({{"group", Value::String(group)},
                            {"topic", Value::String(topic)},
                            {"partition", Value::Int(partition)}}),
                     fmt::format("{} skipped one message on {} partition {}.", group, topic, partition));
  };
  return f;
}

bool editTopicRecord(live::wsStore& s, std::string_view topic, const std::function<Value(const Value&)>& replace) {
  // The patch gives nullopt when the data is not a map holding a summary map, or when no record's
  // topic matches. Otherwise it rebuilds summary.topic with the replaced records.
  return s.patchDomain("kafka/topic-summary", [&](const Value& data) -> std::optional<Value> {
    if (!data.IsMap()) return std::nullopt;
    const Value& summary = kw(data, "summary");
    if (!summary.IsMap()) return std::nullopt;
    auto [list, matched] = live::replaceWhere(
        live::asList(kw(summary, "topic")), [&](const Value& r) { return strOf(kw(r, "topic")) == topic; }, replace);
    if (!matched) return std::nullopt;
    Value newSummary = live::withFields(summary, {{"topic", Value::Vector(std::move(list))}});
    return live::withFields(data, {{"summary", newSummary}});
  });
}

bool applyTopicConfigChange(live::wsStore& s, std::string_view topic, std::string_view config,
                            std::string_view value) {
  // A record matches only on both topic and config name. The match gets the new value, is marked
  // as not default, and has its source set to DYNAMIC_TOPIC_CONFIG.
  return s.patchDomain("kafka/topic-config", [&](const Value& data) -> std::optional<Value> {
    auto [list, matched] = live::replaceWhere(
        live::asList(data),
        [&](const Value& m) { return strOf(kw(m, "topic")) == topic && strOf(kw(m, "config")) == config; },
        [&](const Value& m) {
          return live::withFields(m, {{"value", Value::String(value)},
                                      {"default?", Value::Bool(false)},
                                      {"source", Value::String("DYNAMIC_TOPIC_CONFIG")}});
        });
    if (!matched) return std::nullopt;
    return Value::Vector(std::move(list));
  });
}

std::vector<shell::RowAction> topicActions(const std::shared_ptr<live::wsStore>& s) {
  // bind turns a form builder into a row callback that carries the shared store.
  auto bind = [s](formPtr (*fn)(const std::shared_ptr<live::wsStore>&, const shell::Row&)) {
    return [s, fn](const shell::Row& row) { return fn(s, row); };
  };
  return {
      {.Key = "n", .Help = "new topic", .Form = bind(createTopicForm)},
      {.Key = "+", .Help = "add partitions to the selected topic", .Form = bind(addPartitionsForm)},
      {.Key = "ctrl+d", .Help = "delete the selected topic", .Form = bind(deleteTopicForm)},
      {.Key = "e", .Help = "edit the selected config (Config tab)", .Form = bind(editTopicConfigForm)},
  };
}

std::vector<shell::RowAction> groupActions(const std::shared_ptr<live::wsStore>& s) {
  return {{.Key = "+",
           .Help = "skip one message on the selected partition (Assignments tab)",
           .Form = [s](const shell::Row& row) { return skipOffsetForm(s, row); }}};
}

void withTopicActions(std::vector<shell::Resource>& resources, const std::shared_ptr<live::wsStore>& s) {
  for (auto& r : resources) {
    // Actions are replaced, not appended, on the resources keyed "groups" and "topics"; every
    // other resource keeps its own.
    if (r.Key == "groups") r.Actions = groupActions(s);
    if (r.Key == "topics") r.Actions = topicActions(s);
  }
}

}  // namespace views
