/*
 * Tests inspect_sort through its public functions: column naming from record values, the
 * field-to-title mapping, time formatting, and record order. sampleRec builds records with an
 * optional :value, and obj builds maps from name/value pairs. fixedPlus prepends the five fixed
 * names to the expected value-column names. Order cases compare only the resulting offsets.
 */
#include "internal/views/inspect_sort.hpp"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using transit::Value;

using testdata::K;

// A record: offset, partition, timestamp, key and (when given) value.
Value sampleRec(std::int64_t off, std::int64_t p = 0, std::int64_t ts = 0, Value key = Value(),
          std::optional<Value> value = std::nullopt) {
  std::vector<transit::Entry> e = {{K("offset"), Value::Int(off)},
                                   {K("partition"), Value::Int(p)},
                                   {K("timestamp"), Value::Int(ts)},
                                   {K("key"), std::move(key)}};
  // With no value given there is no :value entry, which the column scan treats like a nil one.
  if (value) e.push_back({K("value"), *value});
  return Value::Map(std::move(e));
}
Value obj(std::initializer_list<std::pair<const char*, Value>> kv) {
  std::vector<transit::Entry> e;
  for (const auto& [k, v] : kv) e.push_back({K(k), v});
  return Value::Map(std::move(e));
}

std::vector<std::string> fixedPlus(std::vector<std::string> more) {
  std::vector<std::string> v = kInspectFixedNames;
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

TEST(InspectSort, ColumnNames) {
  struct Case {
    const char* name;
    std::vector<Value> records;
    std::vector<std::string> want;
  } cases[] = {
      {"no records", {}, fixedPlus({"Value"})},
      {"text values", {sampleRec(1, 0, 0, Value(), Value::String("a")), sampleRec(2, 0, 0, Value(), Value::String(""))},
       fixedPlus({"Value"})},
      {"maps and texts",
       {sampleRec(1, 0, 0, Value(), obj({{"id", Value::Int(1)}})), sampleRec(2, 0, 0, Value(), Value::String("x"))},
       fixedPlus({"id", "Value"})},
      {"absent and nil values among maps",
       {sampleRec(1, 0, 0, Value(), obj({{"name", Value::Int(1)}, {"id", Value::Int(1)}})), sampleRec(2),
        sampleRec(3, 0, 0, Value(), Value())},
       fixedPlus({"id", "name"})},
      {"fixed names as keys",
       {sampleRec(1, 0, 0, Value(), obj({{"offset", Value::Int(1)}, {"VALUE", Value::Int(1)}}))},
       fixedPlus({"value.VALUE", "value.offset"})},
      {"names equal ignoring case", {sampleRec(1, 0, 0, Value(), obj({{"name", Value::Int(1)}, {"Name", Value::Int(1)}}))},
       fixedPlus({"Name", "name (2)"})},
      {"a key and value.key",
       {sampleRec(1, 0, 0, Value(), Value::Map({{K("key"), Value::Int(1)}, {Value::String("value.key"), Value::Int(2)}}))},
       fixedPlus({"value.key", "value.key (2)"})},
      {"non-text keys by display", {sampleRec(1, 0, 0, Value(), Value::Map({{Value::Int(7), Value::Int(1)}}))},
       fixedPlus({"7"})},
  };
  for (const auto& c : cases) EXPECT_EQ(inspectSortNames(c.records), c.want) << c.name;
}

TEST(InspectSort, TitlesByField) {
  // The :key field maps to value.key since key is a fixed name, while id keeps its own text.
  std::vector<Value> r = {sampleRec(1, 0, 0, Value(), Value::Map({{K("key"), Value::Int(1)}, {K("id"), Value::Int(2)}}))};
  std::map<std::string, std::string> want = {{"id", "id"}, {"key", "value.key"}};
  EXPECT_EQ(inspectValueTitles(r), want);
}

TEST(InspectSort, RecordTime) {
  // TZ is forced to UTC so the local-time formatting gives a fixed result. The previous TZ, or its
  // absence, is restored afterwards, and tzset is rerun so later tests see the usual zone.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(recordTime(1709647629000), "2024-03-05 14:07:09");
  EXPECT_EQ(recordTime(0), "");
  EXPECT_EQ(recordTime(-5), "");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

std::vector<std::int64_t> offsets(const std::vector<Value>& rs) {
  std::vector<std::int64_t> out;
  // Assumes every record carries an :offset.
  for (const Value& r : rs) out.push_back(r.FindKeyword("offset")->AsInt());
  return out;
}

TEST(InspectSort, Order) {
  // Timestamps 2000, 3000, 0, 1000: ascending Age sorts by -3000, -2000, -1000, -0, giving offsets
  // 2, 1, 4, 3.
  std::vector<Value> times = {sampleRec(1, 0, 2000), sampleRec(2, 0, 3000), sampleRec(3, 0, 0), sampleRec(4, 0, 1000)};
  std::vector<Value> keys = {sampleRec(1, 0, 0, Value::Int(10)), sampleRec(2, 0, 0, Value::Int(9)), sampleRec(3, 0, 0, Value::String("b"))};
  std::vector<Value> fields = {sampleRec(1, 0, 0, Value(), obj({{"n", Value::Int(10)}})),
                               sampleRec(2, 0, 0, Value(), obj({{"n", Value::Int(9)}})),
                               sampleRec(3, 0, 0, Value(), obj({{"n", Value::String("b")}}))};
  // Two records share offset 5. The unknown sort name falls back to Offset ascending with Desc
  // dropped, and the tie goes to partition: 4, then 5 in partition 0, then 5 in partition 1.
  std::vector<Value> ties = {sampleRec(5, 1), sampleRec(5, 0), sampleRec(4, 2)};
  // Each record's value holds an offset field opposite its own offset, so Offset and value.offset
  // sort them in opposite orders.
  std::vector<Value> shadow = {sampleRec(2, 0, 0, Value(), obj({{"offset", Value::Int(1)}})),
                               sampleRec(1, 0, 0, Value(), obj({{"offset", Value::Int(2)}}))};
  // In the Value column the map is empty text and the texts compare lowered: "", "a", "b" gives
  // offsets 2, 3, 1.
  std::vector<Value> mixed = {sampleRec(1, 0, 0, Value(), Value::String("b")), sampleRec(2, 0, 0, Value(), obj({{"a", Value::Int(1)}})),
                              sampleRec(3, 0, 0, Value(), Value::String("A"))};
  struct Case {
    const char* name;
    const std::vector<Value>* records;
    std::string col;
    bool desc;
    std::vector<std::int64_t> want;
  } cases[] = {
      {"default", &times, "", false, {1, 2, 3, 4}},
      {"age ascending: newest first, no time last", &times, "Age", false, {2, 1, 4, 3}},
      {"timestamp ascending", &times, "Timestamp", false, {3, 4, 1, 2}},
      {"timestamp descending", &times, "Timestamp", true, {2, 1, 4, 3}},
      {"keys compare as text", &keys, "Key", false, {1, 2, 3}},
      {"value fields: numbers by value, before texts", &fields, "n", false, {2, 1, 3}},
      {"value fields descending", &fields, "n", true, {3, 1, 2}},
      {"unknown column: offset, then partition", &ties, "gone", true, {4, 5, 5}},
      {"Offset is the record offset", &shadow, "Offset", false, {1, 2}},
      {"value.offset is the field", &shadow, "value.offset", false, {2, 1}},
      {"Value: maps as empty text first", &mixed, "Value", false, {2, 3, 1}},
  };
  for (const auto& c : cases) {
    shell::SortState st{.Name = c.col, .Desc = c.desc};
    EXPECT_EQ(offsets(sortedRecords(*c.records, st)), c.want) << c.name;
  }
  // The middle record of the fallback order must be the partition-0 one, and the input list must
  // keep its order since sortedRecords returns a new list.
  auto tied = sortedRecords(ties, shell::SortState{.Name = "gone", .Desc = true});
  EXPECT_EQ(tied[1].FindKeyword("partition")->AsInt(), 0);
  EXPECT_EQ(offsets(ties), (std::vector<std::int64_t>{5, 5, 4}));  // the caller's list keeps its order
}

}  // namespace
}  // namespace views
