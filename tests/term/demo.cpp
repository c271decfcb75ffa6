// A small model on the program loop, for trying the runtime by hand and for
// the tmux test: it shows the window size, the last key, the last mouse
// report and the last paste, and quits on "q" or ctrl+c.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <fmt/format.h>

#include "tea/program.hpp"

namespace {

struct tickMsg {};

tea::Cmd tick() {
  return tea::Tick(std::chrono::seconds(1), [](tea::TimePoint) { return tea::Msg(tickMsg{}); });
}

class Demo : public tea::Model {
 public:
  tea::Cmd Init() override { return tick(); }

  tea::Cmd Update(const tea::Msg& msg) override {
    if (auto* k = tea::MsgAs<tea::KeyMsg>(msg)) {
      if (k->paste) {
        paste_ = k->Text();
        return nullptr;
      }
      key_ = k->String();
      ++keys_;
      if (key_ == "q" || k->type == tea::KeyType::CtrlC) return tea::QuitCmd();
    } else if (auto* m = tea::MsgAs<tea::MouseMsg>(msg)) {
      mouse_ = fmt::format("{} at {},{}", m->String(), m->x, m->y);
    } else if (auto* s = tea::MsgAs<tea::WindowSizeMsg>(msg)) {
      width_ = s->width;
      height_ = s->height;
    } else if (tea::MsgAs<tickMsg>(msg)) {
      ++ticks_;
      return tick();
    }
    return nullptr;
  }

  std::string View() override {
    std::string v = fmt::format("\x1b[1mtea demo\x1b[0m size {}x{}\n", width_, height_);
    v += fmt::format("key: {} (count {})\n", key_, keys_);
    v += fmt::format("mouse: {}\n", mouse_);
    v += fmt::format("paste: {}\n", paste_);
    v += fmt::format("ticks: {}\n", ticks_);
    // Longer than any window: the renderer cuts it instead of wrapping.
    v += "long: " + std::string(300, '=') + "|end\n";
    v += "q or ctrl+c quits";
    return v;
  }

 private:
  int width_ = 0, height_ = 0, keys_ = 0, ticks_ = 0;
  std::string key_ = "none", mouse_ = "none", paste_ = "none";
};

}  // namespace

int main() {
  if (const char* pidfile = std::getenv("TEA_DEMO_PIDFILE")) {
    std::ofstream(pidfile) << ::getpid() << "\n";
  }
  Demo demo;
  tea::Program p(demo, {.alt_screen = true, .mouse_all_motion = true});
  auto st = p.Run();
  if (!st) {
    std::fprintf(stderr, "demo: %s\n", st.error().Text().c_str());
    return 1;
  }
  std::printf("demo: clean exit\n");
  return 0;
}
