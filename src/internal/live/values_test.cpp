/*
 * Checks the live value helpers with table-driven cases: each row pairs an input with what
 * display, strOf, i64, boolOf or the age formatters must give, and a loop checks every row,
 * printing the value's transit text on failure. The map, list and path helpers are checked against
 * small nested maps, including the neutral answers they give for wrong shapes. The age cases fix
 * "now" so results never depend on the clock. The copy tests confirm that the original map and
 * list stay unchanged.
 */
#include "internal/live/values.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/live/testing_internal.hpp"

namespace live {
namespace {

using namespace std::chrono_literals;

using testing::K;
using testing::S;
// Short builders keep each table row on one line.
Value I(std::int64_t i) { return Value::Int(i); }
Value F(double f) { return Value::Float(f); }

TEST(Values, DisplayAndStrOf) {
  struct Case {
    Value v;
    std::string display, str;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // strOf answers only for strings and keywords, so every numeric and boolean row expects ""
  // there. For display, 123456.5 is below 1e6 and stays plain, while 1234567.5 reaches it and
  // switches to exponent form.
  const Case cases[] = {
      {Value(), "", ""},
      {K("kafka/topic"), "kafka/topic", "kafka/topic"},
      {S("x y"), "x y", "x y"},
      {I(42), "42", ""},
      {I(-7), "-7", ""},
      {Value::Bool(true), "true", ""},
      {F(3.0), "3", ""},
      {F(-2.0), "-2", ""},
      {F(2.5), "2.5", ""},
      {F(0.0125), "0.0125", ""},
      {F(123456.5), "123456.5", ""},
      {F(1234567.5), "1.2345675e+06", ""},
      {F(0.00001), "1e-05", ""},
      {F(0.1 + 0.2), "0.30000000000000004", ""},
      {F(1e300), "1e+300", ""},  // whole, but beyond the integer range
      {F(std::nan("")), "NaN", ""},
      {F(inf), "+Inf", ""},
      {F(-inf), "-Inf", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display(c.v), c.display) << transit::ToString(c.v);
    EXPECT_EQ(strOf(c.v), c.str) << transit::ToString(c.v);
  }
  // Only that a vector's debug form is non-empty is checked, not its text.
  EXPECT_FALSE(display(Value::Vector({I(1)})).empty());
}

TEST(Values, NumbersAndBools) {
  struct Case {
    Value v;
    std::int64_t i;
    bool b;
  };
  // i64 truncates toward zero (-2.9 gives -2), and gives 0 for 1e30 and NaN. The strings "5" and
  // "true" are never parsed.
  const Case cases[] = {
      {I(5), 5, false},    {F(-2.9), -2, false}, {F(1e30), 0, false}, {F(std::nan("")), 0, false},
      {S("5"), 0, false},  {Value::Bool(true), 0, true},            {S("true"), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(i64(c.v), c.i) << transit::ToString(c.v);
    EXPECT_EQ(boolOf(c.v), c.b) << transit::ToString(c.v);
  }
}

TEST(Values, MapsListsAndPaths) {
  Value inner = Value::Map({{K("n"), Value::Vector({I(1), I(2), I(3)})}});
  // The map holds both the keyword :a and the string "a", so the first check shows that kw picks
  // only the keyword key.
  Value m = Value::Map({{K("a"), inner}, {S("a"), I(9)}, {K("s"), Value::Set({I(1), I(2)})}});

  EXPECT_EQ(kw(m, "a"), inner);
  EXPECT_TRUE(kw(m, "missing").IsNil());
  EXPECT_TRUE(kw(Value(), "a").IsNil());
  EXPECT_TRUE(kw(Value::CMap({{K("a"), I(1)}}), "a").IsNil());  // composite-key maps are not maps here
  EXPECT_EQ(asMap(m), &m);
  EXPECT_EQ(asMap(Value::Vector({})), nullptr);

  // Steps a and n reach the three-element vector. A third step meets that vector rather than a
  // map, so the path ends in nil and the length is 0.
  EXPECT_EQ(listLenAt(m, {"a", "n"}), 3);
  EXPECT_EQ(listLenAt(m, {"a", "n", "deeper"}), 0);  // a step through a vector gives nothing
  EXPECT_EQ(listLenAt(m, {"s"}), 2);
  EXPECT_EQ(count(kw(inner, "n")), I(3));
  EXPECT_TRUE(asList(m).empty());
  EXPECT_EQ(asList(Value::List({I(1), I(2)})).size(), 2u);

  // A vector's elements are its own storage, not a copy.
  const Value& vec = kw(inner, "n");
  // Equal data pointers show that asList shares the vector's own storage instead of copying it.
  EXPECT_EQ(asList(vec).data(), vec.Items().data());
}

TEST(Values, Norm) {
  EXPECT_EQ(norm(Value()), S(""));
  EXPECT_EQ(norm(K("RUNNING")), S("RUNNING"));
  EXPECT_EQ(norm(I(3)), I(3));
}

TEST(Values, KeyNames) {
  // The integer key is named by its display text "3", which sorts before "a" and "b" by bytes.
  Value m = Value::Map({{K("b"), I(1)}, {S("a"), I(2)}, {I(3), I(3)}});
  EXPECT_EQ(sortedKeyNames(m), (std::vector<std::string>{"3", "a", "b"}));
  EXPECT_TRUE(sortedKeyNames(Value()).empty());
  EXPECT_EQ(valueByName(m, "a"), I(2));
  EXPECT_EQ(valueByName(m, "b"), I(1));
  EXPECT_TRUE(valueByName(m, "c").IsNil());
}

TEST(Values, EpochMillisAny) {
  EXPECT_EQ(epochMillisAny(I(0)), S("-"));
  EXPECT_EQ(epochMillisAny(S("x")), S("-"));
  // The trailing 123 ms must vanish from the seconds-resolution text, and the same moment given as
  // a float must produce the same string.
  std::int64_t ms = 1700000000123;
  std::time_t t = 1700000000;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char want[32];
  std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tm);
  EXPECT_EQ(epochMillisAny(I(ms)), S(want));
  EXPECT_EQ(epochMillisAny(F(static_cast<double>(ms))), S(want));
}

TEST(Values, Ages) {
  // Each case sits secsAgo before a fixed now. 599 s reads "9m59s" exactly but "~5m" roughly,
  // because of the 5-minute steps; -45 lies in the future, giving "-45s" and "~0s".
  const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(2'000'000'000'000));
  const std::int64_t nowMs = 2'000'000'000'000;
  struct Case {
    std::int64_t secsAgo;
    std::string rel, age;
  };
  const Case cases[] = {
      {0, "~0s", "0s"},       {45, "~45s", "45s"},     {59, "~59s", "59s"},    {60, "~1m", "1m0s"},
      {299, "~4m", "4m59s"},  {300, "~5m", "5m0s"},    {599, "~5m", "9m59s"},  {600, "~10m", "10m0s"},
      {3599, "~55m", "59m59s"}, {3600, "~1h", "1h0m0s"}, {3605, "~1h", "1h0m5s"}, {86399, "~23h", "23h59m59s"},
      {86400, "~1d", "24h0m0s"}, {-45, "~0s", "-45s"},
  };
  for (const auto& c : cases) {
    std::int64_t at = nowMs - c.secsAgo * 1000;
    EXPECT_EQ(relativeAge(at, now), c.rel) << c.secsAgo;
    EXPECT_EQ(age(at, now), c.age) << c.secsAgo;
  }
  // 1999 ms is 1.999 s, which truncates to 1s.
  EXPECT_EQ(age(nowMs - 1999, now), "1s");  // truncated, not rounded
  EXPECT_EQ(relativeAge(0, now), "");
  EXPECT_EQ(age(0, now), "-");
  EXPECT_EQ(age(-5, now), "-");
}

TEST(Values, RowsFrom) {
  Value data = Value::Map({{K("summary"), Value::Map({{K("items"), Value::Vector({
                                                                        Value::Map({{K("name"), S("a")}, {K("state"), K("RUNNING")}, {K("tasks"), Value::Vector({I(1), I(2)})}}),
                                                                        I(7),  // skipped
                                                                        Value::Map({{K("name"), S("b")}}),
                                                                    })}})}});
  // A null transform means norm, so the keyword RUNNING becomes the string "RUNNING", while count
  // turns the tasks vector into 2.
  std::vector<rowField> fields = {{"name", "name", nullptr}, {"state", "state", nullptr}, {"tasks", "tasks", count}};
  auto rows = rowsFrom(data, {"summary", "items"}, fields);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], S("a"));
  EXPECT_EQ(rows[0]["state"], S("RUNNING"));
  EXPECT_EQ(rows[0]["tasks"], I(2));
  // I(7) is skipped as a non-map. The second map lacks both keys, so nil reaches norm as "" and
  // count as 0.
  EXPECT_EQ(rows[1]["state"], S(""));  // missing reaches norm as nil
  EXPECT_EQ(rows[1]["tasks"], I(0));
  EXPECT_TRUE(rowsFrom(data, {"summary", "items", "x"}, fields).empty());
  EXPECT_TRUE(rowsFrom(I(1), {}, fields).empty());
}

TEST(Values, CopyOnWrite) {
  Value old = Value::Map({{K("name"), S("t1")}, {K("parts"), I(3)}});
  // "parts" is given twice; the later 8 wins over 6.
  Value changed = withFields(old, {{"parts", I(6)}, {"new", Value::Bool(true)}, {"parts", I(8)}});
  EXPECT_EQ(kw(changed, "parts"), I(8));
  EXPECT_EQ(kw(changed, "new"), Value::Bool(true));
  EXPECT_EQ(kw(changed, "name"), S("t1"));
  EXPECT_EQ(kw(old, "parts"), I(3));
  EXPECT_FALSE(old.FindKeyword("new"));
  // A nil input starts from an empty map.
  EXPECT_EQ(withFields(Value(), {{"a", I(1)}}), Value::Map({{K("a"), I(1)}}));

  std::vector<Value> list = {Value::Map({{K("name"), S("a")}}), I(5), Value::Map({{K("name"), S("b")}})};
  auto isA = [](const Value& m) { return strOf(kw(m, "name")) == "a"; };
  // Returning nil (not a map) drops the matched element, and the non-map I(5) is kept as it is.
  auto [dropped, matched] = replaceWhere(list, isA, [](const Value&) { return Value(); });
  EXPECT_TRUE(matched);
  EXPECT_EQ(dropped, (std::vector<Value>{I(5), list[2]}));
  auto [patched, m2] = replaceWhere(list, isA, [](const Value& m) { return withFields(m, {{"x", I(1)}}); });
  EXPECT_TRUE(m2);
  EXPECT_EQ(kw(patched[0], "x"), I(1));
  EXPECT_TRUE(kw(list[0], "x").IsNil());
  // Nothing matches, so the null transform is never needed and an equal list comes back with
  // matched false.
  auto [same, none] = replaceWhere(list, [](const Value&) { return false; }, nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(same, list);
}

}  // namespace
}  // namespace live
