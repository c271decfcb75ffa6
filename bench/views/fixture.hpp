// The store the views benchmarks read: one Kafka cluster "c1" as large as
// the views must handle, built the same way for every benchmark; and the
// frame benchmark the views share.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/live/store.hpp"
#include "internal/shell/app.hpp"

namespace benchfix {

/// The topics the benchmarks of the Topics and Overview views are sized for.
inline constexpr int kTopics = 10000;

/// Fills `s` as the feed would have: cluster "c1" current, with
///  - kafka/cluster: 30 brokers;
///  - kafka/topic-summary: `topics` topics "orders.events-<n>" in scrambled
///    order with every field the Topics list shows (one topic in fifty under
///    replicated), and the brokers' disk roll-up;
///  - kafka/group-summary: 2,000 groups and 2,000 partition assignments;
///  - metric series: a write rate for every tenth topic, and an hour of the
///    cluster totals the charts draw.
void fillStore(live::wsStore& s, int topics = kTopics);

/// A map of keyword keys, the keys shared as in a decoded frame.
live::Value kwMap(std::vector<std::pair<std::string_view, live::Value>> kv);

/// A new store, filled.
std::shared_ptr<live::wsStore> makeStore(int topics = kTopics);

/// Times the frame of an app of the one resource `r` at 200x60 once it has
/// loaded as the app loads itself (its own load commands run to the end,
/// then `keys` are pressed the same way): App::View(), as the UI loop draws
/// it. `shows` is a text the timed frame must hold; without it the benchmark
/// fails rather than time a loading screen. Reports the frame's size as the
/// counter "frame_bytes".
void runFrames(benchmark::State& state, const shell::Resource& r, std::string_view shows,
               std::initializer_list<std::string> keys = {});

/// Times the reload of the resource `r` as the shell's background load runs
/// it for a pane `width` x `height`: its Tree callback, or its Fetch for a
/// table view. Reports the rows as the counter "rows" (a tree), or the
/// reply's size as "json_bytes" (a table).
void runReloads(benchmark::State& state, const shell::Resource& r, int width, int height);

}  // namespace benchfix
