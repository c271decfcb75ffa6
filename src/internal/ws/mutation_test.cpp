/*
 * Table-driven tests of the mutation reply readers, each case a Transit JSON payload decoded
 * before use. The outcome table checks the staged and scheduled flags and whether :data came back
 * as a map. For failures it checks the exact wrapped message and that the error still matches
 * ErrMutationFailed. The instance-id table checks that a value is returned only for a non-empty
 * string at the expected path, inside a two-element reply and a two-element echo.
 */
#include "internal/ws/mutation.hpp"

#include <gtest/gtest.h>

#include "transit/transit.hpp"

namespace {

using transit::Value;

// A payload that fails to decode is recorded as a test failure and replaced by nil, so the case
// still runs and most likely fails as malformed.
Value parse(const char* text) {
  auto v = transit::Decode(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

TEST(MutationResult, Outcomes) {
  // The echoed mutation, then the outcome.
  const std::string sent = R"([["~:mutation/create-topic",["^ "]],)";
  struct Case {
    const char* name;
    std::string payload;
    bool staged, scheduled;
    const char* error;  // nullptr: success
    bool hasData;
  };
  // Each payload appends its outcome to sent, which closes the outer vector, so the reply has
  // exactly two elements; the three-elements case adds a null after the outcome.
  const Case cases[] = {
      {"applied", sent + R"(["^ ","~:type","~:mutation/applied","~:data",["^ ","~:ok",true]]])", false, false,
       nullptr, true},
      {"staged", sent + R"(["^ ","~:type","~:mutation/staged","~:data",["^ "]]])", true, false, nullptr, true},
      {"scheduled", sent + R"(["^ ","~:type","~:mutation/scheduled-mutation","~:data",["^ "]]])", false, true,
       nullptr, true},
      {"error nil is a success", sent + R"(["^ ","~:type","~:mutation/applied","~:data",["^ ","~:error",null]]])",
       false, false, nullptr, true},
      {"outcome not a map", sent + R"("done"])", false, false, nullptr, false},
      {"failed with message", sent +
           R"(["^ ","~:type","~:mutation/failed","~:data",["^ ","~:error",true,"~:error/message","topic exists"]]])",
       false, false, "ws: mutation failed: topic exists", false},
      {"keyword error without message", sent + R"(["^ ","~:data",["^ ","~:error","~:not-allowed"]]])", false, false,
       "ws: mutation failed: not-allowed", false},
      {"message that is not a string counts as absent",
       sent + R"(["^ ","~:data",["^ ","~:error","~:denied","~:error/message",42]]])", false, false,
       "ws: mutation failed: denied", false},
      {"staged with an error is a failure",
       sent + R"(["^ ","~:type","~:mutation/staged","~:data",["^ ","~:error","~:nope"]]])", false, false,
       "ws: mutation failed: nope", false},
      {"three elements are malformed", sent + R"(["^ "],null])", false, false, "ws: mutation failed: malformed reply",
       false},
      {"not a vector is malformed", R"(["^ "])", false, false, "ws: mutation failed: malformed reply", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ws::mutationResult(parse(c.payload.c_str()));
    // Failure rows stop here, so their staged, scheduled and hasData fields are never compared.
    if (c.error != nullptr) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Text(), c.error);
      EXPECT_TRUE(r.error().Is(ws::ErrMutationFailed));
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(r->Staged, c.staged);
    EXPECT_EQ(r->Scheduled, c.scheduled);
    // A bare-string outcome leaves Data nil, which is why that success row expects no data.
    EXPECT_EQ(r->Data.IsMap(), c.hasData);
  }
}

TEST(MutationResult, InstanceIDOfReply) {
  struct Case {
    const char* payload;
    std::optional<std::string> want;
  };
  // After the first row come an empty id, a missing id, a keyword instead of a string, a third
  // reply element and a third echo element, each giving nullopt.
  const Case cases[] = {
      {R"([["~:m/x",["^ ","~:request/ctx",["^ ","~:mutation/instance-id","abc"]]],["^ "]])", "abc"},
      {R"([["~:m/x",["^ ","~:request/ctx",["^ ","~:mutation/instance-id",""]]],["^ "]])", std::nullopt},
      {R"([["~:m/x",["^ ","~:request/ctx",["^ "]]],["^ "]])", std::nullopt},
      {R"([["~:m/x",["^ ","~:request/ctx",["^ ","~:mutation/instance-id","~:abc"]]],["^ "]])", std::nullopt},
      {R"([["~:m/x",["^ ","~:request/ctx",["^ ","~:mutation/instance-id","abc"]]],["^ "],1])", std::nullopt},
      {R"([["~:m/x",["^ ","~:request/ctx",["^ ","~:mutation/instance-id","abc"]],1],["^ "]])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ws::mutationInstanceID(parse(c.payload)), c.want) << c.payload;
  }
}

}  // namespace
