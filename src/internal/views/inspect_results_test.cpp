/*
 * Tests the Inspect view's record table, status line and record detail against a sampleState
 * driven through begin, addBatch, ack, progress, complete and cancelStream. Helpers build records
 * as keyword maps holding topic, offset, partition, timestamp, key and an optional value. Each
 * test starts from a fresh state. The status cases also run one state per case, so no earlier
 * request leaks into a later tab strip.
 */
#include "internal/views/inspect_results.hpp"

#include <gtest/gtest.h>

#include "internal/views/text.hpp"

namespace views {
namespace {

using transit::Value;
using live::sampleQuery;
using live::sampleState;

Value kw(std::string_view k) { return Value::Keyword(k); }
// Builds a record map in the fixed key order topic, offset, partition, timestamp, key. With no
// value, the :value entry is left out entirely; a nil entry is never added.
Value rec(std::string topic, std::int64_t off, std::int64_t p, Value key, std::optional<Value> value) {
  // Timestamp is always 0, so recordTime gives "" and the Age and Timestamp cells in these tests
  // stay empty.
  std::vector<transit::Entry> e = {{kw("topic"), Value::String(topic)},
                                   {kw("offset"), Value::Int(off)},
                                   {kw("partition"), Value::Int(p)},
                                   {kw("timestamp"), Value::Int(0)},
                                   {kw("key"), std::move(key)}};
  if (value) e.push_back({kw("value"), *value});
  return Value::Map(std::move(e));
}
// A two-field map value, giving the table an id column and a name column.
Value idName(Value id, std::string name) {
  return Value::Map({{kw("id"), std::move(id)}, {kw("name"), Value::String(name)}});
}

// Renders each column as Title/Width, so one comparison checks names, order and widths together.
std::vector<std::string> titles(const shell::DynamicData& d) {
  std::vector<std::string> t;
  for (const auto& c : d.Columns) t.push_back(c.Title + "/" + std::to_string(c.Width));
  return t;
}

// With no request at all, only Offset, Key and Value are shown. publish is set with no names, so
// the fixed sort names apply, and the status is empty.
TEST(InspectResults, TableBeforeAnyRequest) {
  sampleState s;
  inspectBuild b;
  auto d = inspectTable(s, {}, {}, b);
  EXPECT_EQ(titles(d), (std::vector<std::string>{"Offset/12", "Key/20", "Value/60"}));
  EXPECT_TRUE(d.Rows.empty());
  EXPECT_TRUE(b.publish);
  EXPECT_TRUE(b.names.empty());
  EXPECT_EQ(inspectStatus(s), "");
}

// Offsets 7, 3 and 5 come back as rows 3, 5, 7 because an empty SortState sorts by Offset
// ascending. Each row has nine cells: the eight columns plus the trailing topic.
TEST(InspectResults, ColumnsWidthsAndCells) {
  sampleState s;
  auto [id, t] = s.begin("t", {.topics = {"t"}});
  s.addBatch(id, Value::Vector({rec("t", 7, 1, Value::String("k1"), idName(Value::Int(1), std::string(100, 'x'))),
                                rec("t", 3, 0, Value(), Value::String("plain")),
                                rec("t", 5, 0, Value::Int(9), std::nullopt)}));
  inspectBuild b;
  auto d = inspectTable(s, {}, {}, b);
  EXPECT_EQ(titles(d), (std::vector<std::string>{"Offset/12", "P/3", "Age/5", "Timestamp/19", "Key/20", "id/8",
                                                 "name/40", "Value/60"}));
  ASSERT_EQ(d.Rows.size(), 3u);
  // The nil key and the zero timestamp leave the Key, Age and Timestamp cells empty; P is the
  // partition, and the plain text lands in Value.
  EXPECT_EQ(d.Rows[0], (shell::Row{"3", "0", "", "", "", "", "", "plain", "t"}));
  // The record without :value leaves both value-field cells and the Value cell empty; its Int key
  // shows as 9.
  EXPECT_EQ(d.Rows[1], (shell::Row{"5", "0", "", "", "9", "", "", "", "t"}));
  // Cell 5 is the id column of the map-valued record at offset 7.
  EXPECT_EQ(d.Rows[2][5], "1");
  EXPECT_EQ(d.Rows[2][7], "");  // a map value leaves the Value cell empty
  // Value is among the names because one record's value is plain text, not a map.
  EXPECT_EQ(b.names, (std::vector<std::string>{"Offset", "P", "Age", "Timestamp", "Key", "id", "name", "Value"}));
  EXPECT_EQ(b.records, 3u);
}

// A failed latest request must not show the records of the earlier completed one. publish stays
// false, so the previously published sort names are kept, and the status carries the tab strip and
// the error.
TEST(InspectResults, FailedRequestShowsItsErrorNotOldRecords) {
  sampleState s;
  auto [a, ta] = s.begin("t", {.topics = {"t"}});
  s.addBatch(a, Value::Vector({rec("t", 1, 0, Value(), Value::String("old"))}));
  s.complete(a, Value(), Value(), false, "");
  auto [b, tb] = s.begin("u", {.topics = {"u"}});
  // timeoutIfStalled reports true here, and from then on the fresh request reads as failed with
  // the timeout message.
  EXPECT_TRUE(s.timeoutIfStalled(b, tb));
  inspectBuild build;
  auto d = inspectTable(s, {}, {}, build);
  EXPECT_TRUE(d.Rows.empty());
  EXPECT_FALSE(build.publish);
  EXPECT_EQ(stripANSI(inspectStatus(s)),
            "tabs ([ ]):  t  [u]\nsample query failed: no response from server (query timed out)");
}

TEST(InspectResults, StatusLines) {
  // Builds a one-entry cursor list. The streaming status shows consumed minus from as scanned,
  // e.g. 30 − 10 = 20.
  auto cur = [](std::int64_t from, std::int64_t consumed, std::int64_t end) {
    return Value::Vector({Value::Map(
        {{kw("from"), Value::Int(from)}, {kw("consumed"), Value::Int(consumed)}, {kw("end"), Value::Int(end)}})});
  };
  // In the streaming limit cases the outcome follows the numbers. 5000 scanned reaching limitScan
  // 5000 reads as scan limit, and 500 records reaching limit 500 reads as result limit. With more
  // false, a cursor short of its end (5000 of 9000) reads as stopped, while one at its end reads
  // as exhausted.
  struct Case {
    const char* name;
    sampleQuery q;
    int records;
    std::function<void(sampleState&, const std::string&)> step;
    std::string want;
  } cases[] = {
      {"sent", {.topics = {"t"}}, 0, [](sampleState&, const std::string&) {}, "⟳ querying t … (sent, 0 records)"},
      {"queued", {.topics = {"t"}}, 0, [](sampleState& s, const std::string& id) { s.ack(id, true); },
       "⟳ querying t … (queued, 0 records)"},
      {"running", {.topics = {"t"}}, 2, [](sampleState& s, const std::string& id) { s.ack(id, false); },
       "⟳ querying t … (running, 2 records)"},
      {"more", {.topics = {"t"}}, 100,
       [&](sampleState& s, const std::string& id) { s.complete(id, cur(0, 5, 9), Value(), true, ""); },
       "✓ 100 records — t · more available (press c to continue)"},
      {"done", {.topics = {"t"}}, 3, [](sampleState& s, const std::string& id) { s.complete(id, Value(), Value(), false, ""); },
       "✓ 3 records — t"},
      {"streaming", {.topics = {"t"}, .streaming = true}, 4,
       [&](sampleState& s, const std::string& id) { s.progress(id, cur(10, 30, 90), Value()); },
       "⟳ streaming t … (4 records, 20 scanned) · x to cancel"},
      {"cancelling", {.topics = {"t"}, .streaming = true}, 0, [](sampleState& s, const std::string&) { s.cancelStream(); },
       "⟳ cancelling t … (0 records, 0 scanned) · x to cancel"},
      {"scan limit", {.topics = {"t"}, .streaming = true, .limit = "500", .limitScan = "5000"}, 12,
       [&](sampleState& s, const std::string& id) { s.complete(id, cur(0, 5000, 9000), Value(), true, ""); },
       "✓ 12 records — t (streaming scan limit)"},
      {"result limit", {.topics = {"t"}, .streaming = true, .limit = "500", .limitScan = "5000"}, 500,
       [&](sampleState& s, const std::string& id) { s.complete(id, cur(0, 10, 9000), Value(), true, ""); },
       "✓ 500 records — t (streaming result limit)"},
      {"stopped", {.topics = {"t"}, .streaming = true, .limit = "500"}, 12,
       [&](sampleState& s, const std::string& id) { s.complete(id, cur(0, 5000, 9000), Value(), false, ""); },
       "✓ 12 records — t (streaming stopped)"},
      {"exhausted", {.topics = {"t"}, .streaming = true, .limit = "500"}, 500,
       [&](sampleState& s, const std::string& id) { s.complete(id, cur(0, 9000, 9000), Value(), false, ""); },
       "✓ 500 records — t (streaming exhausted)"},
      {"cancelled", {.topics = {"t"}, .streaming = true}, 1,
       [&](sampleState& s, const std::string& id) {
         // Cancelling before the completion makes it read as cancelled, even though more is passed
         // as true.
         s.cancelStream();
         s.complete(id, cur(0, 9000, 9000), Value(), true, "");
       },
       "✓ 1 records — t (streaming cancelled)"},
  };
  // Each case gets its own state, begins one request on topic t and adds `records` empty maps
  // (only their count matters). It then runs its step before reading the status.
  for (const auto& c : cases) {
    sampleState s;
    auto [id, t] = s.begin("t", c.q);
    std::vector<Value> recs(static_cast<std::size_t>(c.records), Value::Map({}));
    s.addBatch(id, Value::Vector(recs));
    c.step(s, id);
    EXPECT_EQ(inspectStatus(s), c.want) << c.name;
  }
}

// Three requests are begun, and cycle(-1) moves the selection from the latest, c, back to b. The
// strip brackets b and the status line describes it. A window follows a middle dot, extra topics
// show as +N, and streaming shows as stream.
TEST(InspectResults, TabStripMarksTheSelectedRequest) {
  sampleState s;
  s.begin("a", {.topics = {"a"}});
  s.begin("b", {.topics = {"b"}, .window = "Last hour"});
  s.begin("c", {.topics = {"c", "d"}, .streaming = true});
  s.cycle(-1);
  EXPECT_EQ(stripANSI(inspectStatus(s)),
            "tabs ([ ]):  a  [b·Last hour]  c+1·stream \n⟳ querying b … (sent, 0 records)");
}

// The two records share partition 0 and offset 4 and differ only in topic, so the row id needs the
// trailing topic cell to tell them apart.
TEST(InspectResults, DetailFollowsTopicPartitionAndOffset) {
  sampleState s;
  auto [id, t] = s.begin("a, b", {.topics = {"a", "b"}});
  s.addBatch(id, Value::Vector({rec("a", 4, 0, Value::String("k"), idName(Value::Int(1), "from a")),
                                rec("b", 4, 0, Value::String("k"), idName(Value::Int(2), "from b"))}));
  inspectBuild b;
  auto d = inspectTable(s, {}, {}, b);
  ASSERT_EQ(d.Rows.size(), 2u);
  EXPECT_NE(inspectRowID(d.Rows[0]), inspectRowID(d.Rows[1]));
  // The detail lists the record's keys in byte order. The map value appears as an empty value line
  // followed by its fields indented two spaces.
  auto detail = inspectDetail(s, d.Rows[1]);
  std::vector<shell::SummaryItem> want = {{"key", "k"},           {"offset", "4"}, {"partition", "0"},
                                          {"timestamp", "0"},     {"topic", "b"},  {"value", ""},
                                          {"  id", "2"},          {"  name", "from b"}};
  ASSERT_EQ(detail.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(detail[i].Label, want[i].Label);
    EXPECT_EQ(detail[i].Value, want[i].Value);
  }
  // Changing the offset cell points the row at no record, which yields the single (not found)
  // item.
  shell::Row gone = d.Rows[0];
  gone[0] = "99";
  auto nf = inspectDetail(s, gone);
  ASSERT_EQ(nf.size(), 1u);
  EXPECT_EQ(nf[0].Value, "(not found)");
  // A row too short to carry the identity gives no detail at all.
  EXPECT_TRUE(inspectDetail(s, {"1", "2"}).empty());
}

}  // namespace
}  // namespace views
