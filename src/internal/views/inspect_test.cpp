/*
 * Tests the Inspect resource built by inspectResource over a wsStore: the query form's fields and
 * their enabling, the topic options, submission and hand-over into sample requests, and sort
 * columns that follow the last built table. storeWith feeds a topic-summary snapshot through
 * apply, so the form has topics to offer. shownOf copies the shown sample result under the sample
 * lock.
 */
#include "internal/views/inspect.hpp"

#include <gtest/gtest.h>

#include "internal/live/sample_protocol.hpp"
#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using transit::Value;
using testdata::K;
using testdata::S;

// A store of cluster c1 whose topic summary lists `topics`, with a channel
// client that never connects (sends fail, the bookkeeping happens).
std::shared_ptr<live::wsStore> storeWith(std::vector<std::string> topics) {
  auto s = std::make_shared<live::wsStore>();
  s->cluster = "c1";
  s->client = std::make_unique<ws::Client>();
  std::vector<Value> recs;
  for (const auto& t : topics) recs.push_back(Value::Map({{K("topic"), S(t)}}));
  recs.push_back(Value::Int(3));  // not a map: skipped
  Value data = Value::Map({{K("summary"), Value::Map({{K("topic"), Value::Vector(recs)}})}});
  Value snaps = Value::CMap({{Value::Vector({K("cluster"), S("c1"), K("kafka/topic-summary")}),
                              Value::Map({{K("data"), data}, {K("captured"), Value::Int(1)}})}});
  // The snapshot key names cluster c1, the same cluster as s->cluster.
  s->apply("trevisk/snapshots-update", Value::Map({{K("snapshots"), snaps}}));
  return s;
}

live::sampleResult shownOf(live::wsStore& s) {
  // The lock is held while shown() is read and copied; with no shown request a default
  // sampleResult comes back.
  auto lk = s.sample.Lock();
  const live::sampleResult* r = s.sample.shown();
  return r ? *r : live::sampleResult{};
}

// Throws when the form has no field with that key, which fails the test.
tui::Field& field(tui::Form& f, std::string_view key) {
  for (auto& x : f.Fields) {
    if (x.Key == key) return x;
  }
  throw std::runtime_error("no field");
}

TEST(InspectView, FormStartsEmptyAndLimitsFollowStreaming) {
  auto s = storeWith({});
  shell::Resource r = inspectResource(s);
  ASSERT_TRUE(r.Form);
  tui::Form& f = *r.Form;
  std::vector<std::string> keys;
  for (const auto& x : f.Fields) keys.push_back(x.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"topics", "value", "window", "kjq", "streaming", "limit", "scan"}));
  EXPECT_EQ(f.values().Text("value"), "Auto");
  EXPECT_EQ(f.values().Text("window"), "Recent");
  // Limit and scan are enabled only while streaming is on.
  EXPECT_FALSE(field(f, "limit").enabled());
  EXPECT_FALSE(field(f, "scan").enabled());
  f.SetBool("streaming", true);
  EXPECT_TRUE(field(f, "limit").enabled());
  f.SetText("limit", "lots");
  f.SetBool("streaming", false);
  EXPECT_FALSE(field(f, "scan").enabled());
  EXPECT_EQ(f.values().Text("limit"), "lots");  // kept while disabled
}

TEST(InspectView, TopicOptionsSubmitAndHandOver) {
  auto s = storeWith({"orders", "_internal", "audit"});
  shell::Resource r = inspectResource(s);
  tui::Form& f = *r.Form;
  f.OnFocus();
  // Options come sorted in byte order, so _internal precedes the lower-case names.
  EXPECT_EQ(field(f, "topics").Options, (std::vector<std::string>{"_internal", "audit", "orders"}));
  f.Check("topics", "_internal", true);
  s->hideInternal = true;
  f.OnFocus();  // a checked internal topic stays
  // With internal topics hidden, the checked internal topic is kept but moved after the others,
  // while topicNames drops it.
  EXPECT_EQ(field(f, "topics").Options, (std::vector<std::string>{"audit", "orders", "_internal"}));
  EXPECT_EQ(topicNames(*s), (std::vector<std::string>{"audit", "orders"}));

  f.Check("topics", "_internal", false);
  f.Check("topics", "orders", true);
  f.Check("topics", "audit", true);
  f.SetSelect("window", "Last hour");
  f.SetText("kjq", " x ");
  f.SetBool("streaming", true);
  f.SetText("limit", "50");
  // Submitting starts request inspect-1. The topics are joined in option order, not check order,
  // and kjq keeps its surrounding spaces.
  f.OnSubmit(f.values());
  live::sampleResult q = shownOf(*s);
  EXPECT_EQ(q.reqID, "inspect-1");
  EXPECT_EQ(q.topic, "audit, orders");
  EXPECT_EQ(q.query.window, "Last hour");
  EXPECT_EQ(q.query.kjq, " x ");
  EXPECT_TRUE(q.query.streaming);
  EXPECT_EQ(q.query.limit, "50");

  // The hand-over samples the one topic with the defaults, whatever the form says.
  r.Param("gone");
  // The hand-over opens inspect-2 with default settings and appends the topic to the form's
  // checked topics.
  q = shownOf(*s);
  EXPECT_EQ(q.reqID, "inspect-2");
  EXPECT_EQ(q.query.topics, (std::vector<std::string>{"gone"}));
  EXPECT_EQ(q.query.valSerde, "Auto");
  EXPECT_EQ(q.query.window, "Recent");
  EXPECT_FALSE(q.query.streaming);
  EXPECT_EQ(q.query.limit, "");
  EXPECT_EQ(f.values().Multi("topics"), (std::vector<std::string>{"audit", "orders", "gone"}));
  s->shutdown();
}

TEST(InspectView, SortColumnsFollowTheLastTable) {
  auto s = storeWith({});
  shell::Resource r = inspectResource(s);
  ASSERT_TRUE(r.Sort && r.Sort->TabColumns && r.Sort->Apply);
  std::vector<std::string> fixed = {"Offset", "P", "Age", "Timestamp", "Key"};
  EXPECT_EQ(r.Sort->TabColumns(0), fixed);
  auto [id, t] = s->sample.begin("t", {.topics = {"t"}});
  s->sample.addBatch(id, Value::Vector({Value::Map({{K("offset"), Value::Int(1)},
                                                    {K("value"), Value::Map({{K("id"), Value::Int(1)}})}})}));
  // TabColumns reflects the table Dynamic last built, which here adds the id field of the one
  // record.
  auto d = r.Dynamic();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Rows.size(), 1u);
  EXPECT_EQ(r.Sort->TabColumns(0), (std::vector<std::string>{"Offset", "P", "Age", "Timestamp", "Key", "id"}));
  // After reset there is no request, so the next build publishes no names, the fixed columns
  // return and the status is empty.
  s->sample.reset();
  ASSERT_TRUE(r.Dynamic());
  EXPECT_EQ(r.Sort->TabColumns(0), fixed);
  EXPECT_EQ(r.Status(), "");
}

}  // namespace
}  // namespace views
