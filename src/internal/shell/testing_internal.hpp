#pragma once
// Drives an App in-process for tests: messages in, commands run at once on
// this thread (ticks are recorded, not waited for; the refresh listener sees
// a finished run and returns at once), results fed back to Update.

#include <deque>
#include <string>
#include <vector>

#include "internal/shell/app.hpp"
#include "internal/tui/screen_test_internal.hpp"
#include "internal/tui/styles.hpp"
#include "style/width.hpp"
#include "tea/commands_internal.hpp"

namespace shell::testing {

inline Resource tableView(std::string name, std::string key, std::vector<Row> rows) {
  // The JSON the fake serves: {"items":[{"a":...,"b":...}, ...]}.
  std::string json = R"({"items":[)";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) json += ",";
    json += R"({"a":")" + rows[i][0] + R"(","b":")" + (rows[i].size() > 1 ? rows[i][1] : "") + R"("})";
  }
  json += "]}";
  return Resource{.Name = std::move(name),
                  .Key = std::move(key),
                  .Envelope = "items",
                  .Columns = {{"A", "a", 8}, {"B", "b", 6}},
                  .Fetch = [json]() -> rt::Result<std::string> { return json; }};
}

class Harness {
 public:
  explicit Harness(std::vector<Resource> views, std::shared_ptr<Switcher> sw = nullptr, Meta meta = {})
      : app(std::move(views), std::move(sw), std::move(meta)) {
    tui::SetProfile(style::Profile::NoColor);
  }
  ~Harness() { tui::SetProfile(style::Profile::TrueColor); }

  /// Init, then a window of w x h.
  void start(int w = 80, int h = 24) {
    run(app.Init());
    send(tea::WindowSizeMsg{w, h});
  }

  void send(const tea::Msg& m) {
    run(app.Update(m));
  }
  void key(const std::string& name) { send(tea::KeyFromString(name)); }
  void keys(std::initializer_list<std::string> names) {
    for (const auto& n : names) key(n);
  }
  void type(const std::string& text) {
    for (char c : text) key(std::string(1, c));
  }

  /// Runs a command and feeds every result back until nothing is left.
  void run(tea::Cmd c) {
    collect(std::move(c));
    while (!queue.empty()) {
      tea::Msg m = std::move(queue.front());
      queue.pop_front();
      collect(app.Update(m));
    }
  }

  /// Runs a command but keeps its results, for delivering later.
  std::vector<tea::Msg> hold(tea::Cmd c) {
    collect(std::move(c));
    std::vector<tea::Msg> out(queue.begin(), queue.end());
    queue.clear();
    return out;
  }

  /// The screen without colours.
  std::string screen() { return style::StripANSI(app.View()); }
  std::vector<std::string> lines() { return tui::plainLines(app.View()); }
  bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

  App app;
  std::deque<tea::Msg> queue;
  /// Delays of the ticks the app asked for, in order.
  std::vector<rt::Duration> ticks;
  bool quit = false;

 private:
  void collect(tea::Cmd c) {
    if (!c) return;
    if (c.target<tea::internal::QuitFn>()) {
      quit = true;
      return;
    }
    if (const auto* t = c.target<tea::internal::TickFn>()) {
      ticks.push_back(t->d);
      return;
    }
    auto [ctx, cancel] = rt::WithCancel(rt::Context::Background());
    cancel();  // a listener waiting for the refresh signal returns at once
    tea::Msg m;
    {
      tea::internal::CmdContextScope scope(ctx);
      m = c();
    }
    if (const auto* b = tea::MsgAs<tea::BatchMsg>(m)) {
      for (const auto& sub : b->cmds) collect(sub);
      return;
    }
    if (const auto* s = tea::MsgAs<tea::SequenceMsg>(m)) {
      for (const auto& sub : s->cmds) collect(sub);
      return;
    }
    if (m.has_value()) queue.push_back(std::move(m));
  }
};

}  // namespace shell::testing
