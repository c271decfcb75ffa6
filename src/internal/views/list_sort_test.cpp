#include "internal/views/list_sort.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/views/text.hpp"
#include "style/width.hpp"

namespace views {
namespace {

TEST(ListSortTest, CompareValues) {
  struct Case {
    sortValue a, b;
    int want;
  };
  const Case cases[] = {
      {2.0, 10.0, -1},
      {std::string("b"), std::string("A"), 1},
      {std::string("a10"), std::string("A9"), -1},  // text order, not numeric
      {5.0, std::string("5"), -1},                  // numbers before texts
      {std::string("5"), 5.0, 1},
      {std::string("Ärger"), std::string("ärger"), 0},  // lower-casing beyond ASCII
      {std::nan(""), 1.0, 0},
      {std::monostate{}, 1.0, 0},
      {3.0, 3.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(compareValues(c.a, c.b), c.want);
}

TEST(ListSortTest, NumOrStr) {
  EXPECT_EQ(numOrStr(" 42 "), sortValue(42.0));
  EXPECT_EQ(numOrStr("1e3"), sortValue(1000.0));
  EXPECT_EQ(numOrStr("-2.5"), sortValue(-2.5));
  EXPECT_EQ(numOrStr("1 000"), sortValue(std::string("1 000")));
  EXPECT_EQ(numOrStr(" x "), sortValue(std::string(" x ")));  // untrimmed
  EXPECT_EQ(numOrStr(""), sortValue(std::string()));
}

TEST(ListSortTest, UpperNames) {
  EXPECT_EQ(upperNames({"Write/s", "Read/s", "a/s/s", "Topic"}),
            (std::vector<std::string>{"WRITE/s", "READ/s", "A/s/S", "TOPIC"}));
}

struct Row {
  std::string name;
  double lag;
  std::string tag;
};

std::vector<sortCol<Row>> cols() {
  return {
      {"Name", [](const Row& r) { return sortValue(r.name); }},
      {"Lag", [](const Row& r) { return sortValue(r.lag); }},
      {"Tag", [](const Row& r) { return sortValue(r.tag); }},
  };
}

std::string names(const std::vector<Row>& rows) {
  std::string s;
  for (const auto& r : rows) s += (s.empty() ? "" : ",") + r.name + "/" + r.tag;
  return s;
}

TEST(ListSortTest, SortByState) {
  const std::vector<Row> rows{{"b", 5, "1"}, {"A", 9, "2"}, {"c", 9, "3"}, {"a", 1, "4"}};
  struct Case {
    const char* name;
    bool desc;
    const char* want;
  };
  const Case cases[] = {
      // Equal lag: the first column breaks the tie, ascending, also when descending.
      {"Lag", true, "A/2,c/3,b/1,a/4"},
      {"Lag", false, "a/4,b/1,A/2,c/3"},
      // "A" and "a" are equal by name; Lag decides between them.
      {"Name", false, "a/4,A/2,b/1,c/3"},
      {"Name", true, "c/3,b/1,a/4,A/2"},  // ties still ascending
      // A name no column has: the first column, ascending, whatever desc says.
      {"Gone", true, "a/4,A/2,b/1,c/3"},
      {"", true, "a/4,A/2,b/1,c/3"},
      {"lag", true, "a/4,A/2,b/1,c/3"},  // names match exactly
  };
  for (const auto& c : cases) {
    auto r = rows;
    sortByState(r, cols(), c.name, c.desc);
    EXPECT_EQ(names(r), c.want) << c.name << (c.desc ? " desc" : " asc");
  }
}

TEST(ListSortTest, SortByStateKeepsOrderOfEqualRowsAndNoColumns) {
  std::vector<Row> rows{{"x", 1, "1"}, {"X", 1, "1"}, {"x", 1, "1"}};
  rows[2].lag = 1;
  std::vector<sortCol<Row>> byName{{"Name", [](const Row& r) { return sortValue(r.name); }}};
  rows[0].tag = "first";
  sortByState(rows, byName, "Name", true);
  EXPECT_EQ(rows[0].tag, "first");
  auto before = names(rows);
  sortByState(rows, std::vector<sortCol<Row>>{}, "Name", false);
  EXPECT_EQ(names(rows), before);
}

// Rows already in the order asked for, or in its reverse, are recognised
// without a sort; equal rows must still keep their order.
TEST(ListSortTest, SortByStateOfOrderedAndReversedRows) {
  std::vector<sortCol<Row>> byName{{"Name", [](const Row& r) { return sortValue(r.name); }}};
  struct Case {
    std::vector<const char*> names;
    bool desc;
    const char* want;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, false, "a/0,b/1,c/2"},
      {{"c", "b", "a"}, false, "a/2,b/1,c/0"},
      {{"c", "b", "b", "a"}, false, "a/3,b/1,b/2,c/0"},  // reversed but for a tie
      {{"a", "a", "b"}, true, "b/2,a/0,a/1"},
      {{"a", "B", "c"}, true, "c/2,B/1,a/0"},
  };
  for (const auto& c : cases) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < c.names.size(); ++i) rows.push_back({c.names[i], 0, std::to_string(i)});
    sortByState(rows, byName, "Name", c.desc);
    EXPECT_EQ(names(rows), c.want);
  }
}

// NaN keys from malformed data must still give a valid ordering: an
// inconsistent comparator lets std::stable_sort read outside the range.
TEST(ListSortTest, SortByStateSurvivesNaN) {
  std::vector<Row> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back({std::to_string(i), i % 3 == 0 ? std::nan("") : double(200 - i), ""});
  }
  sortByState(rows, cols(), "Lag", false);
  bool seenNaN = false;
  double last = -1;
  for (const auto& r : rows) {
    if (std::isnan(r.lag)) {
      seenNaN = true;
      continue;
    }
    EXPECT_FALSE(seenNaN) << "a number after NaN";
    EXPECT_GE(r.lag, last);
    last = r.lag;
  }
}

// A text column read in place orders as the same column read by copy: texts
// lowered beyond ASCII or with capitals go through the sort's own copies
// (short ones among many, so a copy that moved would show), the others stay
// views into the rows.
TEST(ListSortTest, SortByStateTextViewsOrderAsCopies) {
  const char* stems[] = {"Ärger", "ärger", "zoo", "Zoo", "b", "B", "éa", "Éb", "a", ""};
  std::vector<Row> rows;
  for (int i = 0; i < 300; ++i) {
    rows.push_back({std::string(stems[(i * 7) % 10]) + std::to_string(i % 4), double(i % 5), std::to_string(i)});
  }
  auto viewed = cols();
  viewed[0].text = [](const Row& r) { return std::string_view(r.name); };
  viewed[2].text = [](const Row& r) { return std::string_view(r.tag); };
  for (const char* col : {"Name", "Lag", "Tag"}) {
    for (bool desc : {false, true}) {
      auto byCopy = rows, byView = rows;
      sortByState(byCopy, cols(), col, desc);
      sortByState(byView, viewed, col, desc);
      EXPECT_EQ(names(byView), names(byCopy)) << col << (desc ? " desc" : " asc");
    }
  }
}

// Whether a text is already lower-case ASCII, read eight bytes at a time:
// every byte position of a long text, and the bytes around 'A' and 'Z'.
TEST(ListSortTest, LowerASCIIAtEveryPosition) {
  const std::string base = "abcdefghijklmnopqrstu-0123456789";
  EXPECT_TRUE(detail::lowerASCII(base));
  struct Case {
    char c;
    bool lower;
  };
  const Case cases[] = {{'A', false}, {'Z', false}, {'M', false}, {'@', true}, {'[', true},
                        {'a', true},  {'z', true},  {'\x7f', true}, {'\x80', false}, {'\xff', false}};
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < base.size(); ++i) {
      std::string t = base;
      t[i] = c.c;
      EXPECT_EQ(detail::lowerASCII(t), c.lower) << "byte " << int(static_cast<unsigned char>(c.c)) << " at " << i;
    }
  }
}

// The sort compares codes made per column (texts ranked once, numbers by
// their bits), not the keys: it must order exactly as comparing the lowered
// keys would, with the last tie-break and then the incoming order deciding
// between rows equal in every column. Keys mix case, non-ASCII capitals,
// -0 and 0, NaN, infinities, nothing, and a column of numbers and texts.
TEST(ListSortTest, SortByStateOrdersAsComparingKeys) {
  struct Mixed {
    std::string name;
    double num;
    int kind;  // of the mixed column: 0 number, 1 text, 2 nothing
    std::string id;
  };
  const char* texts[] = {"b", "B", "a", "", "Éa", "éa", "a ", "ab", "zz"};
  const double nums[] = {0.0, -0.0, 1.5, -2, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e-300};
  std::vector<Mixed> rows;
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 400; ++i) {
    rows.push_back({texts[next() % 9], nums[next() % 9], static_cast<int>(next() % 3), std::to_string(i)});
  }
  const std::vector<sortCol<Mixed>> table{
      {"Name", [](const Mixed& r) { return sortValue(r.name); },
       [](const Mixed& r) { return std::string_view(r.name); }},
      {"Num", [](const Mixed& r) { return sortValue(r.num); }},
      {"Mixed",
       [](const Mixed& r) {
         if (r.kind == 0) return sortValue(r.num);
         if (r.kind == 1) return sortValue(r.name);
         return sortValue();
       }},
  };
  // Ids in the last tie-break: only an id's last digit counts, so some rows
  // still tie and must keep the order they came in.
  auto lastLess = [](const Mixed& a, const Mixed& b) { return a.id.back() > b.id.back(); };
  auto ids = [](const std::vector<Mixed>& r) {
    std::string s;
    for (const auto& x : r) s += x.id + ",";
    return s;
  };
  for (const char* col : {"Name", "Num", "Mixed"}) {
    for (bool desc : {false, true}) {
      const std::size_t chosen = col[0] == 'N' ? (col[1] == 'a' ? 0 : 1) : 2;
      auto want = rows;
      std::stable_sort(want.begin(), want.end(), [&](const Mixed& a, const Mixed& b) {
        auto cmp = [&](std::size_t c) {
          return detail::compareLowered(detail::lowered(table[c].key(a)), detail::lowered(table[c].key(b)));
        };
        if (const int c = cmp(chosen); c != 0) return desc ? c > 0 : c < 0;
        for (std::size_t c = 0; c < table.size(); ++c) {
          if (const int r = cmp(c); r != 0) return r < 0;
        }
        return lastLess(a, b);
      });
      std::vector<Mixed> got;
      for (std::size_t i : sortOrderByState(rows, table, shell::SortState{.Name = col, .Desc = desc}, lastLess)) {
        got.push_back(rows[i]);
      }
      EXPECT_EQ(ids(got), ids(want)) << col << (desc ? " desc" : " asc");
    }
  }
}

TEST(ListSortTest, SortedHeader) {
  const std::vector<std::string> titles{"TOPIC", "PARTS", "WRITE/s"};
  const std::vector<int> widths{7, 7, 9};
  struct Case {
    shell::SortState state;
    const char* want;
  };
  const Case cases[] = {
      // The name picks the marked column, ignoring case; Col is then ignored.
      {{.Name = "Write/s", .Col = 0, .Desc = true}, "  TOPIC   PARTS   WRITE/s ▼"},
      {{.Name = "", .Col = 1}, "  TOPIC   PARTS ▲ WRITE/s  "},
      {{.Name = "Gone", .Col = 2}, "  TOPIC ▲ PARTS   WRITE/s  "},
  };
  for (const auto& c : cases) {
    auto line = sortedHeader(titles, widths, c.state);
    EXPECT_EQ(stripANSI(line), c.want) << c.state.Name;
    EXPECT_EQ(style::StringWidth(line), 2 + 7 + 1 + 7 + 1 + 9);
  }
}

}  // namespace
}  // namespace views
