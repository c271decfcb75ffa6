// Generated trevisk/snapshots-update frames for the live benchmarks:
// thousands of topics, groups and brokers, as a large cluster sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "transit/transit.hpp"

namespace livebench {

using live::Value;
using transit::Entry;

// These one-letter helpers only wrap the `Value` factories, so the nested literals below stay
// short enough to read.
inline Value K(std::string_view s) { return Value::Keyword(s); }
inline Value S(std::string_view s) { return Value::String(s); }
inline Value I(std::int64_t i) { return Value::Int(i); }
inline Value F(double f) { return Value::Float(f); }

// Every field comes from `t` alone, so the same `t` always gives the same topic. For example, t=0
// gives n-urp 1, internal? true and "compact" (0%3 is 0), while t=40 gives n-urp 1, internal?
// false and "delete". Partition p=4 has leader 4 and replicas 4, 0 and 1.
inline Value topic(int t) {
  std::vector<Value> parts;
  for (int p = 0; p < 6; ++p) {
    parts.push_back(Value::Map({{K("partition"), I(p)},
                                {K("leader"), I(p % 5)},
                                {K("replicas"), Value::Vector({I(p % 5), I((p + 1) % 5), I((p + 2) % 5)})},
                                {K("offset/end"), I(1000LL * t + 98765 + p)},
                                {K("size-bytes"), I(123456789LL + t * 7 + p)}}));
  }
  return Value::Map({{K("topic"), S("orders.events-" + std::to_string(t))},
                     {K("bytes"), I(1000000LL + t * 13)},
                     {K("n-partitions"), I(6)},
                     {K("n-urp"), I(t % 40 == 0 ? 1 : 0)},
                     {K("internal?"), Value::Bool(t % 50 == 0)},
                     {K("messages-per-sec"), F(12.5 + t * 0.25)},
                     {K("partitions"), Value::Vector(std::move(parts))},
                     {K("config"), Value::Map({{S("cleanup.policy"), S(t % 3 ? "delete" : "compact")},
                                               {S("retention.ms"), S("604800000")}})}});
}

// Each group has three members. For g=2 the members' lags are 6, 7 and 8 and the group's lag is
// 22. The host's third part wraps with g%250.
inline Value group(int g) {
  std::vector<Value> members;
  for (int m = 0; m < 3; ++m) {
    members.push_back(Value::Map({{K("client"), S("consumer-" + std::to_string(g) + "-" + std::to_string(m))},
                                  {K("host"), S("/10.0." + std::to_string(g % 250) + "." + std::to_string(m))},
                                  {K("lag"), I(g * 3 + m)},
                                  {K("n-assignments"), I(2)}}));
  }
  return Value::Map({{K("group"), S("service-" + std::to_string(g))},
                     {K("state"), K("STABLE")},
                     {K("lag"), I(g * 11)},
                     {K("members"), Value::Vector(std::move(members))}});
}

// Racks cycle over three values by b%3, and leader-bytes is 1e9*b, so broker 0 reports 0.
inline Value broker(int b) {
  return Value::Map({{K("id"), I(b)},
                     {K("host"), S("broker-" + std::to_string(b) + ".kafka.internal")},
                     {K("port"), I(9092)},
                     {K("rack"), S("rack-" + std::to_string(b % 3))},
                     {K("leader-bytes"), I(1000000000LL * b)}});
}

// A snapshots-update frame of about `target` bytes; `salt` changes the job ids.
inline std::string updateFrame(std::size_t target, int salt = 0) {
  // Only topics and groups grow between passes; brokers stay at 60.
  int topics = 1000, groups = 400, brokers = 60;
  std::string text;
  while (true) {
    std::vector<Value> ts, gs, bs;
    for (int t = 0; t < topics; ++t) ts.push_back(topic(t));
    for (int g = 0; g < groups; ++g) gs.push_back(group(g));
    for (int b = 0; b < brokers; ++b) bs.push_back(broker(b));
    // Each entry is keyed by [cluster, "c1", domain]. Its job/id "job-<salt>" and captured time
    // both move with `salt`, which is how peak_bench tells the last of several updates apart.
    auto entry = [&](std::string_view dom, Value data) {
      return Entry{Value::Vector({K("cluster"), S("c1"), K(dom)}),
                   Value::Map({{K("data"), std::move(data)},
                               {K("job/id"), S("job-" + std::to_string(salt))},
                               {K("captured"), I(1700000000000LL + salt)}})};
    };
    std::vector<Entry> snaps = {
        entry("kafka/topic-summary", Value::Map({{K("summary"), Value::Map({{K("topic"), Value::Vector(ts)}})}})),
        entry("kafka/group-summary", Value::Map({{K("summary"), Value::Map({{K("group"), Value::Vector(gs)}})}})),
        entry("kafka/broker", Value::Map({{K("brokers"), Value::Vector(bs)}})),
    };
    // A small entry per group, as per-resource snapshots come.
    for (int g = 0; g < groups; ++g) {
      // Each per-group entry is keyed by the same "service-<g>" name as the summary and carries
      // that group's map. Its job/id is the bare integer salt, not the "job-" string.
      snaps.push_back({Value::Vector({K("cluster"), S("c1"), K("kafka/group-detail"), S("service-" + std::to_string(g))}),
                       Value::Map({{K("data"), gs[static_cast<std::size_t>(g)]}, {K("job/id"), I(salt)}})});
    }
    Value ev = Value::Vector({K("trevisk/snapshots-update"), Value::Map({{K("snapshots"), Value::CMap(snaps)}})});
    // `.value()` assumes encoding succeeds; "+" is prepended to the encoded text as is.
    text = "+" + transit::Encode(Value::Vector({ev})).value();
    if (text.size() >= target) return text;
    // The loop rebuilds the whole frame until it is at least `target` bytes. If it is short, both
    // counts scale by the size ratio plus 2%. For example, a 5 MB first pass toward 20 MB gives a
    // grow of 4.08, so topics go from 1000 to 4080 and groups from 400 to 1632. Truncation and the
    // fixed broker part can still leave it short, which costs another pass.
    double grow = static_cast<double>(target) / static_cast<double>(text.size()) * 1.02;
    topics = static_cast<int>(topics * grow);
    groups = static_cast<int>(groups * grow);
  }
}

}  // namespace livebench
