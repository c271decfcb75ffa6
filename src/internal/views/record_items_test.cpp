/*
 * Tests recordItems on key order, repeated names, sanitising, indentation, non-map input and the
 * masking of a sensitive value.
 */
#include "internal/views/record_items.hpp"

#include <gtest/gtest.h>

#include "internal/views/testdata_test.hpp"

namespace views {
namespace {

using namespace testdata;

// Flattens items to label=value strings, so a whole output compares as one vector.
std::vector<std::string> itemLines(const std::vector<shell::SummaryItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.Label + "=" + i.Value);
  return out;
}

TEST(RecordItems, OneLinePerKeyInNameOrderDrawnHarmless) {
  // Keyword and string keys sort together by their names' bytes; a name
  // held twice shows the first value on both lines; deployment text goes
  // through the sanitiser, names as well as values.
  const Value rec = Value::Map({{Value::Keyword("zeta"), F(2.5)},
                                {S("Alpha"), V({I(1)})},
                                {Value::Keyword("b\x1b[2J"), S("x\ty")},
                                {Value::Keyword("dup"), I(1)},
                                {S("dup"), I(2)},
                                {Value::Keyword("none"), Value()}});
  // Uppercase sorts before lowercase by byte, so Alpha comes first. The null value shows as an
  // empty string, and the escape and tab come out as visible symbols.
  EXPECT_EQ(itemLines(recordItems(rec)), (std::vector<std::string>{"Alpha=[1]", "b␛[2J=x␉y", "dup=1", "dup=1", "none=",
                                                               "zeta=2.5"}));
  EXPECT_EQ(itemLines(recordItems(rec, {.indent = "  "}))[0], "  Alpha=[1]");
  EXPECT_TRUE(recordItems(S("not a map")).empty());
}

TEST(RecordItems, MaskHidesTheValueOfASensitiveEntryOnly) {
  struct row {
    bool sensitive;
    bool mask;
    std::string want;
  };
  // The value is hidden only when the record is sensitive and masking is on; either one alone
  // shows it, and the other keys are never masked.
  for (const auto& r : std::vector<row>{{true, true, "••••••"}, {true, false, "hunter2"}, {false, true, "hunter2"}}) {
    const Value rec = M({{"name", S("ssl.password")}, {"value", S("hunter2")}, {"sensitive?", B(r.sensitive)}});
    EXPECT_EQ(itemLines(recordItems(rec, {.mask = r.mask})),
              (std::vector<std::string>{"name=ssl.password", "sensitive?=" + std::string(r.sensitive ? "true" : "false"),
                                        "value=" + r.want}))
        << r.sensitive << r.mask;
  }
}

}  // namespace
}  // namespace views
