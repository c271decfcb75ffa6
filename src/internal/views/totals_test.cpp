// Totals summed over records a deployment sends: two records at the top of the
// 64-bit range must neither overflow (undefined behaviour, caught by the
// sanitizer build) nor wrap to a negative total.
#include <limits>

#include <gtest/gtest.h>

#include "internal/views/brokers.hpp"
#include "internal/views/display.hpp"
#include "internal/views/group_tabs.hpp"
#include "internal/views/groups.hpp"
#include "internal/views/overview.hpp"
#include "internal/views/testdata_test.hpp"
#include "internal/views/text.hpp"
#include "internal/views/topic_lineage.hpp"
#include "internal/views/topics.hpp"

namespace views {
namespace {

using namespace testdata;

// The largest int64; two records each holding it must sum to it exactly, not wrap.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// addCount adds a non-negative n and clamps at kMax, while a negative n leaves the total
// unchanged. For example kMax - 1 + 2 gives kMax, 7 + -3 gives 7, and even the int64 minimum
// leaves 0 as 0.
TEST(TotalsTest, AddCountSaturatesAndIgnoresNegatives) {
  struct Case {
    std::int64_t total, n, want;
  } cases[] = {{0, 5, 5}, {kMax, kMax, kMax}, {kMax - 1, 2, kMax}, {7, -3, 7}, {0, std::numeric_limits<std::int64_t>::min(), 0}};
  for (const auto& c : cases) EXPECT_EQ(addCount(c.total, c.n), c.want) << c.total << " + " << c.n;
}

// Two topics, two brokers, two groups and three assignments, every count at kMax. Each total below
// therefore adds at least two kMax values.
void putHuge(live::wsStore& s) {
  auto topic = [](const char* name) {
    return M({{"topic", S(name)}, {"partitions", I(kMax)}, {"messages", I(kMax)}, {"n-urp", I(kMax)}});
  };
  auto broker = M({{"bytes", I(kMax)}, {"bytes-leader", I(kMax)}, {"in-sync?", B(true)}});
  put(s, "kafka/topic-summary",
      M({{"summary", M({{"topic", V({topic("a"), topic("b")})},
                        {"broker", Value::Map({{I(1), broker}, {I(2), broker}})}})}}));
  auto group = [](const char* name) { return M({{"group", S(name)}, {"state", S("Stable")}, {"lag", I(kMax)}}); };
  auto assignment = [](const char* name, int p) {
    return M({{"group", S(name)}, {"topic", S("a")}, {"partition", I(p)}, {"lag", I(kMax)}});
  };
  put(s, "kafka/group-summary", M({{"summary", M({{"group", V({group("g1"), group("g2")})}})},
                                   {"assignments", V({assignment("g1", 0), assignment("g1", 1), assignment("g2", 0)})}}));
}

TEST(TotalsTest, TopOfTheRangeNeverWrapsNegative) {
  live::wsStore s;
  putHuge(s);
  // Two kMax message counts saturate at kMax.
  EXPECT_EQ(sumTopicField(s, "messages"), kMax);
  EXPECT_EQ(sumTopicField(s, "partitions"), kMax);
  EXPECT_EQ(brokerDisk(s), std::make_pair(kMax, kMax));

  // Both g1 and g2 read topic a; g1's two kMax lags must saturate rather than overflow.
  auto snap = lineageCopy(s, "a");
  auto readers = groupsReading(*snap, "a", {});
  ASSERT_EQ(readers.size(), 2u);
  EXPECT_EQ(readers[0].lag, kMax);

  auto rolls = groupTopicItems(s, 100, "");
  ASSERT_FALSE(rolls.empty());
  // The per-topic lag row shows the saturated kMax, not a wrapped value.
  EXPECT_EQ(rolls[0].Plain, fmt::format("a lag {}", kMax));

  // The texts that show the sums: no total is negative.
  for (const std::string& text : {stripANSI(topicStatus(s)), groupRollup(s), brokerSummary(s),
                                  stripANSI(overviewBody(s, 120).value_or(""))}) {
    // Flags a '-' followed by a digit at the start of the text or after a space, which is how a
    // negative number would appear. Hyphens inside words pass.
    for (std::size_t i = text.find('-'); i != std::string::npos; i = text.find('-', i + 1)) {
      EXPECT_FALSE(i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                   (i == 0 || text[i - 1] == ' '))
          << "a negative number in:\n" << text;
    }
  }
}

}  // namespace
}  // namespace views
