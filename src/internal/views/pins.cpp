#include "internal/views/pins.hpp"

#include <mutex>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "internal/views/records.hpp"
#include "internal/views/styles.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

std::pair<std::string, std::string> pins(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return {s.topicFocus, s.groupFocus};
}

std::set<std::string> groupsForTopic(live::wsStore& s, std::string_view topic) {
  std::set<std::string> out;
  if (topic.empty()) return out;
  for (const auto& r : groupAssignmentRecords(s, "")) {
    if (strOf(kw(r, "topic")) == topic) out.insert(strOf(kw(r, "group")));
  }
  return out;
}

std::set<std::string> topicsForGroup(live::wsStore& s, std::string_view group) {
  std::set<std::string> out;
  if (group.empty()) return out;
  for (const auto& r : groupAssignmentRecords(s, group)) out.insert(strOf(kw(r, "topic")));
  return out;
}

std::optional<std::set<std::string>> pinnedGroups(live::wsStore& s) {
  auto [topic, group] = pins(s);
  if (topic.empty()) return std::nullopt;
  return groupsForTopic(s, topic);
}

std::vector<Value> assignmentsForPins(live::wsStore& s, std::string_view group) {
  auto recs = groupAssignmentRecords(s, group);
  const std::string topic = pins(s).first;
  if (topic.empty()) return recs;
  std::vector<Value> out;
  for (auto& r : recs) {
    if (strOf(kw(r, "topic")) == topic) out.push_back(std::move(r));
  }
  return out;
}

std::string pinSubject(live::wsStore& s, std::string_view name) {
  const std::string topic = pins(s).first;
  if (!name.empty() && !topic.empty() && name != topic) return fmt::format("{} on {}", name, topic);
  if (!name.empty()) return std::string(name);
  return topic;
}

bool pinTopicRow(live::wsStore& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("t|")) return false;
  std::string topic = row[0].substr(2);
  std::lock_guard lk(s.mu);
  if (s.topicFocus == topic) {
    s.topicFocus.clear();
  } else {
    s.topicFocus = std::move(topic);
  }
  return true;
}

std::string pinLabel(live::wsStore& s) {
  std::string topic, group;
  // Drawn with every header: never wait long for a busy feed.
  if (!s.tryLockFor(live::kUILockWait)) return "";
  topic = s.topicFocus;
  group = s.groupFocus;
  s.mu.unlock();
  if (!topic.empty() && !group.empty()) return fmt::format("topic {}, group {}", topic, group);
  if (!topic.empty()) return "topic " + topic;
  if (!group.empty()) return "group " + group;
  return "";
}

void clearPins(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  s.topicFocus.clear();
  s.groupFocus.clear();
}

namespace {

int internalNames(const Value& topicData, const Value& groupData) {
  int n = 0;
  for (const auto& t : live::asList(live::at(topicData, {"summary", "topic"}))) {
    if (isInternalName(strOf(kw(t, "topic")))) ++n;
  }
  for (const auto& g : live::asList(live::at(groupData, {"summary", "group"}))) {
    if (isInternalName(strOf(kw(g, "group")))) ++n;
  }
  return n;
}

}  // namespace

std::string internalLabel(live::wsStore& s) {
  if (!s.hideInternal.load()) return "";
  return fmt::format("hidden ({})", internalNames(s.domain("kafka/topic-summary"), s.domain("kafka/group-summary")));
}

std::function<std::string()> cachedInternalLabel(const std::shared_ptr<live::wsStore>& s) {
  struct cache {
    std::mutex mu;
    Value topics, groups;  // held, so their storage is not reused while cached
    bool have = false;
    int n = 0;
  };
  return [s, c = std::make_shared<cache>()]() -> std::string {
    if (!s->hideInternal.load()) return "";
    Value t = s->domain("kafka/topic-summary"), g = s->domain("kafka/group-summary");
    std::lock_guard lk(c->mu);
    if (!c->have || t.StorageId() != c->topics.StorageId() || g.StorageId() != c->groups.StorageId() ||
        t.StorageId() == nullptr || g.StorageId() == nullptr) {
      c->n = internalNames(t, g);
      c->topics = std::move(t);
      c->groups = std::move(g);
      c->have = true;
    }
    return fmt::format("hidden ({})", c->n);
  };
}

void toggleInternal(live::wsStore& s) {
  s.hideInternal.store(!s.hideInternal.load());
  s.signal();
}

bool groupRowToggle(const shell::Row& row) {
  if (row.empty()) return false;
  return row[0].starts_with("ga|") || row[0].starts_with("gacl|");
}

std::vector<shell::TreeItem> emptyForFocus(std::string_view what, std::string_view focus) {
  std::string text = fmt::format("no {} for {}", what, focus);
  return {shell::TreeItem{.Line = viewStyles()->muted.Render(text), .Plain = text}};
}

std::vector<shell::TreeItem> emptyRow(std::string_view text) {
  return {shell::TreeItem{.Line = viewStyles()->muted.Render(std::string(text)), .Plain = "none"}};
}

}  // namespace views
