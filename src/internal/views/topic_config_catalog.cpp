#include "internal/views/topic_config_catalog.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <cmath>

#include "internal/views/display.hpp"
#include "rt/strconv.hpp"

namespace views {

namespace {

using enum configKind;

std::map<std::string, configSpec, std::less<>> buildCatalog() {
  const std::string ms = "ms", bytes = "bytes";
  const std::string pairs = "partition:broker pairs, or *";
  return {
      {"unclean.leader.election.enable", {.kind = kindBool}},
      {"preallocate", {.kind = kindBool}},
      {"remote.storage.enable", {.kind = kindBool}},
      {"remote.log.copy.disable", {.kind = kindBool}},
      {"remote.log.delete.on.disable", {.kind = kindBool}},
      {"message.downconversion.enable", {.kind = kindBool}},
      {"leader.replication.throttled.replicas", {.kind = kindText, .note = pairs}},
      {"follower.replication.throttled.replicas", {.kind = kindText, .note = pairs}},
      {"cleanup.policy", {.kind = kindChoice, .options = {"delete", "compact", "compact,delete"}}},
      {"compression.type",
       {.kind = kindChoice, .options = {"producer", "uncompressed", "gzip", "snappy", "lz4", "zstd"}}},
      {"message.timestamp.type", {.kind = kindChoice, .options = {"CreateTime", "LogAppendTime"}}},
      {"segment.bytes", {.kind = kindInt, .min = 14, .unit = bytes}},
      {"segment.index.bytes", {.kind = kindInt, .min = 4, .unit = bytes}},
      {"max.message.bytes", {.kind = kindInt, .min = 0, .unit = bytes}},
      {"index.interval.bytes", {.kind = kindInt, .min = 0, .unit = bytes}},
      {"min.insync.replicas", {.kind = kindInt, .min = 1}},
      {"compression.gzip.level", {.kind = kindInt, .min = -1, .max = 9, .note = "1 to 9, or -1 for the default"}},
      {"compression.lz4.level", {.kind = kindInt, .min = 1, .max = 17}},
      {"compression.zstd.level", {.kind = kindInt, .min = -131072, .max = 22}},
      {"segment.ms", {.kind = kindLong, .min = 1, .unit = ms}},
      {"segment.jitter.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"flush.messages", {.kind = kindLong, .min = 1}},
      {"flush.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"retention.bytes", {.kind = kindLong, .min = -1, .unit = bytes, .note = "-1 for no size limit"}},
      {"retention.ms", {.kind = kindLong, .min = -1, .unit = ms, .note = "-1 to keep forever"}},
      {"delete.retention.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"min.compaction.lag.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"max.compaction.lag.ms", {.kind = kindLong, .min = 1, .unit = ms}},
      {"file.delete.delay.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"message.timestamp.before.max.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"message.timestamp.after.max.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"message.timestamp.difference.max.ms", {.kind = kindLong, .min = 0, .unit = ms}},
      {"local.retention.ms", {.kind = kindLong, .min = -2, .unit = ms, .note = "-2 to follow retention.ms"}},
      {"local.retention.bytes", {.kind = kindLong, .min = -2, .unit = bytes, .note = "-2 to follow retention.bytes"}},
      {"min.cleanable.dirty.ratio", {.kind = kindDouble, .min = 0, .max = 1}},
  };
}

// A base-10 signed 64-bit integer: an optional sign and digits, nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // beyond 64 bits
  return v;
}

// A finite decimal number. Infinities and NaN are refused: no setting takes
// them, and NaN would slip through every bound check.
std::optional<double> parseNumber(std::string_view s) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

const std::map<std::string, configSpec, std::less<>>& topicConfigCatalog() {
  static const auto catalog = buildCatalog();
  return catalog;
}

configSpec configSpecFor(std::string_view setting) {
  const auto& cat = topicConfigCatalog();
  auto it = cat.find(setting);
  return it == cat.end() ? configSpec{} : it->second;
}

rt::Result<void> configSpec::validate(std::string_view value) const {
  value = rt::TrimSpace(value);
  switch (kind) {
    case kindInt:
    case kindLong: {
      auto n = parseDecimal(value);
      if (!n) return std::unexpected(rt::Error("must be a whole number"));
      if (kind == kindInt && (*n < INT32_MIN || *n > INT32_MAX)) {
        return std::unexpected(rt::Error("must fit in a 32-bit integer"));
      }
      return inRange(static_cast<double>(*n));
    }
    case kindDouble: {
      auto x = parseNumber(value);
      if (!x) return std::unexpected(rt::Error("must be a number"));
      return inRange(*x);
    }
    case kindBool:
    case kindChoice: {
      const std::vector<std::string> allowed = kind == kindBool ? std::vector<std::string>{"true", "false"} : options;
      for (const auto& a : allowed) {
        if (a == value) return {};
      }
      return std::unexpected(rt::Error(fmt::format("must be one of {}", fmt::join(allowed, ", "))));
    }
    case kindText:
      if (value.empty()) return std::unexpected(rt::Error("must not be empty"));
      return {};
  }
  return {};
}

rt::Result<void> configSpec::inRange(double x) const {
  if (min && max && (x < *min || x > *max)) {
    return std::unexpected(rt::Error(fmt::format("must be between {} and {}", trimFloat(*min), trimFloat(*max))));
  }
  if (min && x < *min) return std::unexpected(rt::Error("must be at least " + trimFloat(*min)));
  if (max && x > *max) return std::unexpected(rt::Error("must be at most " + trimFloat(*max)));
  return {};
}

std::string configSpec::hint(std::string_view current) const {
  std::vector<std::string> parts;
  switch (kind) {
    case kindBool:
    case kindChoice:
      parts.emplace_back("← → to choose");
      break;
    case kindInt:
    case kindLong:
    case kindDouble:
      if (min && max) {
        parts.push_back(trimFloat(*min) + " to " + trimFloat(*max));
      } else if (min) {
        parts.push_back("at least " + trimFloat(*min));
      } else if (max) {
        parts.push_back("at most " + trimFloat(*max));
      }
      if (!unit.empty()) parts.push_back(unit);
      break;
    case kindText:
      break;
  }
  if (!note.empty()) parts.push_back(note);
  if (auto now = humanConfigValue(unit, current); !now.empty()) parts.push_back("now " + now);
  return fmt::format("{}", fmt::join(parts, " · "));
}

std::string humanConfigValue(std::string_view unit, std::string_view value) {
  auto n = parseDecimal(rt::TrimSpace(value));
  if (!n || *n < 0) return "";
  if (unit == "ms") return humanMillis(*n);
  if (unit == "bytes") return humanBytes(*n);
  return "";
}

std::string humanMillis(std::int64_t ms) {
  struct Unit {
    std::int64_t size;
    const char* letter;
  };
  static constexpr Unit kUnits[] = {{86400000, "d"}, {3600000, "h"}, {60000, "m"}, {1000, "s"}};
  // The largest unit reached decides, whole or not: 90000 is 1.5m, not 90s.
  for (const auto& u : kUnits) {
    if (ms < u.size) continue;
    if (ms % u.size == 0) return fmt::format("{}{}", ms / u.size, u.letter);
    return fmt::format("{:.1f}{}", static_cast<double>(ms) / static_cast<double>(u.size), u.letter);
  }
  return fmt::format("{}ms", ms);
}

}  // namespace views
