/*
 * Checks the config table's column split for a roomy pane, a pane where the first column is
 * capped, and a pane too narrow for anything. It then checks a row's drawn line and filter text,
 * the masking of sensitive values, the escaping of control sequences, and that the header is
 * exactly as wide as a row.
 */
#include "internal/views/config_table.hpp"

#include <gtest/gtest.h>

#include "internal/views/styles.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

using testdata::sheet;

TEST(ConfigTableTest, Columns) {
  struct Case {
    int width, wantFirst;
    configWidths want;
  };
  const Case cases[] = {
      {100, 6, {6, 29, 18, 19}}, {120, 32, {30, 27, 17, 18}}, {0, 6, {6, 8, 6, 6}},  // the floors apply
  };
  // The width is printed with a failing case so it can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(configColumns(c.width, c.wantFirst), c.want) << c.width;
}

using namespace testdata;

TEST(ConfigTableTest, Row) {
  auto w = configColumns(100, 6);
  auto row = configRow(
      "tcfg|3", "orders",
      M({{"config", S("retention.ms")}, {"value", S("86400000")}, {"source", Value::Keyword("DYNAMIC_TOPIC_CONFIG")}}),
      w.config, w.value, w.source);
  EXPECT_EQ(row.Key, "tcfg|3");
  EXPECT_TRUE(row.Selectable);
  // The missing sensitive?, default? and read-only? flags read as false, so the row shows the
  // value, "modified" and "editable".
  EXPECT_EQ(row.Plain, "orders retention.ms 86400000 DYNAMIC_TOPIC_CONFIG modified editable");
  EXPECT_EQ(stripANSI(row.Line),
            "orders retention.ms                  86400000           modified  editable   DYNAMIC_TOPIC_CONF…");
  // Cells are padded before they are styled.
  EXPECT_NE(row.Line.find(sheet().warn.Render("modified ")), std::string::npos);
  EXPECT_NE(row.Line.find(sheet().ok.Render("editable  ")), std::string::npos);

  // The first cell arrives padded, but the filter text below starts with the bare "orders".
  auto secret = configRow("tcfg|4", "orders   ",
                          M({{"config", S("sasl.jaas.config")},
                             {"value", S("hunter2")},
                             {"sensitive?", B(true)},
                             {"default?", B(true)},
                             {"read-only?", B(true)},
                             {"source", S("DEFAULT")}}),
                          20, 10, 10);
  EXPECT_EQ(secret.Plain, "orders sasl.jaas.config •••••• DEFAULT default read-only");
  // The secret appears nowhere in the drawn line, not only in the filter text.
  EXPECT_EQ(secret.Line.find("hunter2"), std::string::npos);
  EXPECT_NE(secret.Line.find(sheet().ok.Render("default  ")), std::string::npos);
  EXPECT_NE(secret.Line.find(sheet().muted.Render("read-only ")), std::string::npos);

  // Escape sequences in the deployment's texts are shown, not obeyed.
  auto hostile = configRow("tcfg|5", "t", M({{"config", S("x")}, {"value", S("\x1b[2Jboom")}}), 8, 10, 6);
  // The escape byte itself must be gone from the line, while its visible symbol stays in place of
  // it.
  EXPECT_EQ(hostile.Line.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(hostile.Line.find("␛[2Jboom"), std::string::npos);
}

TEST(ConfigTableTest, HeaderStandsOverTheRows) {
  auto w = configColumns(100, 6);
  auto header = configHeaderLine(100, "Topic", 6, shell::SortState{.Name = "Value", .Desc = true});
  EXPECT_EQ(stripANSI(header),
            "  TOPIC  CONFIG                        VALUE ▼            DEFAULT   EDITABLE   SOURCE             ");
  // The header is 98 columns for width 100: the two-blank indent, the six columns and the five
  // blanks between them.
  EXPECT_EQ(style::StringWidth(header), 2 + w.first + 1 + w.config + 1 + w.value + 1 + 9 + 1 + 10 + 1 + w.source);
}

}  // namespace
}  // namespace views
