/*
 * Builds the sort-column tables for the Kafka list views: each sortCol pairs a column name with a
 * key function that turns one row into a sortValue. Record-map views use the textCol and numCol
 * makers over keyword lookups. The Groups assignment rows instead read field pointers that
 * readAssignFields located once per record, and their text columns also pass a second function
 * returning the row's text as a view. sortSpec and sortStateFor store and recall the chosen sort
 * per view and tab in the store's tabSorts, under sortMu.
 */
#include "internal/views/sort_columns.hpp"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <mutex>

#include "internal/live/values.hpp"
#include "internal/views/display.hpp"
#include "internal/views/records.hpp"
#include "rt/strconv.hpp"

namespace views {

using live::kw;
using live::strOf;
using transit::Value;

namespace {

using mapCols = std::vector<sortCol<Value>>;

// Key makers for record maps: the text (string or keyword name) or the
// number (integer or float, else 0) under a keyword.
sortCol<Value> textCol(std::string name, std::string key) {
  // The key is captured by value in the lambda, so the column outlives the argument strings.
  return {std::move(name), [key = std::move(key)](const Value& m) { return sortValue(strOf(kw(m, key))); }};
}
sortCol<Value> numCol(std::string name, std::string key) {
  return {std::move(name), [key = std::move(key)](const Value& m) { return sortValue(f64(kw(m, key))); }};
}

}  // namespace

namespace {

// The topic columns with the write rates read by `rates` (on first use).
std::vector<sortCol<Value>> topicSortColsWith(std::function<topicRateTable()> rates) {
  // Column order here is also the order of the names topicSortNames returns.
  return {
      textCol("Topic", "topic"),
      numCol("Parts", "partitions"),
      numCol("RF", "replication-factor"),
      numCol("Size", "bytes"),
      numCol("Messages", "messages"),
      // The series' newest points are read once per column table, on first use.
      {"Write/s",
       [read = std::move(rates), table = std::make_shared<std::optional<topicRateTable>>()](const Value& m) {
         // The shared_ptr gives every copy of this key function one cache, so read runs at most
         // once per table however many rows are keyed. A topic without a rate sorts as 0.
         if (!*table) *table = read();
         return sortValue(topicRateIn(**table, m).value_or(0));
       }},
      // Ascending lists the most recent write first and never-written topics last.
      {"Last write",
       [](const Value& m) {
         double x = f64(kw(m, "last-write"));
         // Negating a positive time makes ascending order put the newest first: 200 becomes -200,
         // which sorts before -100. A value of 0 or a missing value becomes +infinity, so those
         // topics go last.
         return sortValue(x > 0 ? -x : std::numeric_limits<double>::infinity());
       }},
      numCol("Status", "n-urp"),
  };
}

}  // namespace

std::vector<sortCol<Value>> topicSortCols(live::wsStore& s) {
  return topicSortColsWith([&s] { return topicWriteRates(s); });
}

// Only the names are read, so the null reader is never called.
std::vector<std::string> topicSortNames() { return sortNames(topicSortColsWith(nullptr)); }

std::vector<sortCol<Value>> configSortCols(std::string_view firstName) {
  // The first column reads the lowercased name as its key, so "Topic" reads :topic and "Broker"
  // reads :broker. Its display text is keyed through numOrStr.
  std::string firstKey = rt::ToLower(firstName);
  return {
      {std::string(firstName), [firstKey](const Value& m) { return numOrStr(live::display(kw(m, firstKey))); }},
      textCol("Config", "config"),
      {"Value",
       [](const Value& m) {
         // Every sensitive value keys as the same empty string, whatever value the record holds.
         if (live::boolOf(kw(m, "sensitive?"))) return sortValue(std::string());
         return numOrStr(strOf(kw(m, "value")));
       }},
      {"Default",
       [](const Value& m) { return sortValue(std::string(live::boolOf(kw(m, "default?")) ? "default" : "modified")); }},
      {"Editable",
       [](const Value& m) {
         // Default and Editable key on a word, so ascending order follows the words: "default"
         // before "modified", "editable" before "read-only".
         return sortValue(std::string(live::boolOf(kw(m, "read-only?")) ? "read-only" : "editable"));
       }},
      textCol("Source", "source"),
  };
}

std::vector<sortCol<Value>> groupSortCols() {
  return {
      textCol("Group", "group"),       textCol("State", "state"), numCol("Members", "n-active-members"),
      numCol("Topics", "n-topics"),    numCol("Lag", "lag"),      numCol("Read/s", "offset-delta"),
      numCol("Idle", "inactive-mins"),
  };
}

std::vector<sortCol<schemaSubject>> schemaSortCols(bool allRegistries) {
  std::vector<sortCol<schemaSubject>> cols{
      {"Subject", [](const schemaSubject& r) { return sortValue(r.subject); }},
  };
  // The Registry column is present only with allRegistries, so the index of each later column
  // shifts by one between the two tables.
  if (allRegistries) cols.push_back({"Registry", [](const schemaSubject& r) { return sortValue(r.registryLabel); }});
  cols.push_back({"Type", [](const schemaSubject& r) { return sortValue(r.typ); }});
  // Integer counts are cast to double throughout, because sortValue is built here from text or
  // from a double.
  cols.push_back({"Ver", [](const schemaSubject& r) { return sortValue(static_cast<double>(r.version)); }});
  cols.push_back({"Topic", [](const schemaSubject& r) { return sortValue(r.topic); }});
  cols.push_back({"Strategy", [](const schemaSubject& r) { return sortValue(strOf(kw(r.raw, "naming-strategy"))); }});
  cols.push_back({"Compat", [](const schemaSubject& r) { return sortValue(r.compatibility); }});
  return cols;
}

std::vector<sortCol<topicRoll>> topicRollSortCols(std::string_view focusedGroup) {
  std::vector<sortCol<topicRoll>> cols{{"Topic", [](const topicRoll& r) { return sortValue(r.topic); }}};
  // With a group pinned the Groups column is left out, so Parts becomes the second column.
  if (focusedGroup.empty()) {
    cols.push_back({"Groups", [](const topicRoll& r) { return sortValue(static_cast<double>(r.groups.size())); }});
  }
  cols.push_back({"Parts", [](const topicRoll& r) { return sortValue(static_cast<double>(r.parts)); }});
  cols.push_back({"Lag", [](const topicRoll& r) { return sortValue(static_cast<double>(r.lag)); }});
  cols.push_back({"Rate/s", [](const topicRoll& r) { return sortValue(r.rate); }});
  cols.push_back({"Idle", [](const topicRoll& r) { return sortValue(static_cast<double>(r.inact)); }});
  return cols;
}

assignFields readAssignFields(const Value& m) {
  // Every slot starts at this one static nil, so a field the record lacks reads as nil rather than
  // as a null pointer.
  static const Value nil;
  assignFields f{&nil, &nil, &nil, &nil, &nil, &nil, &nil, &nil, &nil, &nil};
  // A non-map record leaves all ten fields at nil.
  if (!m.IsMap()) return f;
  for (const auto& e : m.Entries()) {
    // Only keyword keys name fields. String keys with the same text are ignored.
    if (!e.key.IsKeyword()) continue;
    const std::string_view k = e.key.Text();
    // By length first, then the bytes of that length: a comparison of a
    // known length compiles to a few loads rather than a call.
    auto is = [&k]<std::size_t N>(const char (&name)[N]) { return std::memcmp(k.data(), name, N - 1) == 0; };
    // The slot stays null for a name of a known length that matches none of the fields, and then
    // nothing is stored.
    const Value** slot = nullptr;
    switch (k.size()) {
      case 3:
        // is compares only N-1 bytes, leaving out the literal's terminator. It is called only
        // inside the case for that exact length, so it never reads past k.
        slot = is("end") ? &f.end : is("lag") ? &f.lag : nullptr;
        break;
      case 5:
        slot = is("group") ? &f.group : is("topic") ? &f.topic : nullptr;
        break;
      case 6:
        slot = is("member") ? &f.member : is("offset") ? &f.offset : is("broker") ? &f.broker : nullptr;
        break;
      case 9:
        slot = is("partition") ? &f.partition : nullptr;
        break;
      case 12:
        // Field names differ from the keys here: offset-delta fills rate, and inactive-mins below
        // fills idle.
        slot = is("offset-delta") ? &f.rate : nullptr;
        break;
      case 13:
        slot = is("inactive-mins") ? &f.idle : nullptr;
        break;
      default:
        break;
    }
    // A slot is filled only while it still points at nil, so a later duplicate key never replaces
    // the first.
    if (slot != nullptr && *slot == &nil) *slot = &e.value;
  }
  return f;
}

std::vector<sortCol<assignRow>> assignSortCols(std::string_view focusedGroup) {
  // Keys read the fields the row found once, not the record again.
  using field = const Value* assignFields::*;
  // Member pointers let one maker serve any field: r.f.*at picks the pointer the row stored, and *
  // reads the value. The second function yields text only for strings and keywords, and an empty
  // view otherwise.
  auto text = [](std::string name, field at) -> sortCol<assignRow> {
    return {std::move(name), [at](const assignRow& r) { return sortValue(strOf(*(r.f.*at))); },
            [at](const assignRow& r) {
              const Value& v = *(r.f.*at);
              return v.IsString() || v.IsKeyword() ? v.Text() : std::string_view();
            }};
  };
  // Numeric columns pass no text function; a non-number reads through f64.
  auto num = [](std::string name, field at) -> sortCol<assignRow> {
    return {std::move(name), [at](const assignRow& r) { return sortValue(f64(*(r.f.*at))); }};
  };
  std::vector<sortCol<assignRow>> cols;
  if (focusedGroup.empty()) cols.push_back(text("Group", &assignFields::group));
  // Client comes from the row's own string, not from the record, so it has its own pair of
  // functions.
  cols.push_back({"Client", [](const assignRow& r) { return sortValue(r.client); },
                  [](const assignRow& r) { return std::string_view(r.client); }});
  cols.push_back(text("Topic", &assignFields::topic));
  cols.push_back(num("Part", &assignFields::partition));
  cols.push_back(num("Offset", &assignFields::offset));
  cols.push_back(num("End", &assignFields::end));
  cols.push_back(num("Lag", &assignFields::lag));
  cols.push_back(num("Rate/s", &assignFields::rate));
  cols.push_back(num("Idle", &assignFields::idle));
  cols.push_back(num("Broker", &assignFields::broker));
  return cols;
}

std::vector<sortCol<memberRow>> memberSortCols(std::string_view focusedGroup) {
  std::vector<sortCol<memberRow>> cols;
  if (focusedGroup.empty()) cols.push_back({"Group", [](const memberRow& r) { return sortValue(r.group); }});
  cols.push_back({"Client", [](const memberRow& r) { return sortValue(strOf(kw(r.m, "client"))); }});
  cols.push_back({"Host", [](const memberRow& r) { return sortValue(strOf(kw(r.m, "host"))); }});
  cols.push_back({"Lag", [](const memberRow& r) { return sortValue(f64(kw(r.m, "lag"))); }});
  cols.push_back({"Parts", [](const memberRow& r) { return sortValue(f64(kw(r.m, "n-assignments"))); }});
  return cols;
}

// Broker ids go through numOrStr, while Status keys on the words "in-sync" or "URP".
std::vector<sortCol<brokerRow>> brokerSortCols() {
  return {
      {"Broker", [](const brokerRow& r) { return numOrStr(r.id); }},
      {"Status", [](const brokerRow& r) { return sortValue(std::string(r.roll.inSync ? "in-sync" : "URP")); }},
      {"Host", [](const brokerRow& r) { return sortValue(strOf(kw(r.b, "host"))); }},
      {"Port", [](const brokerRow& r) { return sortValue(f64(kw(r.b, "port"))); }},
      {"Rack", [](const brokerRow& r) { return sortValue(strOf(kw(r.b, "rack"))); }},
      {"Leader disk", [](const brokerRow& r) { return sortValue(static_cast<double>(r.roll.leader)); }},
      {"Replica disk", [](const brokerRow& r) { return sortValue(static_cast<double>(r.roll.replica)); }},
  };
}

std::function<void(const shell::SortState&)> sortSpec(const std::shared_ptr<live::wsStore>& s, std::string view) {
  // Holds only a weak_ptr, so the callback does not keep the store alive. Once the store is gone,
  // lock fails and the choice is dropped.
  return [weak = std::weak_ptr<live::wsStore>(s), view = std::move(view)](const shell::SortState& st) {
    auto store = weak.lock();
    if (!store) return;
    std::lock_guard lk(store->sortMu);
    // The (view, tab) slot is overwritten, so only the latest choice for each tab is kept.
    store->tabSorts[live::sortSlot{view, st.Tab}] = live::sortChoice{
        .Tab = st.Tab, .Name = st.Name, .Col = st.Col, .Desc = st.Desc, .Keys = st.Keys, .ShowKeys = st.ShowKeys};
  };
}

shell::SortState sortStateFor(live::wsStore& s, std::string_view view, int tab) {
  std::lock_guard lk(s.sortMu);
  auto it = s.tabSorts.find(live::sortSlot{std::string(view), tab});
  // With nothing stored, a default-built state with ShowKeys off is returned.
  if (it == s.tabSorts.end()) return shell::SortState{.ShowKeys = false};
  const auto& c = it->second;
  return shell::SortState{
      .Tab = c.Tab, .Name = c.Name, .Col = c.Col, .Desc = c.Desc, .Keys = c.Keys, .ShowKeys = c.ShowKeys};
}

}  // namespace views
