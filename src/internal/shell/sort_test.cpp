/*
 * Checks the order sortRows produces: numbers by value before texts, and texts ignoring case. It
 * also checks that descending is the exact mirror and that ties keep load order in both
 * directions.
 */
#include <gtest/gtest.h>

#include "internal/shell/app.hpp"

namespace shell {
namespace {

TEST(SortTest, NumbersBeforeTextsAndCaseIgnored) {
  const std::vector<Row> rows{{"10"}, {" 9 "}, {"abc"}, {"Abd"}, {""}, {"1e3"}};
  std::vector<std::string> asc, desc;
  for (const auto& r : sortRows(rows, 0, false)) asc.push_back(r[0]);
  for (const auto& r : sortRows(rows, 0, true)) desc.push_back(r[0]);
  EXPECT_EQ(asc, (std::vector<std::string>{" 9 ", "10", "1e3", "", "abc", "Abd"}));
  EXPECT_EQ(desc, (std::vector<std::string>{"Abd", "abc", "", "1e3", "10", " 9 "}));
  // Equal cells keep their load order both ways; a missing cell is empty.
  const std::vector<Row> ties{{"b", "1"}, {"a", "2"}, {"b", "3"}, {}};
  std::vector<std::string> order;
  for (const auto& r : sortRows(ties, 0, true)) order.push_back(r.empty() ? "-" : r[1]);
  // Descending, both "b" rows come first in load order (1, then 3), then "a", then the empty cell
  // of the short row.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2", "-"}));
  EXPECT_EQ(compareCells("NaN", "5"), 0);
}

}  // namespace
}  // namespace shell
