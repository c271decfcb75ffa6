/*
 * Checks both the text preview returns and the budget left afterwards, over a table of Transit
 * JSON inputs. Scalars are wrapped in the "~#'" tag so that they decode as top-level values. The
 * cases pin the float format, the 48-byte string cut, and the escaping of split characters and
 * tabs. They also cover the set and cmap forms and the fallback text for lists and instants.
 */
#include "internal/ws/preview.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "transit/transit.hpp"

namespace ws {
namespace {

using transit::Value;

TEST(Preview, TextAndBudget) {
  struct Case {
    std::string json;  // decoded to the value previewed
    std::int64_t budget;
    std::string want;
    // The expected budget after the call; it goes negative when a scalar begun within budget runs
    // past it.
    std::int64_t budget_after;
  };
  // Exactly 48 bytes is the longest string shown whole, and one byte more triggers the cut.
  const std::string s48(48, 'a');
  // Expected float texts switch to exponent form at one million and below 0.0001, while 123456.5
  // keeps all its digits.
  const std::vector<Case> cases = {
      {R"(["^ ","~:a",[1,2,3],"~:b","x"])", 200, R"({:a [1 2 3], :b "x"})", 190},
      {"[1,2,3]", 1, "[1 …]", 0},
      {"[1,2,3]", 0, "…", 0},
      {"[1,2,3]", -5, "…", -5},
      {R"(["~#'",null])", 10, "nil", 7},
      {R"(["~#'",true])", 10, "true", 6},
      {R"(["~#'",-42])", 10, "-42", 7},
      {R"(["~#'",1000000.0])", 10, "1e+06", 5},
      {R"(["~#'",0.0001])", 10, "0.0001", 4},
      {R"(["~#'",0.00001])", 10, "1e-05", 5},
      {R"(["~#'",123456.5])", 10, "123456.5", 2},
      {R"(["~#'","~zNaN"])", 10, "NaN", 7},
      {R"(["~#'","~:kafka/topic"])", 100, ":kafka/topic", 88},
      {"[\"~#'\",\"" + s48 + "\"]", 100, "\"" + s48 + "\"", 50},
      {"[\"~#'\",\"" + s48 + "b\"]", 100, "\"" + s48 + "…\"", 47},
      // A cut inside a character leaves a stray byte, shown escaped.
      {"[\"~#'\",\"" + std::string(47, 'a') + "é\"]", 100, "\"" + std::string(47, 'a') + "\\xc3…\"", 44},
      {R"(["~#'","tab\there"])", 100, R"("tab\there")", 89},
      {R"(["~#set",[1,2]])", 100, "#set[2]", 93},
      {R"(["~#cmap",[["~:x",1],2]])", 100, "cmap{[:x 1]→2}", 96},
      // Every nested preview starts with the budget test, values included.
      {R"(["~#cmap",[1,2,3,4]])", 1, "cmap{1→…, …}", 0},
      {R"(["^ ","~:a","long text here","~:b",2])", 3, R"({:a "long text here", …})", -15},
      {R"(["~#list",[1,2]])", 100, "(1 2)", 95},
      {R"(["~#'","~m5"])", 100, "#inst 5", 93},
  };
  for (const auto& c : cases) {
    Value v = transit::Decode(c.json).value();
    std::int64_t budget = c.budget;
    EXPECT_EQ(preview(v, budget), c.want) << c.json;
    EXPECT_EQ(budget, c.budget_after) << c.json;
  }
}

}  // namespace
}  // namespace ws
