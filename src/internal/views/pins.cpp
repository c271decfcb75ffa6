/*
 * Reads and edits the topic and group pins and the hide-internal flag kept in the store, and
 * derives from them the filters and header texts the Kafka views use. Direct readers such as pins
 * and pinLabel wait for the store lock. Edits go through tryEdit, which writes at once when the
 * lock is free, or otherwise leaves the change for whoever locks next. loopFocusHeader builds
 * closures for the loop that share one private state block: pinLabel makes the frame's single lock
 * try and caches the pins and summaries, and internalLabel counts internal names from that cache.
 * Narrowing helpers filter groupAssignmentRecords by the pinned topic.
 */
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
  // Both pins are copied under one lock, so the pair is read at a single moment.
  std::lock_guard lk(s.mu);
  return {s.topicFocus, s.groupFocus};
}

std::set<std::string> groupsForTopic(live::wsStore& s, std::string_view topic) {
  std::set<std::string> out;
  // An empty topic answers with no groups without scanning; the set removes duplicate group names.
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

// nullopt means no topic pinned (no filter), which differs from an empty set: a pinned topic that
// no group reads.
std::optional<std::set<std::string>> pinnedGroups(live::wsStore& s) {
  auto [topic, group] = pins(s);
  if (topic.empty()) return std::nullopt;
  return groupsForTopic(s, topic);
}

std::vector<Value> assignmentsForPins(live::wsStore& s, std::string_view group) {
  auto recs = groupAssignmentRecords(s, group);
  const std::string topic = pins(s).first;
  // With no topic pinned, all the group's records are returned; otherwise only the matching ones
  // are moved out, in order.
  if (topic.empty()) return recs;
  std::vector<Value> out;
  for (auto& r : recs) {
    if (strOf(kw(r, "topic")) == topic) out.push_back(std::move(r));
  }
  return out;
}

std::string pinSubject(live::wsStore& s, std::string_view name) {
  const std::string topic = pins(s).first;
  // For example, name "g1" and topic "orders" give "g1 on orders". A name equal to the topic gives
  // just the name, and an empty name gives the topic, which is itself "" when nothing is pinned.
  if (!name.empty() && !topic.empty() && name != topic) return fmt::format("{} on {}", name, topic);
  if (!name.empty()) return std::string(name);
  return topic;
}

bool pinTopicRow(live::wsStore& s, const shell::Row& row) {
  if (row.empty() || !row[0].starts_with("t|")) return false;
  // On the loop: written now when the store is free, else by whoever takes
  // the lock next.
  s.tryEdit([topic = row[0].substr(2)](live::wsStore& st) {
    if (st.topicFocus == topic) {
      st.topicFocus.clear();
    } else {
      st.topicFocus = topic;
    }
  });
  return true;
}

namespace {

// Works from plain strings, so it serves both the locked read and the loop's cached copies.
std::string labelOf(const std::string& topic, const std::string& group) {
  if (!topic.empty() && !group.empty()) return fmt::format("topic {}, group {}", topic, group);
  if (!topic.empty()) return "topic " + topic;
  if (!group.empty()) return "group " + group;
  return "";
}

// Runs with the store lock held, through tryEdit.
void clearPinsEdit(live::wsStore& s) {
  s.topicFocus.clear();
  s.groupFocus.clear();
}

}  // namespace

std::string pinLabel(live::wsStore& s) {
  std::lock_guard lk(s.mu);
  return labelOf(s.topicFocus, s.groupFocus);
}

void clearPins(live::wsStore& s) { s.tryEdit(clearPinsEdit); }

namespace {

// Each topic and each group whose name isInternalName accepts adds one; a topic and a group that
// share a name count twice.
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
  // Reads both summaries from the store on every call, with no cache.
  return fmt::format("hidden ({})", internalNames(s.domain("kafka/topic-summary"), s.domain("kafka/group-summary")));
}

focusHeader loopFocusHeader(const std::shared_ptr<live::wsStore>& s) {
  // What the frame's one try read, and the count kept until a summary is
  // replaced. The summaries are held, so their storage is not reused while
  // the count is kept.
  struct state {
    std::mutex mu;
    std::string topic, group;
    Value topics, groups;
    bool counted = false;
    Value countedTopics, countedGroups;
    int n = 0;
  };
  // Shared by the closures, so the label and count read what pinLabel last cached; state::mu
  // guards it.
  auto c = std::make_shared<state>();
  focusHeader h;
  h.pinLabel = [s, c]() -> std::string {
    std::lock_guard lk(c->mu);
    if (s->mu.try_lock()) {
      // Runs queued edits first, so a pin written by tryEdit shows in this same frame.
      s->runDeferredLocked();
      c->topic = s->topicFocus;
      c->group = s->groupFocus;
      // Summaries are copied only while names are hidden; otherwise the old copies stay unused.
      if (s->hideInternal.load()) {
        const auto* t = s->domainEntry("kafka/topic-summary");
        const auto* g = s->domainEntry("kafka/group-summary");
        c->topics = t != nullptr ? t->data : Value();
        c->groups = g != nullptr ? g->data : Value();
      }
      s->mu.unlock();
    }  // busy: the last frame's values
    return labelOf(c->topic, c->group);
  };
  h.clearPins = [s] {
    s->tryEdit(clearPinsEdit);
    s->signal();
  };
  h.internalLabel = [s, c]() -> std::string {
    // The flag is atomic, so it is read before the cache lock is taken.
    if (!s->hideInternal.load()) return "";
    std::lock_guard lk(c->mu);
    const Value& t = c->topics;
    const Value& g = c->groups;
    // Recounts the first time, when either summary now has different storage from the one counted,
    // or when either has no storage (nil), so nil summaries are counted afresh every time.
    if (!c->counted || t.StorageId() != c->countedTopics.StorageId() ||
        g.StorageId() != c->countedGroups.StorageId() || t.StorageId() == nullptr || g.StorageId() == nullptr) {
      c->n = internalNames(t, g);
      c->countedTopics = t;
      c->countedGroups = g;
      c->counted = true;
    }
    return fmt::format("hidden ({})", c->n);
  };
  return h;
}

void toggleInternal(live::wsStore& s) {
  // The signal makes the views redraw under the new filter.
  s.hideInternal.store(!s.hideInternal.load());
  s.signal();
}

bool groupRowToggle(const shell::Row& row) {
  if (row.empty()) return false;
  // Only the "ga|" and "gacl|" prefixes count; an empty row is not handled.
  return row[0].starts_with("ga|") || row[0].starts_with("gacl|");
}

std::vector<shell::TreeItem> emptyForFocus(std::string_view what, std::string_view focus) {
  std::string text = fmt::format("no {} for {}", what, focus);
  return {shell::TreeItem{.Line = viewStyles()->muted.Render(text), .Plain = text}};
}

std::vector<shell::TreeItem> emptyRow(std::string_view text) {
  // The shown text is the argument, while Plain is always "none".
  return {shell::TreeItem{.Line = viewStyles()->muted.Render(std::string(text)), .Plain = "none"}};
}

}  // namespace views
