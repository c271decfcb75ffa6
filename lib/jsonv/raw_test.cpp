/*
 * Checks the text-level reformatters against the Value path. Each case is run through ReformatJSON
 * or ReformatYAML and through Parse followed by ToJSON or ToYAML, in both formats and with keys
 * sorted and unsorted, and the two outputs must match exactly. It also checks that invalid text
 * writes nothing to the sink, and that the raw helpers split members and items without being
 * misled by brackets or quotes inside strings.
 */
#include "jsonv/raw.hpp"

#include <gtest/gtest.h>

namespace jsonv {
namespace {

std::string reformat(std::string_view text, bool yaml, bool sorted = true) {
  std::string out;
  // Every chunk the sink receives is appended, so chunked writes compare as one string.
  Sink sink = [&](std::string_view s) { out += s; };
  auto st = yaml ? ReformatYAML(text, sink, {.sort_keys = sorted}) : ReformatJSON(text, sink, {.sort_keys = sorted});
  EXPECT_TRUE(st) << text;
  return out;
}

std::string viaValue(std::string_view text, bool yaml, bool sorted = true) {
  auto v = Parse(text);
  EXPECT_TRUE(v);
  return yaml ? ToYAML(*v, {.sort_keys = sorted}) : ToJSON(*v, {.sort_keys = sorted});
}

TEST(Reformat, AgreesWithTheParsedValue) {
  std::string deep;
  // Sixty nested objects around one number, so both paths must agree on deep indentation.
  for (int i = 0; i < 60; ++i) deep += "{\"k\":";
  deep += "1";
  for (int i = 0; i < 60; ++i) deep += "}";
  const std::string cases[] = {
      R"({"b":1,"a":{"z":[1,2,{}],"y":[]},"\u0061":"dup wins","c":"x\u003cy\n\ud83d\ude00"} trailing)",
      R"([{"k":1,"k":2},null,true,false,-0.5e-7,1e400,"",[[[]]]])",
      "\"caf\xC3\xA9 \xff\"",
      R"({"\ud800key":1,"key\u0000":2})",
      "  42  ",
      deep,
  };
  for (const std::string& c : cases) {
    for (bool yaml : {false, true}) {
      for (bool sorted : {true, false}) {
        EXPECT_EQ(reformat(c, yaml, sorted), viaValue(c, yaml, sorted)) << c << (yaml ? " yaml" : " json");
      }
    }
  }
}

TEST(Reformat, InvalidTextWritesNothing) {
  std::string out;
  auto st = ReformatJSON("{\"a\":[1,2}", [&](std::string_view s) { out += s; });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "invalid character '}' after array element");
  EXPECT_EQ(out, "");
}

TEST(Raw, WalksMembersAndItems) {
  // The "]" and the escaped quote inside strings must not end an element early, and Key must
  // decode the escape in the second key.
  std::string_view obj = R"({"a" : [1, {"x":"]"}, "s\"t"] , "b\u0041":null})";
  auto members = raw::Members(obj);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(raw::Key(members[0].key), "a");
  EXPECT_EQ(raw::Key(members[1].key), "bA");
  EXPECT_EQ(members[1].value, "null");
  auto items = raw::Items(members[0].value);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], R"({"x":"]"})");
  EXPECT_EQ(items[2], R"("s\"t")");
  EXPECT_EQ(raw::KindOf(items[1]), Value::Kind::Object);
  EXPECT_TRUE(raw::Items("[ ]").empty());
  EXPECT_TRUE(raw::Members("{ }").empty());
}

}  // namespace
}  // namespace jsonv
