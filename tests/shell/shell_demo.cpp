// The shell over a handful of fake views: a table, a tree, a dynamic table,
// a summary and a view that takes a while to be ready, with a refresh signal
// every second. Run it on a terminal to try the shell by hand.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "internal/shell/view.hpp"

namespace {

using namespace std::chrono_literals;
using shell::Resource;

// Builds the Topics reply: 120 topics named topic-000 to topic-119, with partitions cycling from 1
// to 12 and sizes of i times 104729, so topic-002 has 3 partitions and 209458 bytes.
std::string topicsJSON() {
  std::string json = R"({"topics":[)";
  for (int i = 0; i < 120; ++i) {
    if (i) json += ",";
    json += fmt::format(R"({{"name":"topic-{:03}","partitions":{},"replicas":3,"bytes":{}}})", i, 1 + i % 12,
                        i * 104729);
  }
  return json + "]}";
}

// Shared by the shell's callbacks and main's feed thread; every read and write holds mu.
struct DemoState {
  std::mutex mu;
  std::string pinned;
  bool hideInternal = false;
  int tick = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Each view exercises one data source of Resource: Fetch with Columns, Tree, Dynamic, Summary, and
// Summary held back by Ready.
std::vector<Resource> views(const std::shared_ptr<DemoState>& st) {
  Resource topics{
      .Name = "Topics",
      .Key = "topics",
      .Envelope = "topics",
      .Columns = {{"Topic", "name", 16}, {"Parts", "partitions", 6}, {"RF", "replicas", 4}, {"Size", "bytes", 12}},
      .Fetch = []() -> rt::Result<std::string> { return topicsJSON(); },
      .KeyField = "name",
      .Actions = {{.Key = "D",
                   .Help = "delete topic",
                   .Form = [](const shell::Row& row) -> std::shared_ptr<tui::ActionForm> {
                     // An empty row gets no form.
                     if (row.empty()) return nullptr;
                     auto f = std::make_shared<tui::ActionForm>();
                     f->Title = "Delete topic " + row[0];
                     f->Confirm = "DELETE";
                     f->Danger = true;
                     // Captures the topic name by value, so the submit still names the row the
                     // form was opened on; the 300 ms pause makes the submission take noticeable
                     // time.
                     f->Submit = [name = row[0]](const std::vector<std::string>&) -> rt::Result<std::string> {
                       std::this_thread::sleep_for(300ms);
                       return "Deleted " + name;
                     };
                     return f;
                   }}},
      .OnPin =
          [st](const shell::Row& row) {
            std::lock_guard lk(st->mu);
            // Pinning the topic that is already pinned clears the pin; any other row replaces it.
            st->pinned = st->pinned == row[0] ? "" : row[0];
            return true;
          },
  };
  Resource groups{
      .Name = "Groups",
      .Key = "groups",
      .Tree = [st](int, int) -> rt::Result<std::vector<shell::TreeItem>> {
        std::vector<shell::TreeItem> items;
        // Copies the tick under the lock so the tree is built without holding it.
        int tick;
        {
          std::lock_guard lk(st->mu);
          tick = st->tick;
        }
        for (const char* state : {"Stable", "Empty"}) {
          // Each state heading is bold in Line and bare in Plain and is not selectable; group
          // lines below it are selectable and keyed with a "g|" prefix.
          items.push_back({.Line = std::string("\x1b[1m") + state + "\x1b[0m", .Plain = state});
          for (int i = 0; i < 8; ++i) {
            const std::string name = fmt::format("{}-group-{}", state[0] == 'S' ? "billing" : "audit", i);
            // The lag moves with each tick: for tick 2 and group 3 it is (14 + 39) % 100 = 53.
            items.push_back({.Line = fmt::format("  {:<20} lag {}", name, (tick * 7 + i * 13) % 100),
                             .Plain = name,
                             .Key = "g|" + name,
                             .Selectable = true});
          }
        }
        return items;
      },
      .Live = true,
  };
  Resource records{
      .Name = "Records",
      .Key = "records",
      .Dynamic = []() -> rt::Result<shell::DynamicData> {
        shell::DynamicData d;
        // All six columns have an empty field name and width 18; rows are given as ready strings
        // in column order.
        for (const char* c : {"Offset", "Partition", "Key", "Value", "Timestamp", "Headers"}) {
          d.Columns.push_back({c, "", 18});
        }
        for (int i = 0; i < 40; ++i) {
          d.Rows.push_back({std::to_string(1000 + i), std::to_string(i % 3), fmt::format("key-{}", i),
                            fmt::format("{{\"n\":{}}}", i), "2026-12-14T10:00:00Z", "trace=" + std::to_string(i)});
        }
        return d;
      },
      .RowID = [](const shell::Row& row) { return row.at(0); },
  };
  Resource overview{
      .Name = "Overview",
      .Key = "overview",
      .Summary = [st]() -> rt::Result<std::vector<shell::SummaryItem>> {
        // Held while the items are built, so the refresh count and the pin come from one moment.
        std::lock_guard lk(st->mu);
        return std::vector<shell::SummaryItem>{{"Brokers", "3"},
                                               {"Topics", "120"},
                                               {"Refreshes", std::to_string(st->tick)},
                                               {"Pinned", st->pinned.empty() ? "(none)" : st->pinned}};
      },
      .Live = true,
  };
  Resource slow{
      .Name = "Slow",
      .Key = "slow",
      .Summary = []() -> rt::Result<std::vector<shell::SummaryItem>> {
        return std::vector<shell::SummaryItem>{{"Ready", "yes"}};
      },
      .Ready = [st] { return std::chrono::steady_clock::now() - st->started > 3s; },
  };
  return {topics, groups, records, overview, slow};
}

}  // namespace

int main() {
  auto st = std::make_shared<DemoState>();
  // The feed thread bumps tick once a second and then signals this queue, so live views show the
  // new count.
  auto refresh = std::make_shared<shell::RefreshQueue>(1);
  // Atomic because main writes it while the feed thread reads it.
  std::atomic<bool> stop = false;
  std::thread feed([&] {
    while (!stop) {
      std::this_thread::sleep_for(1s);
      {
        std::lock_guard lk(st->mu);
        ++st->tick;
      }
      refresh->TrySend({});
    }
  });
  auto result = shell::Run(
      views(st), nullptr,
      {shell::WithRefresh(refresh),
       shell::WithPins(
           [st] {
             std::lock_guard lk(st->mu);
             // Reports the pinned topic for the shell; an empty string means nothing is pinned.
             return st->pinned.empty() ? std::string() : "topic " + st->pinned;
           },
           [st] {
             std::lock_guard lk(st->mu);
             st->pinned.clear();
           }),
       shell::WithInternal(
           [st] {
             std::lock_guard lk(st->mu);
             st->hideInternal = !st->hideInternal;
           },
           [st] {
             std::lock_guard lk(st->mu);
             // Reports "hidden (2)" while internal entries are hidden and an empty string
             // otherwise.
             return st->hideInternal ? std::string("hidden (2)") : std::string();
           })},
      "demo", "cluster-1", "acme", "alice");
  // Stops the feed only after the shell returns; join waits out at most one more one-second sleep.
  stop = true;
  feed.join();
  if (!result) {
    std::fprintf(stderr, "demo: %s\n", result.error().Text().c_str());
    return 1;
  }
  // A nonempty result is the context the shell exited to and is added to the message.
  std::printf("demo: clean exit%s\n", result->empty() ? "" : (" to context " + *result).c_str());
  return 0;
}
