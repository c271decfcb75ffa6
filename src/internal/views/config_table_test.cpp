#include "internal/views/config_table.hpp"

#include <gtest/gtest.h>

namespace views {
namespace {

TEST(ConfigTableTest, Columns) {
  struct Case {
    int width, wantFirst;
    configWidths want;
  };
  const Case cases[] = {
      {100, 6, {6, 29, 18, 19}},
      {120, 32, {30, 27, 17, 18}},
      {0, 6, {6, 8, 6, 6}},  // the floors apply
  };
  for (const auto& c : cases) EXPECT_EQ(configColumns(c.width, c.wantFirst), c.want) << c.width;
}

}  // namespace
}  // namespace views
