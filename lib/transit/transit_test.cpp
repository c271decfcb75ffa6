/*
 * Exercises the Transit JSON codec and the Value type. Decoding is checked against fixed texts of
 * each form and against malformed input, where each error must name its byte offset. Encoding is
 * checked against exact compact texts, including cache codes past one digit and the cache reset.
 * Generated values must round-trip to equal values and identical text. The Value tests cover
 * sharing, Assoc and Dissoc, order-independent equality and hashing, numbers on both sides of the
 * inline limit, memory given back after large decodes, and copies used from several threads.
 */
#include "transit/transit.hpp"

#include <malloc.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "transit/testgen_internal.hpp"

namespace transit {
namespace {

// One-letter builders keep the expected values in the case tables short.
Value K(std::string_view name) { return Value::Keyword(name); }
Value S(std::string_view s) { return Value::String(s); }
Value I(std::int64_t i) { return Value::Int(i); }
Value V(std::initializer_list<Value> items) { return Value::Vector(items); }
Value M(std::initializer_list<Entry> es) { return Value::Map(es); }

// On failure this records a non-fatal expectation and returns nil, so the calling test goes on and
// also reports the mismatch.
Value MustDecode(std::string_view json) {
  auto v = Decode(json);
  EXPECT_TRUE(v.has_value()) << json << ": " << (v ? "" : v.error().Text());
  return v ? *v : Value();
}

// Returns the empty text after recording a failure, in the same way as MustDecode.
std::string MustEncode(const Value& v) {
  auto s = Encode(v);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Text());
  return s ? *s : "";
}

// Builds the compact text for n distinct keywords :k10000 onward, followed by tail. Each keyword
// text is longer than three characters, so each takes the next cache slot, as
// testgen::ManyKeywords expects.
std::string KeywordRun(int n, const std::string& tail) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += "\"~:k" + std::to_string(10000 + i) + "\",";
  return s + tail + "]";
}

TEST(Decode, FormsOfTheFormat) {
  struct Case {
    std::string json;
    Value want;
  };
  // Codes number cached texts in order of first appearance. "abc" is only three long, so "~:abcd"
  // becomes ^0. "^10" reads as 1*44+0 = 44, the 45th keyword. After 1936 entries the cache starts
  // over, so the 1937th keyword is ^0. 9007199254740993 is 2^53+1, exact only as an integer.
  const std::vector<Case> cases = {
      {R"(["^ ","~:a",1,"~:b","x"])", M({{K("a"), I(1)}, {K("b"), S("x")}})},
      {R"({"~:a":1})", M({{K("a"), I(1)}})},
      {R"([["^ ","~:type","~:zarvo"],["^ ","^0","^1"]])", V({M({{K("type"), K("zarvo")}}), M({{K("type"), K("zarvo")}})})},
      // Any long map key is cached, a short one is not.
      {R"([["^ ","tenants",1],["^ ","^0",2]])", V({M({{S("tenants"), I(1)}}), M({{S("tenants"), I(2)}})})},
      {R"([["^ ","abc",1],["^ ","~:abcd",2],["^ ","^0",3]])",
       V({M({{S("abc"), I(1)}}), M({{K("abcd"), I(2)}}), M({{K("abcd"), I(3)}})})},
      // Strings outside key position are never cached.
      {R"(["hello","~:kw","hello","^0"])", V({S("hello"), K("kw"), S("hello"), K("kw")})},
      {R"([["~#cmap",[]],["^0",[["~:x",1],2]]])", V({Value::CMap({}), Value::CMap({{V({K("x"), I(1)}), I(2)}})})},
      {R"(["~#set",[1,2]])", Value::Set({I(1), I(2)})},
      {R"(["~#list",[1,2]])", Value::List({I(1), I(2)})},
      {R"({"~#set":[1,2,1]})", Value::Set({I(1), I(2)})},
      {R"([["~#set",[]],{"^0":[3]}])", V({Value::Set({}), Value::Set({I(3)})})},
      {"[\"~~x\",\"~^y\",\"~`z\",\"`w\",\"^ \"]", V({S("~x"), S("^y"), S("`z"), S("`w"), S("^ ")})},
      {R"(["~i9007199254740993","~n123456789012345678901234567890",1.5,"~d2.5",-0.5e1])",
       V({I(9007199254740993), Value::BigInt("123456789012345678901234567890"), Value::Float(1.5), Value::Float(2.5),
          Value::Float(-5)})},
      {R"([12345678901234567890123,1e400,"~zINF","~z-INF"])",
       V({Value::BigInt("12345678901234567890123"), Value::BigDecimal("1e400"),
          Value::Float(INFINITY), Value::Float(-INFINITY)})},
      {R"(["^ ","~_",1,"~?t",2,"~?f",3,"~i7",4,"~d0.5",5])",
       M({{Value(), I(1)}, {Value::Bool(true), I(2)}, {Value::Bool(false), I(3)}, {I(7), I(4)},
          {Value::Float(0.5), I(5)}})},
      {R"(["~m1700000000000","~t2023-11-14T22:13:20.000Z","~u531a379e-31bb-4ce1-8690-158dceb64be6","~rhttp://x/","~$sym","~cx","~bAAEC/w=="])",
       V({Value::Time(1700000000000), Value::Time(1700000000000),
          Value::ParseUuid("531a379e-31bb-4ce1-8690-158dceb64be6"), Value::Uri("http://x/"), Value::Symbol("sym"),
          Value::Char("x"), Value::Bytes(std::string("\x00\x01\x02\xff", 4))})},
      {R"(["~#u",[5988159807121214689,-8750470377178248218]])",
       Value::ParseUuid("531a379e-31bb-4ce1-8690-158dceb64be6")},
      {R"(["~#'","foo"])", S("foo")},
      {R"({"~#'":1})", I(1)},
      {R"(["~xfoo",["~#point",[1,2]],{"~#point":null}])",
       V({Value::Tagged("x", S("foo")), Value::Tagged("point", V({I(1), I(2)})), Value::Tagged("point", Value())})},
      {R"( [ "\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t" , true , null ] )",
       V({S("é😀\"\\/\b\f\n\r\t"), Value::Bool(true), Value()})},
      // The JavaScript writer tags every number key with "i".
      {R"(["^ ","~i2.5",1])", M({{Value::Float(2.5), I(1)}})},
      // A repeated key keeps its first place and takes the later value.
      {R"(["^ ","~:a",1,"~:b",2,"~:a",3])", M({{K("a"), I(3)}, {K("b"), I(2)}})},
      {KeywordRun(45, "\"^10\""), testgen::ManyKeywords(45, {44})},
      {KeywordRun(1937, "\"^0\""), testgen::ManyKeywords(1937, {1936})},
  };
  // ASSERT stops at the first case that fails to decode, because *got would be invalid after that.
  for (const auto& c : cases) {
    auto got = Decode(c.json);
    ASSERT_TRUE(got.has_value()) << c.json.substr(0, 200) << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.json.substr(0, 200) << "\n got " << ToString(*got).substr(0, 300);
  }
}

// Entries come back in wire order, z, a, m, not sorted.
TEST(Decode, MapsKeepWireOrder) {
  Value m = MustDecode(R"(["^ ","~:z",1,"~:a",2,"~:m",3])");
  std::vector<std::string> keys;
  for (const Entry& e : m.Entries()) keys.emplace_back(e.key.Text());
  EXPECT_THAT(keys, testing::ElementsAre("z", "a", "m"));
}

TEST(Decode, RejectsMalformedInput) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Offsets count bytes from the start of the input. In ["~:abcd","^1"], offset 10 is the opening
  // quote of "^1". In ["^ ","~:a"], offset 11 is the closing bracket. With 600 nested brackets,
  // the one at offset 512 is refused.
  const std::vector<Case> cases = {
      {"", "unexpected end of input at offset 0"},
      {"[1,2", "unexpected end of input at offset 4"},
      {"[1] x", "unexpected text after the value at offset 4"},
      {"-[1]", "unexpected character \"[\" at offset 1"},
      {"[01]", "unexpected character \"1\" at offset 2"},
      {R"(["^0"])", "unknown cache code \"^0\" at offset 1"},
      {R"(["~:abcd","^1"])", "unknown cache code \"^1\" at offset 10"},
      {R"(["^"])", "unknown cache code \"^\" at offset 1"},
      {R"(["~i12x"])", "invalid \"~i\" value \"12x\" at offset 1"},
      {R"(["~zNope"])", "invalid \"~z\" value \"Nope\" at offset 1"},
      {R"(["~unot-a-uuid"])", "invalid \"~u\" value \"not-a-uuid\" at offset 1"},
      {R"(["~b!!"])", "invalid \"~b\" value \"!!\" at offset 1"},
      {R"(["~"])", "lone escape character \"~\" at offset 1"},
      {R"(["^ ","~:a"])", "map array with an odd number of elements at offset 11"},
      {R"(["~#set",[1],[2]])", "tag \"set\" with more than one value at offset 0"},
      {R"(["~#set"])", "tag \"set\" without a value at offset 0"},
      {R"([1,"~#set"])", "tag \"set\" outside a tagged value at offset 3"},
      {R"(["~#set",1])", "\"set\" needs an array at offset 9"},
      {R"(["~#cmap",[1]])", "cmap with an odd number of elements"},
      {R"({"~#set":[1],"a":2})", "tag \"set\" with more than one value at offset 0"},
      {"[\"a\x01\"]", "control character in string at offset 3"},
      {"[\"\xff\"]", "invalid UTF-8 in string at offset 2"},
      {"[\"\xed\xa0\x80\"]", "invalid UTF-8 in string at offset 2"},
      {R"(["\ud800x"])", "unpaired surrogate in \\u escape"},
      {R"(["\q"])", "invalid escape in string at offset 3"},
      {"[\"abc", "unterminated string at offset 5"},
      {"[tru]", "unexpected character \"t\" at offset 1"},
      {std::string(600, '[') + std::string(600, ']'), "nesting too deep at offset 512"},
  };
  // HasSubstr lets an error message carry more text than the case names.
  for (const auto& c : cases) {
    auto got = Decode(c.json);
    ASSERT_FALSE(got.has_value()) << c.json.substr(0, 80) << " decoded as " << ToString(*got);
    EXPECT_THAT(got.error().Text(), testing::HasSubstr(c.error)) << c.json.substr(0, 80);
  }
}

TEST(Encode, ExactText) {
  struct Case {
    Value v;
    std::string want;
  };
  // Tags are cached too: "~#cmap" takes ^0, so the repeated "~:cluster" is ^1, and in the set/list
  // case the second "~#set" is ^0. The string "^ " is escaped so it is not read as a map marker.
  // Integers beyond 9007199254740991 (2^53-1) become "~i" strings, and the float 3 is written 3.0
  // to stay a float.
  const std::vector<Case> cases = {
      {V({M({{K("type"), K("zarvo")}}), M({{K("type"), K("zarvo")}})}),
       R"([["^ ","~:type","~:zarvo"],["^ ","^0","^1"]])"},
      {Value::CMap({{V({K("cluster"), S("c1"), K("kafka/cluster")}), Value()},
                    {V({K("cluster"), S("c1"), K("kafka/broker")}), Value()}}),
       R"(["~#cmap",[["~:cluster","c1","~:kafka/cluster"],null,["^1","c1","~:kafka/broker"],null]])"},
      {V({S("~x"), S("^y"), S("`z"), S("^ "), S("plain")}), "[\"~~x\",\"~^y\",\"~`z\",\"~^ \",\"plain\"]"},
      // Long map keys of every kind are cached; short ones and values are not.
      {V({M({{S("tenants"), S("tenants")}}), M({{S("tenants"), I(1)}, {S("abc"), I(2)}})}),
       R"([["^ ","tenants","tenants"],["^ ","^0",1,"abc",2]])"},
      {V({I(9007199254740991), I(9007199254740992), I(-9007199254740992), Value::Float(3), Value::Float(0.1),
          Value::Float(NAN), Value::Float(-INFINITY), Value::Float(1e300)}),
       R"([9007199254740991,"~i9007199254740992","~i-9007199254740992",3.0,0.1,"~zNaN","~z-INF",1e+300])"},
      {M({{I(5), Value()}, {Value(), Value::Bool(true)}, {Value::Bool(false), I(1)}, {Value::Float(2.5), I(2)}}),
       R"(["^ ","~i5",null,"~_",true,"~?f",1,"~d2.5",2])"},
      {V({Value::Time(1700000000000), Value::ParseUuid("531a379e-31bb-4ce1-8690-158dceb64be6"),
          Value::Uri("http://x/"), Value::Symbol("sym"), Value::Char("x"), Value::Bytes(std::string("\0\1\2", 3)),
          Value::BigInt("123"), Value::BigDecimal("1.5"), Value::Tagged("x", S("foo")),
          Value::Tagged("point", V({I(1)}))}),
       R"(["~m1700000000000","~u531a379e-31bb-4ce1-8690-158dceb64be6","~rhttp://x/","~$sym","~cx","~bAAEC","~n123","~f1.5","~xfoo",["~#point",[1]]])"},
      {V({Value::Set({I(1)}), Value::List({}), Value::Set({})}), R"([["~#set",[1]],["~#list",[]],["^0",[]]])"},
      // A map whose keys are not all scalars is written as a composite-key map.
      {M({{V({I(1)}), I(2)}}), R"(["~#cmap",[[1],2]])"},
      // Top-level scalars are quoted.
      {S("foo"), R"(["~#'","foo"])"},
      {Value(), R"(["~#'",null])"},
      {S("\"\\\n\x01é"), R"(["~#'","\"\\\n\u0001é"])"},
      // The cache counts UTF-16 units like the other implementations: "éé"
      // is two units long, too short to cache.
      {V({M({{S("éé"), I(1)}}), M({{S("éé"), I(2)}})}), R"([["^ ","éé",1],["^ ","éé",2]])"},
  };
  for (const auto& c : cases) EXPECT_EQ(MustEncode(c.v), c.want);
}

TEST(Encode, CacheCodesPastOneDigitAndReset) {
  // The 45th keyword, k10044, is written in full and takes code 44, so its repeat is "^10"
  // (1*44+0), and the first keyword is still "^0".
  std::string two_digit = MustEncode(testgen::ManyKeywords(45, {44, 0}));
  EXPECT_THAT(two_digit, testing::EndsWith(R"("~:k10044","^10","^0"])"));
  // After 44*44 entries the cache starts over: the 1937th keyword takes code
  // ^0 and the first one must be written in full again.
  std::string reset = MustEncode(testgen::ManyKeywords(1937, {1936, 0, 0}));
  // Codes 0 to 1935 fill the cache, and k11936 resets it and takes ^0, so its repeat is ^0. k10000
  // is gone from the cache, so it is written again and takes ^1 for its second repeat. Decoding
  // must rebuild the same value, so both sides reset at the same point.
  EXPECT_THAT(reset, testing::EndsWith(R"("~:k11935","~:k11936","^0","~:k10000","^1"])"));
  EXPECT_EQ(MustDecode(reset), testgen::ManyKeywords(1937, {1936, 0, 0}));
}

TEST(Encode, RejectsInvalidUtf8) {
  // One bad string fails the whole Encode call, even after a valid string.
  auto got = Encode(V({S("ok"), S("bad\xff")}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "string is not valid UTF-8");
}

TEST(RoundTrip, GeneratedValues) {
  // The fixed seed gives the same 2000 values on every run. Each value must decode back equal and
  // re-encode to the same bytes.
  testgen::Generator gen(42);
  for (int i = 0; i < 2000; ++i) {
    Value v = gen.Any(4);
    std::string text = MustEncode(v);
    auto back = Decode(text);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().Text();
    ASSERT_EQ(*back, v) << text;
    EXPECT_EQ(MustEncode(*back), text);
  }
}

TEST(Value, CopiesShareAndAssocLeavesTheOriginal) {
  Value m = M({{K("a"), I(1)}});
  Value copy = m;
  // A copy shares the original's storage. Assoc and Dissoc return new values and leave m
  // unchanged, and Assoc on nil yields a one-entry map.
  EXPECT_EQ(copy.StorageId(), m.StorageId());
  Value changed = m.Assoc(K("a"), I(2)).Assoc(K("b"), I(3));
  EXPECT_EQ(*m.FindKeyword("a"), I(1));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(*changed.FindKeyword("a"), I(2));
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed.Dissoc(K("b")), M({{K("a"), I(2)}}));
  EXPECT_EQ(Value().Assoc(K("x"), I(1)), M({{K("x"), I(1)}}));
}

TEST(Value, EqualityAndLookup) {
  // Large containers use a hash index; small ones a scan. Both must agree.
  for (int n : {3, 40}) {
    std::vector<Entry> es, rev;
    std::vector<Value> members;
    for (int i = 0; i < n; ++i) {
      es.push_back({K("k" + std::to_string(i)), I(i)});
      members.push_back(S("m" + std::to_string(i)));
    }
    rev.assign(es.rbegin(), es.rend());
    Value a = Value::Map(es), b = Value::Map(rev);
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(a.Hash(), b.Hash()) << n;
    EXPECT_EQ(*a.FindKeyword("k2"), I(2)) << n;
    EXPECT_EQ(*a.Find(K("k2")), I(2)) << n;
    EXPECT_EQ(a.FindKeyword("nope"), nullptr) << n;
    EXPECT_EQ(a.Find(S("k2")), nullptr) << n;
    // The duplicate "m0" collapses, so the set still holds n members.
    members.push_back(S("m0"));
    Value set = Value::Set(members);
    EXPECT_EQ(set.size(), static_cast<std::size_t>(n)) << n;
    EXPECT_TRUE(set.Contains(S("m1"))) << n;
    EXPECT_FALSE(set.Contains(K("m1"))) << n;
  }
  // Values of different kinds never compare equal, even with the same number or text. NaN equals
  // NaN, 0.0 and -0.0 act as one key, and a leading colon in a keyword name is dropped.
  EXPECT_NE(I(1), Value::Float(1));
  EXPECT_NE(V({I(1)}), Value::List({I(1)}));
  EXPECT_NE(S("a"), K("a"));
  EXPECT_EQ(Value::Float(NAN), Value::Float(NAN));
  EXPECT_EQ(Value::Map({{Value::Float(0.0), I(1)}}).Find(Value::Float(-0.0))->AsInt(), 1);
  EXPECT_EQ(Value::Keyword(":a"), K("a"));
}

TEST(Value, AccessorsAreTotal) {
  Value s = S("x");
  EXPECT_EQ(s.AsInt(), 0);
  EXPECT_FALSE(s.AsBool());
  EXPECT_TRUE(s.Items().empty());
  EXPECT_TRUE(s.Entries().empty());
  EXPECT_EQ(s.FindKeyword("a"), nullptr);
  EXPECT_EQ(I(5).Text(), "");
  EXPECT_TRUE(Value::CMap({{K("a"), I(1)}}).FindKeyword("a") == nullptr);
  EXPECT_EQ(ToString(MustDecode(R"(["^ ","~:a",[1,2.5,"x"],"~:b",["~#set",[null]],"~:c",["~#cmap",[[1],true]]])")),
            R"({:a [1 2.5 "x"], :b #{nil}, :c cmap{[1] true}})");
}

TEST(Value, NumbersKeepEveryBitAcrossTheInlineLimit) {
  // Integers and times of up to 48 bits live in the value itself, larger ones
  // in a node: both sides of the limit must read back, compare and hash alike.
  constexpr std::int64_t lim = std::int64_t{1} << 47;
  // Values from -2^47 to 2^47-1 fit in 48 signed bits. So lim-1 and -lim sit just inside the
  // limit, lim and -lim-1 just outside, and the int64 extremes well beyond it.
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{-1}, lim - 1, lim, -lim, -lim - 1,
                         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    Value a = I(i), b = I(i), t = Value::Time(i);
    EXPECT_EQ(a.kind(), Kind::Int) << i;
    EXPECT_EQ(a.AsInt(), i);
    EXPECT_EQ(t.kind(), Kind::Time) << i;
    EXPECT_EQ(t.TimeMillis(), i);
    // A Time is not an Int, so AsInt gives the default 0.
    EXPECT_EQ(t.AsInt(), 0) << i;
    EXPECT_EQ(a, b) << i;
    EXPECT_EQ(a.Hash(), b.Hash()) << i;
    EXPECT_NE(a, t) << i;
    // i ^ 1 flips the lowest bit, so a representation that loses low bits would compare equal and
    // fail here.
    EXPECT_NE(a, I(i ^ 1)) << i;
    EXPECT_EQ(MustDecode(MustEncode(V({a, t}))), V({b, t})) << i;
    EXPECT_EQ(M({{a, S("x")}, {I(7), S("y")}}).Find(b)->Text(), "x") << i;
  }
  // Every NaN is one value, also those whose bits look like the words of
  // the other kinds (a NaN with the sign bit set).
  for (std::uint64_t bits : {0x7ff8000000000000ULL, 0xfff8000000000000ULL, 0xfffa000000000001ULL, 0xffffffffffffffffULL}) {
    Value nan = Value::Float(std::bit_cast<double>(bits));
    EXPECT_EQ(nan.kind(), Kind::Float) << std::hex << bits;
    EXPECT_TRUE(std::isnan(nan.AsFloat()));
    EXPECT_EQ(nan, Value::Float(NAN));
    EXPECT_EQ(nan.Hash(), Value::Float(NAN).Hash());
  }
  for (double d : {0.0, -0.0, 1.5, -HUGE_VAL, HUGE_VAL, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::lowest()}) {
    Value f = Value::Float(d);
    EXPECT_EQ(f.kind(), Kind::Float) << d;
    // Bits are compared, so -0.0 must keep its sign and the smallest denormal its exact value.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(f.AsFloat()), std::bit_cast<std::uint64_t>(d));
    EXPECT_FALSE(f.IsNil() || f.IsInt() || f.IsBool()) << d;
  }
  EXPECT_EQ(Value::Float(-0.0), Value::Float(0.0));
  EXPECT_EQ(Value().kind(), Kind::Nil);
  EXPECT_EQ(Value::Bool(false).kind(), Kind::Bool);
  EXPECT_FALSE(Value::Bool(false).AsBool());
  EXPECT_NE(Value::Bool(false), Value());
  EXPECT_NE(I(0), Value());
}

// A large message is decoded into shared blocks: values kept from it must
// outlive the rest, die on other threads, and give every block back once
// the last of them is gone.
TEST(Value, LargeMessagesGiveTheirMemoryBackWhenTheLastValueDies) {
  testgen::Generator gen(11);
  std::vector<Value> items;
  for (int i = 0; i < 3000; ++i) {
    items.push_back(M({{K("id"), I(i)}, {K("name"), S("item-" + std::to_string(i))}, {K("v"), gen.Any(3)}}));
  }
  const std::string text = MustEncode(Value::Vector(items));
  ASSERT_GT(text.size(), 256u << 10);
  // mallinfo2 is glibc's heap summary, and uordblks counts the bytes in allocated blocks.
  const std::size_t before = mallinfo2().uordblks;
  for (int round = 0; round < 3; ++round) {
    std::vector<Value> kept;
    {
      Value tree = MustDecode(text);
      ASSERT_EQ(tree.size(), items.size());
      // Every seventh item is kept. Then the tree goes out of scope, leaving the kept values as
      // the only holders of its blocks.
      for (std::size_t i = 0; i < items.size(); i += 7) kept.push_back(tree.Items()[i]);
    }
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
      // Thread t takes kept[t], kept[t+4], and so on, and kept[i] came from items[i*7]. Moving
      // each one into a local destroys it on that thread.
      threads.emplace_back([&, t] {
        for (std::size_t i = static_cast<std::size_t>(t); i < kept.size(); i += 4) {
          Value v = std::move(kept[i]);
          ok[t] += v == items[i * 7] ? 1 : 0;
        }
      });
    }
    for (auto& th : threads) th.join();
    // Each kept value must still compare equal after its tree was dropped.
    EXPECT_EQ(ok[0] + ok[1] + ok[2] + ok[3], static_cast<int>(kept.size()));
  }
  // What the three decodes took is back (allowing for the heap's own
  // bookkeeping), not three trees' worth.
  EXPECT_LT(mallinfo2().uordblks, before + text.size() / 4);
}

TEST(Value, SharedAcrossThreads) {
  // Copies on many threads share nodes: reference counts and the lazily
  // cached hashes must hold up (run under the thread sanitizer too).
  testgen::Generator gen(3);
  std::vector<Value> items;
  for (int i = 0; i < 200; ++i) items.push_back(gen.Any(3));
  const Value shared = Value::Vector(std::move(items));
  const std::string text = MustEncode(shared);
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread copies the shared vector and puts the copy in a set, which hashes it. It then
    // decodes the same text again and compares values and hashes. ok has one slot per thread, so
    // the counters never race.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        Value copy = shared;
        Value set = Value::Set({copy, Value::Int(round)});
        auto back = Decode(text);
        ok[t] += back && *back == copy && set.Contains(copy) && copy.Hash() == back->Hash();
      }
    });
  }
  for (auto& th : threads) th.join();
  // All 20 rounds on each of the four threads must have succeeded.
  EXPECT_EQ(ok, std::vector<int>(4, 20));
}

}  // namespace
}  // namespace transit
