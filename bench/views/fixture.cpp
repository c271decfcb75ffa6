/*
 * Builds the store the views benchmarks share and times views over it. fillStore writes three
 * cluster "c1" snapshot entries through put, plus metric series. kwMap builds the keyword-keyed
 * maps of those entries, drawing every key from one interned table. runFrames drives a test
 * harness until a frame shows a given text and then times App::View. runReloads times a resource's
 * Tree or Fetch callback.
 */
#include "fixture.hpp"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/shell/testing_internal.hpp"
#include "internal/tui/theme.hpp"

namespace benchfix {

namespace {

using live::Value;

// One keyword value per name, shared by every map, as in a decoded frame:
// the channel's encoding sends a repeated key once and then its cache code,
// and the decoder hands out the one value it made.
const Value& keyword(std::string_view name) {
  // Lives for the whole process and is never cleared, so each distinct name gets one Value that
  // every later map reuses; std::less<> lets find take the string_view without building a
  // std::string.
  static std::map<std::string, Value, std::less<>> made;
  auto it = made.find(name);
  // Only a miss copies the name into an owned key, so repeated names cost one lookup each.
  if (it == made.end()) it = made.emplace(std::string(name), Value::Keyword(name)).first;
  return it->second;
}

// Stores one snapshot under the key [:cluster "c1" :<domain>] and appends its snapKey string to
// order. It bumps the store's update count, so the three puts in fillStore raise updates by three.
void put(live::wsStore& s, std::string_view domain, Value data) {
  Value key = Value::Vector({Value::Keyword("cluster"), Value::String("c1"), Value::Keyword(domain)});
  std::string k = live::snapKey(key);
  s.entries[k] = live::wsEntry{.key = key, .domain = std::string(domain), .captured = 1, .updates = 1,
                               .data = std::move(data)};
  s.order.push_back(k);
  s.updates++;
}

}  // namespace

// Keys may repeat; they go into the map in the order given, with no merging here. Values are moved
// out of `kv`.
Value kwMap(std::vector<std::pair<std::string_view, Value>> kv) {
  std::vector<transit::Entry> e;
  e.reserve(kv.size());
  for (auto& [k, v] : kv) e.push_back({keyword(k), std::move(v)});
  return Value::Map(std::move(e));
}

void fillStore(live::wsStore& s, int topics) {
  s.cluster = "c1";
  // Fixed rather than read from the clock, so "last-write" holds the same values on every run.
  const std::int64_t now = 1700000000000;

  std::vector<Value> brokers;
  std::vector<transit::Entry> rollup;
  // The broker roll-up is keyed by the broker number as a string ("1" to "30"), each with 1 GiB
  // led and 3 GiB in all.
  for (int b = 1; b <= 30; ++b) {
    brokers.push_back(kwMap({{"broker", Value::Int(b)}, {"host", Value::String(fmt::format("b{}.local", b))}}));
    rollup.push_back({Value::String(fmt::format("{}", b)),
                      kwMap({{"bytes-leader", Value::Int(1 << 30)}, {"bytes", Value::Int(3LL << 30)}})});
  }
  put(s, "kafka/cluster", kwMap({{"brokers", Value::Vector(std::move(brokers))}}));

  std::vector<Value> list;
  list.reserve(static_cast<std::size_t>(topics));
  for (int i = 0; i < topics; ++i) {
    // 7919 is prime, so this maps 0..topics-1 onto itself one to one unless topics is a multiple
    // of 7919. For example, with 10,000 topics, i = 1 gives n = 7,919.
    const int n = (i * 7919) % topics;  // scrambled order
    // Partitions run from 1 to 48. Topics with n % 50 == 0 are out of sync, with two
    // under-replicated partitions.
    list.push_back(kwMap({{"topic", Value::String(fmt::format("orders.events-{}", n))},
                          {"partitions", Value::Int(n % 48 + 1)},
                          {"replication-factor", Value::Int(3)},
                          {"bytes", Value::Int(std::int64_t(n) * 1048576)},
                          {"messages", Value::Float(12345.5 + n)},
                          {"end-delta", Value::Float(n % 97)},
                          {"last-write", Value::Int(now - n * 1000LL)},
                          {"in-sync?", Value::Bool(n % 50 != 0)},
                          {"n-urp", Value::Int(n % 50 == 0 ? 2 : 0)}}));
    // Single-point series only for n = 0, 10, 20, …, keyed "topic.end.delta|<topic name>".
    if (n % 10 == 0) s.metricSeries[fmt::format("topic.end.delta|orders.events-{}", n)] = {{1, double(n)}};
  }
  put(s, "kafka/topic-summary",
      kwMap({{"summary", kwMap({{"topic", Value::Vector(std::move(list))}, {"broker", Value::Map(std::move(rollup))}})}}));

  // Every seventh group (g % 7 == 0) is Empty. Group g is assigned topic orders.events-(5g), at
  // most 9,995, so with the default 10,000 topics each assignment names a listed topic.
  std::vector<Value> groups, assignments;
  for (int g = 0; g < 2000; ++g) {
    groups.push_back(kwMap({{"group", Value::String(fmt::format("g{}", g))},
                            {"state", Value::String(g % 7 ? "Stable" : "Empty")}}));
    assignments.push_back(kwMap({{"group", Value::String(fmt::format("g{}", g))},
                                 {"topic", Value::String(fmt::format("orders.events-{}", g * 5))},
                                 {"partition", Value::Int(0)},
                                 {"lag", Value::Int(g)}}));
  }
  put(s, "kafka/group-summary",
      kwMap({{"summary", kwMap({{"group", Value::Vector(std::move(groups))}})},
             {"assignments", Value::Vector(std::move(assignments))}}));

  // Each series has 61 points one minute apart, an hour from 0 to 3,600,000 ms. Values are 1000 +
  // (37i mod 200), so they stay within 1000..1199.
  for (const char* k : {"topic.end.delta.total", "topic.bytes.disk.total", "group.offset.delta.total",
                        "group.offset.lag.total", "signals.health.score"}) {
    auto& pts = s.metricSeries[k];
    for (int i = 0; i < 61; ++i) pts.push_back({.ts = i * 60000LL, .val = 1000.0 + (i * 37) % 200});
  }
}

std::shared_ptr<live::wsStore> makeStore(int topics) {
  auto s = std::make_shared<live::wsStore>();
  fillStore(*s, topics);
  return s;
}

// The harness gets only `r` and then runs its start-up load at 200x60 before `keys` are pressed.
// The first View is checked untimed; the loop then times each redraw of the same loaded state.
void runFrames(benchmark::State& state, const shell::Resource& r, std::string_view shows,
               std::initializer_list<std::string> keys) {
  shell::testing::Harness h({r}, nullptr, shell::Meta{"dev", "c1", "acme", "alice"});
  h.start(200, 60);
  h.keys(keys);
  tui::SetProfile(style::Profile::TrueColor);
  std::string frame = h.app.View();
  // The check runs on the ANSI-stripped text, so styling codes cannot split `shows`. On a miss,
  // the plain frame goes to stderr to show what was drawn instead.
  if (const std::string plain = style::StripANSI(frame); plain.find(shows) == std::string::npos) {
    fmt::print(stderr, "{}\n", plain);
    state.SkipWithError(fmt::format("the frame does not show \"{}\"", shows).c_str());
    return;
  }
  for (auto _ : state) {
    frame = h.app.View();
    benchmark::DoNotOptimize(frame);
  }
  // Counts the styled frame of the last iteration, escape codes included.
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

// Tree wins when a resource has both callbacks. Either callback may return an empty result, which
// is counted as size zero.
void runReloads(benchmark::State& state, const shell::Resource& r, int width, int height) {
  if (!r.Tree && !r.Fetch) {
    state.SkipWithError("the resource has neither Tree nor Fetch");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    if (r.Tree) {
      auto items = r.Tree(width, height);
      size = items ? items->size() : 0;
      benchmark::DoNotOptimize(items);
    } else {
      auto json = r.Fetch();
      size = json ? json->size() : 0;
      benchmark::DoNotOptimize(json);
    }
  }
  // The reported size is from the final iteration only.
  state.counters[r.Tree ? "rows" : "json_bytes"] = static_cast<double>(size);
}

}  // namespace benchfix
