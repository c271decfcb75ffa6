/*
 * Table-driven tests check five things: the catalogue's size, the free-text fallback for unknown
 * settings, the exact validation error texts, the hint layout, and the human forms of millisecond
 * and byte values. Each case loop streams the setting and value into the failure message, so a
 * failing row names itself.
 */
#include "internal/views/topic_config_catalog.hpp"

#include <gtest/gtest.h>

namespace views {
namespace {

TEST(TopicConfigCatalogTest, HasEverySetting) {
  // This count must change whenever a setting is added to or removed from the catalogue.
  EXPECT_EQ(topicConfigCatalog().size(), 35u);
  // Unknown settings are free text with no hint.
  auto free = configSpecFor("no.such.setting");
  EXPECT_EQ(free.kind, configKind::kindText);
  EXPECT_EQ(free.hint("42"), "");
}

// The cases separate two overflow messages. A value past 32 bits but within 64 is reported as
// "must fit in a 32-bit integer". A value too large for 64 bits, or written in hex, is reported as
// "must be a whole number".
TEST(TopicConfigCatalogTest, Validate) {
  struct Case {
    const char* setting;
    const char* value;
    const char* err;  // "" when the value passes
  };
  const Case cases[] = {
      {"compression.zstd.level", "-131072", ""},
      {"compression.zstd.level", "22", ""},
      {"compression.zstd.level", "23", "must be between -131072 and 22"},
      {"segment.bytes", "13", "must be at least 14"},
      {"segment.bytes", " 14 ", ""},
      {"segment.bytes", "1.5", "must be a whole number"},
      {"segment.bytes", "3000000000", "must fit in a 32-bit integer"},
      {"segment.bytes", "99999999999999999999", "must be a whole number"},
      {"segment.bytes", "0x20", "must be a whole number"},
      {"segment.ms", "3000000000", ""},
      {"segment.ms", "+5", ""},
      {"segment.ms", "0", "must be at least 1"},
      {"retention.ms", "-2", "must be at least -1"},
      {"max.message.bytes", "0", ""},  // a bound of 0 is a bound
      {"max.message.bytes", "-1", "must be at least 0"},
      {"min.cleanable.dirty.ratio", "0.5", ""},
      {"min.cleanable.dirty.ratio", "1.01", "must be between 0 and 1"},
      {"min.cleanable.dirty.ratio", "abc", "must be a number"},
      {"min.cleanable.dirty.ratio", "nan", "must be a number"},
      {"min.cleanable.dirty.ratio", "inf", "must be a number"},
      {"min.cleanable.dirty.ratio", "+-1", "must be a number"},
      {"preallocate", "True", "must be one of true, false"},
      {"preallocate", "false", ""},
      {"cleanup.policy", "compact,delete", ""},
      {"cleanup.policy", "delete,compact", "must be one of delete, compact, compact,delete"},
      {"leader.replication.throttled.replicas", "", "must not be empty"},
      {"leader.replication.throttled.replicas", "   ", "must not be empty"},
      {"leader.replication.throttled.replicas", "0:1,1:2", ""},
  };
  for (const auto& c : cases) {
    auto r = configSpecFor(c.setting).validate(c.value);
    // A passing result maps to "", so an empty `err` means the value is accepted; a failure must
    // match the bare error text exactly.
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << c.setting << " = \"" << c.value << "\"";
  }
}

TEST(TopicConfigCatalogTest, Hint) {
  struct Case {
    const char* setting;
    const char* current;
    const char* want;
  };
  // The "now" part appears only for ms or bytes settings whose current value reads as a whole
  // number of 0 or more. It is dropped for -1, for text, and for a unitless setting like
  // flush.messages.
  const Case cases[] = {
      {"retention.ms", "86400000", "at least -1 · ms · -1 to keep forever · now 1d"},
      {"retention.ms", "-1", "at least -1 · ms · -1 to keep forever"},
      {"segment.bytes", "1073741824", "at least 14 · bytes · now 1.0GB"},
      {"compression.gzip.level", "6", "-1 to 9 · 1 to 9, or -1 for the default"},
      {"cleanup.policy", "delete", "← → to choose"},
      {"min.cleanable.dirty.ratio", "0.5", "0 to 1"},
      {"flush.messages", "86400000", "at least 1"},
      {"segment.ms", "not a number", "at least 1 · ms"},
      {"follower.replication.throttled.replicas", "*", "partition:broker pairs, or *"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configSpecFor(c.setting).hint(c.current), c.want) << c.setting;
  }
}

TEST(TopicConfigCatalogTest, HumanMillis) {
  struct Case {
    std::int64_t ms;
    const char* want;
  };
  // 3600001 reaches hours but does not divide exactly, so it keeps one decimal even though it
  // rounds to "1.0h"; 90000 gives 1.5 minutes.
  const Case cases[] = {
      {86400000, "1d"},  {7 * 86400000LL, "7d"}, {90000, "1.5m"}, {5400000, "1.5h"},
      {3600001, "1.0h"}, {999, "999ms"},         {0, "0ms"},      {1000, "1s"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanMillis(c.ms), c.want) << c.ms;
  EXPECT_EQ(humanConfigValue("ms", " 60000 "), "1m");
  EXPECT_EQ(humanConfigValue("bytes", "1536"), "1.5KB");
  // -1 is not a whole number of 0 or more, and an empty unit is neither ms nor bytes, so both give
  // "".
  EXPECT_EQ(humanConfigValue("ms", "-1"), "");
  EXPECT_EQ(humanConfigValue("", "60000"), "");
}

}  // namespace
}  // namespace views
