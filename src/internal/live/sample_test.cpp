/*
 * Tests the data-inspect sample state and its helpers: request retention and id numbering, the
 * duplicate rule, tab cycling, labels, cursor arithmetic, count parsing, when a sample continues,
 * how events update a request, the watchdog and error texts. FakeClock replaces the state's now
 * hook so each time rule can be stepped in exact milliseconds.
 */
#include "internal/live/sample.hpp"

#include <gtest/gtest.h>

namespace live {
namespace {

using transit::Value;
using namespace std::chrono_literals;

Value kw(std::string_view k) { return Value::Keyword(k); }
// One partition cursor: a map of from, consumed and end offsets, the shape the cursor helpers
// read.
Value cursor(std::int64_t from, std::int64_t consumed, std::int64_t end) {
  return Value::Map({{kw("from"), Value::Int(from)}, {kw("consumed"), Value::Int(consumed)}, {kw("end"), Value::Int(end)}});
}
Value records(int n) {
  std::vector<Value> v;
  for (int i = 0; i < n; ++i) v.push_back(Value::Map({{kw("offset"), Value::Int(i)}}));
  return Value::Vector(std::move(v));
}

// install points the state's now hook at this clock, so each later change to t is seen by the next
// call that reads the time.
struct FakeClock {
  sampleTime t = sampleTime{} + 1000s;
  void install(sampleState& s) {
    s.now = [this] { return t; };
  }
};

sampleQuery q(std::vector<std::string> topics, std::string kjq = "") {
  return {.topics = std::move(topics), .valSerde = "Auto", .window = "Recent", .kjq = std::move(kjq)};
}

// Ids are numbered from one, so of twenty-one requests inspect-1 is the one dropped; events for it
// then change nothing and report zero records.
TEST(SampleState, KeepsTwentyRequestsAndIgnoresEventsOfDroppedOnes) {
  sampleState s;
  for (int i = 0; i < 21; ++i) s.begin("t", q({"t"}));
  auto lk = s.Lock();
  ASSERT_EQ(s.order().size(), 20u);
  EXPECT_EQ(s.order().front(), "inspect-2");
  EXPECT_EQ(s.order().back(), "inspect-21");
  lk.unlock();
  EXPECT_EQ(s.addBatch("inspect-1", records(3)), std::make_pair(true, std::size_t{0}));
  EXPECT_EQ(s.complete("inspect-1", Value(), Value(), false, ""), std::make_pair(false, std::size_t{0}));
}

TEST(SampleState, DuplicateRuleUsesSignatureAndWindow) {
  sampleState s;
  FakeClock c;
  c.install(s);
  EXPECT_FALSE(s.duplicateInFlight(q({"a"})));  // nothing begun yet
  // Topic order and the spaces around the kjq text leave the signature unchanged, as do the
  // streaming flag and limit set below; a different kjq text does not.
  s.begin("b, a", q({"b", "a"}, " x = 1 "));
  sampleQuery same = q({"a", "b"}, "x = 1");
  same.streaming = true;
  same.limit = "5";
  EXPECT_TRUE(s.duplicateInFlight(same));
  EXPECT_FALSE(s.duplicateInFlight(q({"a", "b"}, "x = 2")));
  // The window is 1500 ms after the begin: the same query is a duplicate at 1499 ms and no longer
  // at 1500 ms.
  c.t += 1499ms;
  EXPECT_TRUE(s.duplicateInFlight(same));
  c.t += 1ms;
  EXPECT_FALSE(s.duplicateInFlight(same));

  // A switch drops the requests but not the memory of the last query.
  c.t += 10s;
  s.begin("a", q({"a"}));
  s.reset();
  EXPECT_TRUE(s.duplicateInFlight(q({"a"})));
  // The id counter survives reset too: after two earlier begins this one is the third.
  auto [id, t] = s.begin("a", q({"a"}));
  EXPECT_EQ(id, "inspect-3");
}

// Each begin selects the newest request, so three tabs start at index 2; steps past either end
// stop at the last or first tab without wrapping.
TEST(SampleState, CycleStaysWithinTheTabs) {
  sampleState s;
  s.cycle(1);  // no requests: nothing happens
  for (const char* t : {"a", "b", "c"}) s.begin(t, q({t}));
  auto selected = [&] {
    auto lk = s.Lock();
    return s.tabs().second;
  };
  EXPECT_EQ(selected(), 2u);
  s.cycle(1);
  EXPECT_EQ(selected(), 2u);
  s.cycle(-1);
  EXPECT_EQ(selected(), 1u);
  s.cycle(-5);
  EXPECT_EQ(selected(), 0u);
  s.cycle(-1);
  EXPECT_EQ(selected(), 0u);
}

// Extra topics show as a count after the first, a window other than Recent or empty is appended, a
// blank kjq is left out, and a set kjq and streaming each add a marker.
TEST(SampleState, Labels) {
  struct Case {
    sampleQuery query;
    std::string want;
  } cases[] = {
      {{}, "?"},
      {{.topics = {"orders"}, .window = "Recent"}, "orders"},
      {{.topics = {"a", "b", "c"}, .window = ""}, "a+2"},
      {{.topics = {"orders"}, .window = "Last hour"}, "orders·Last hour"},
      {{.topics = {"orders"}, .kjq = "  "}, "orders"},
      {{.topics = {"orders"}, .window = "Earliest", .kjq = "x", .streaming = true}, "orders·Earliest·kjq·stream"},
  };
  for (const auto& c : cases) {
    sampleResult r{.query = c.query};
    EXPECT_EQ(sampleLabel(&r), c.want);
  }
  EXPECT_EQ(sampleLabel(nullptr), "?");
}

// Cursors are exhausted only when every element is a map whose consumed reaches its end; scanned
// sums consumed minus from over the maps, so 0/2/5 with 0/8/5 scans 2 + 8 = 10 yet is not
// exhausted.
TEST(SampleState, Cursors) {
  struct Case {
    const char* name;
    Value cursors;
    bool exhausted;
    std::int64_t scanned;
  } cases[] = {
      {"empty", Value::Vector({}), false, 0},
      {"not a list", Value::Int(3), false, 0},
      {"no consumed", Value::Vector({Value::Map({{kw("end"), Value::Int(5)}})}), false, 0},
      {"at end", Value::Vector({cursor(0, 5, 5)}), true, 5},
      {"past end", Value::Vector({cursor(0, 7, 5)}), true, 7},
      {"short", Value::Vector({cursor(2, 4, 5)}), false, 2},
      // One partition read past its end must not cancel another's remainder.
      {"one short one past", Value::Vector({cursor(0, 2, 5), cursor(0, 8, 5)}), false, 10},
      {"float offsets", Value::Vector({Value::Map({{kw("from"), Value::Float(1.9)},
                                                   {kw("consumed"), Value::Float(4.7)},
                                                   {kw("end"), Value::Int(4)}})}),
       true, 3},
      {"a non-map element", Value::Vector({cursor(0, 5, 5), Value::Int(1)}), false, 5},
  };
  // Float offsets are truncated: 1.9 and 4.7 become 1 and 4, so 3 are scanned and 4 reaches the
  // end of 4.
  for (const auto& c : cases) {
    EXPECT_EQ(cursorExhausted(c.cursors), c.exhausted) << c.name;
    EXPECT_EQ(cursorScanned(c.cursors), c.scanned) << c.name;
  }
}

// Spaces are trimmed and one leading sign is accepted; fractions, trailing junk and int64 overflow
// fall back just like empty text, while 0 and negatives pass through.
TEST(SampleState, ParseCountOr) {
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {{"", 100}, {"  ", 100}, {"abc", 100}, {" 42 ", 42}, {"0", 0}, {"-3", -3},
               {"+7", 7}, {"+-7", 100}, {"1.5", 100}, {"12x", 100}, {"99999999999999999999", 100}};
  for (const auto& c : cases) EXPECT_EQ(parseCountOr(c.text, 100), c.want) << c.text;
}

TEST(SampleState, ContinueStreamingLimits) {
  auto result = [](int n, std::string limit, std::string scan, Value cursors) {
    sampleResult r{.records = std::vector<Value>(static_cast<std::size_t>(n), Value::Map({})),
                   .cursors = std::move(cursors), .done = true, .hasMore = true};
    r.query.limit = std::move(limit);
    r.query.limitScan = std::move(scan);
    return r;
  };
  // Open cursors with 10 scanned. An empty or non-numeric limit counts as 100, so 99 records
  // continue and 100 stop; a scan limit of 10 is reached by those 10, one of 11 is not, and a
  // blank one is ignored.
  Value open = Value::Vector({cursor(0, 10, 1000)});
  struct Case {
    const char* name;
    sampleResult r;
    bool want;
  } cases[] = {
      {"below default limit", result(40, "", "", open), true},
      {"at default limit", result(100, "", "", open), false},
      {"limit not a number", result(99, "lots", "", open), true},
      {"limit zero", result(0, "0", "", open), false},
      {"scan limit reached", result(1, "", "10", open), false},
      {"scan limit blank", result(1, "", " ", open), true},
      {"scan limit above scanned", result(1, "", "11", open), true},
      {"exhausted", result(1, "", "", Value::Vector({cursor(0, 10, 10)})), false},
      {"no cursors", result(1, "", "", Value()), false},
  };
  for (const auto& c : cases) EXPECT_EQ(continueStreaming(c.r), c.want) << c.name;
  // An error message stops continuation even with open cursors and room under both limits.
  sampleResult failed = result(1, "", "", open);
  failed.errMsg = "x";
  EXPECT_FALSE(continueStreaming(failed));
}

TEST(SampleState, EventsAndContinuations) {
  sampleState s;
  FakeClock c;
  c.install(s);
  auto [id, t0] = s.begin("a", q({"a"}));
  s.ack("", true);  // empty id: the latest request
  // Of the three items only the two maps count as records.
  EXPECT_EQ(s.addBatch(id, Value::Vector({Value::Map({}), Value::Int(3), Value::Map({})})),
            std::make_pair(false, std::size_t{2}));
  s.progress(id, Value::Vector({cursor(0, 2, 9)}), Value::Int(12));
  sampleContinuation next;
  EXPECT_FALSE(s.continueTarget(next));  // not done yet
  // A final reply without cursors keeps those of the last progress report.
  EXPECT_EQ(s.complete(id, Value(), Value(), true, ""), std::make_pair(true, std::size_t{2}));
  c.t += 3s;
  // The continuation restarts the request at the current time, 3 s after completion, carrying the
  // cursors and elapsed value of the progress report.
  ASSERT_TRUE(s.continueTarget(next));
  EXPECT_EQ(next.reqID, id);
  EXPECT_EQ(next.cursors, Value::Vector({cursor(0, 2, 9)}));
  EXPECT_EQ(next.elapsed, Value::Int(12));
  EXPECT_EQ(next.startedAt, c.t);
  {
    auto lk = s.Lock();
    const sampleResult* r = s.shown();
    EXPECT_TRUE(r->acked);
    EXPECT_FALSE(r->queued);
    EXPECT_FALSE(r->done);
  }
  // The first attempt's watchdog comes too late to judge the continuation.
  EXPECT_FALSE(s.timeoutIfStalled(id, t0));
  EXPECT_TRUE(s.timeoutIfStalled(id, next.startedAt));
  auto lk = s.Lock();
  EXPECT_TRUE(s.shown()->done);
  EXPECT_EQ(s.shown()->errMsg, "");  // records had arrived: done without an error
}

// With nothing received, the watchdog ends the request with the timeout text as its error.
TEST(SampleState, WatchdogErrorOnlyWhenNothingArrived) {
  sampleState s;
  auto [id, t0] = s.begin("a", q({"a"}));
  EXPECT_TRUE(s.timeoutIfStalled(id, t0));
  EXPECT_FALSE(s.timeoutIfStalled(id, t0));  // already done
  auto lk = s.Lock();
  EXPECT_EQ(s.shown()->errMsg, kSampleTimedOut);
}

// A completion with open cursors lets a streaming request continue once; it then runs until its
// next completion, and after cancelStream neither it nor an unknown id gives a target.
TEST(SampleState, StreamContinueStopsWhenCancelled) {
  sampleState s;
  sampleQuery sq = q({"a"});
  sq.streaming = true;
  auto [id, t0] = s.begin("a", sq);
  Value open = Value::Vector({cursor(0, 1, 50)});
  s.complete(id, open, Value(), true, "");
  sampleContinuation next;
  ASSERT_TRUE(s.streamContinueTarget(id, next));
  EXPECT_FALSE(s.streamContinueTarget(id, next));  // running again, not done
  s.complete(id, open, Value(), true, "");
  s.cancelStream();
  EXPECT_FALSE(s.streamContinueTarget(id, next));
  EXPECT_FALSE(s.streamContinueTarget("inspect-99", next));
}

// A list of keyword and text pairs joins the texts with semicolons; any other list joins the
// display of each item, and no value at all gives a fixed text.
TEST(SampleState, ErrorTexts) {
  Value two = Value::Vector({Value::Vector({kw("topic"), Value::String("unknown topic")}),
                             Value::Vector({kw("kjq"), Value::String("bad filter")})});
  struct Case {
    const char* name;
    std::optional<Value> v;
    std::string want;
  } cases[] = {
      {"absent", std::nullopt, "query failed"},
      {"text", Value::String("boom"), "boom"},
      {"keyword", kw("timeout"), "timeout"},
      {"pairs", two, "unknown topic; bad filter"},
      {"plain list", Value::Vector({Value::String("a"), Value::Int(2)}), "a; 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(sampleErrText(c.v ? &*c.v : nullptr), c.want) << c.name;
}

}  // namespace
}  // namespace live
