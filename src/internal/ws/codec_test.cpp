/*
 * Checks the frame codec end to end. It covers the exact encoded text of events, pings and
 * contexts, and error texts that name the failing event. It also covers the one-"+" rule on
 * decode, the flattening of nested and mixed batches, and a round trip through encode, decode and
 * collect.
 */
#include "internal/ws/codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ws/codec_internal.hpp"
#include "transit/transit.hpp"

namespace ws {
namespace {

using transit::Value;

Value K(std::string_view s) { return Value::Keyword(s); }
Value S(std::string_view s) { return Value::String(s); }

TEST(Codec, EncodeEventWritesThePlusAndTheCompactForm) {
  Ctx ctx{.Type = "zarvo", .TenantID = "t1", .ClusterID = "c1"};
  // An empty callback id leaves :callback-id out, so the expected map holds only :type, :tenant-id
  // and :cluster-id, written as a "^ " array.
  Value payload = Value::Map({{K("request/ctx"), ctx.Transit("")}});
  EXPECT_EQ(EncodeEvent("live-mode/stop", payload).value(),
            R"(+[["~:live-mode/stop",["^ ","~:request/ctx",["^ ","~:type","~:zarvo","~:tenant-id","t1","~:cluster-id","c1"]]]])");
  // A nil payload goes in unchanged and is written as JSON null.
  EXPECT_EQ(EncodeEvent("chsk/x", Value()).value(), R"(+[["~:chsk/x",null]])");
  EXPECT_EQ(encodeUnpacked(Value::Vector({Value::Vector({K("chsk/ws-ping")}), S("req-3")})).value(),
            R"([["~:chsk/ws-ping"],"req-3"])");
}

TEST(Codec, EncodeFailuresNameTheEvent) {
  // The byte 0xff cannot appear in UTF-8, so the encoder must fail on this string.
  Value bad = Value::Map({{K("name"), S("bad\xff")}});
  auto ev = EncodeEvent("topic/create", bad);
  ASSERT_FALSE(ev.has_value());
  EXPECT_EQ(ev.error().Text(), "ws: encode event \"topic/create\": string is not valid UTF-8");
  auto un = encodeUnpacked(bad);
  ASSERT_FALSE(un.has_value());
  EXPECT_EQ(un.error().Text(), "ws: encode unpacked: string is not valid UTF-8");
}

TEST(Codec, DecodeFrameDropsOneLeadingPlus) {
  Value want = Value::Vector({Value::Vector({K("a"), Value::Int(1)})});
  EXPECT_EQ(DecodeFrame(R"(+[["~:a",1]])").value(), want);
  EXPECT_EQ(DecodeFrame(R"([["~:a",1]])").value(), want);
  // "-" is not stripped and is not Transit, "" and "+" leave no input, and "++" leaves one "+", so
  // each one fails in the decoder.
  for (std::string_view bad : {R"(-[["~:a",1]])", "", "+", R"(++[["~:a",1]])"}) {
    auto got = DecodeFrame(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_THAT(got.error().Text(), testing::StartsWith("ws: decode frame: ")) << bad;
  }
  // The offset counts from after the dropped "+": "[1," is three bytes, so the input runs out at
  // offset 3.
  EXPECT_EQ(DecodeFrame("+[1,").error().Text(), "ws: decode frame: unexpected end of input at offset 3");
}

TEST(Codec, CollectEventsFlattensBatches) {
  struct Case {
    std::string frame;
    std::vector<std::pair<std::string, std::string>> want;  // id, payload text
  };
  // A string first element, an empty vector and a "^ " array (decoded as a map) yield no event;
  // junk inside a batch is skipped while its events are kept.
  const std::vector<Case> cases = {
      {R"(["~:chsk/handshake",["uid-1"]])", {{"chsk/handshake", R"(["uid-1"])"}}},
      {R"([[["~:a",1],["~:b",2]],["~:c",3]])", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {R"([[[[["~:deep",{"~:k":1}]]]],["~:x"]])", {{"deep", "{:k 1}"}, {"x", "nil"}}},
      {R"(["~:x"])", {{"x", "nil"}}},
      {R"(["~:x",1,2])", {{"x", "1"}}},
      {R"(["~::x",null])", {{"x", "nil"}}},
      {R"(["x",1])", {}},
      {R"([])", {}},
      {R"(["^ ","~:a",1])", {}},
      {R"([["~:a",1],"junk",{"~:b":2},[],["~:b",2]])", {{"a", "1"}, {"b", "2"}}},
  };
  for (const auto& c : cases) {
    // The list starts with a "kept" entry to prove collectEvents appends and leaves existing
    // events alone.
    std::vector<Event> events{Event{"kept", Value()}};
    collectEvents(DecodeFrame(c.frame).value(), events);
    std::vector<std::pair<std::string, std::string>> got;
    for (std::size_t i = 1; i < events.size(); ++i) got.emplace_back(events[i].ID, transit::ToString(events[i].Payload));
    EXPECT_EQ(events[0].ID, "kept");
    EXPECT_EQ(got, c.want) << c.frame;
  }
}

TEST(Codec, EventsSurviveTheirOwnFrames) {
  Value payload = Value::Map({{K("request-id"), S("req-7")}, {K("data"), Value::Vector({Value::Int(1), Value::Float(2.5)})}});
  std::vector<Event> events;
  // The round trip must give back an equal payload, including the map keys and the float.
  collectEvents(DecodeFrame(EncodeEvent("query/thing", payload).value()).value(), events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ID, "query/thing");
  EXPECT_EQ(events[0].Payload, payload);
}

TEST(Codec, RequestContextMap) {
  Value only_type = Ctx{.Type = "zarvo"}.Transit("");
  EXPECT_EQ(only_type, Value::Map({{K("type"), K("zarvo")}, {K("tenant-id"), S("")}, {K("cluster-id"), S("")}}));

  Value empty_type = Ctx{}.Transit("");
  // An empty Type still produces the :type key, holding a keyword with an empty name.
  EXPECT_EQ(*empty_type.FindKeyword("type"), K(""));

  Ctx full{.Type = "kafka-connect", .TenantID = "t", .ClusterID = "c", .ResourceID = "r", .SubjectID = "s",
           .SchemaRegistryID = "sr", .ConnectID = "cn"};
  Value all = full.Transit("req-9");
  EXPECT_EQ(all, Value::Map({{K("type"), K("kafka-connect")}, {K("tenant-id"), S("t")}, {K("cluster-id"), S("c")},
                             {K("callback-id"), S("req-9")}, {K("resource-id"), S("r")}, {K("subject-id"), S("s")},
                             {K("schema-registry-id"), S("sr")}, {K("connect-id"), S("cn")}}));
  // Transit is const and builds a new map, so the context's fields stay as set.
  EXPECT_EQ(full.ResourceID, "r");  // the context itself is unchanged
}

}  // namespace
}  // namespace ws
