// Test helpers of the live store's tests: the fake deployment in a child
// process, and small builders of Transit values.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "httpc/httpc.hpp"
#include "rt/context.hpp"
#include "transit/transit.hpp"

namespace live::testing {

using nlohmann::json;
using namespace std::chrono_literals;

inline transit::Value K(std::string_view s) { return transit::Value::Keyword(s); }
inline transit::Value S(std::string_view s) { return transit::Value::String(s); }
inline transit::Value I(std::int64_t i) { return transit::Value::Int(i); }

/// The frame text of one event, as the deployment sends it.
inline std::string frame(std::string_view id, const transit::Value& payload) {
  return "+" + transit::Encode(transit::Value::Vector({transit::Value::Vector({K(id), payload})})).value();
}

/// Polls `pred` every 10 ms for up to `d`.
inline bool eventually(const std::function<bool()>& pred, rt::Duration d = 10s) {
  auto end = rt::Clock::now() + d;
  while (rt::Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

/// The fake deployment (tests/fake/server.mjs with its plugins) on loopback.
class Fake {
 public:
  Fake() {
    const char* src = std::getenv("QV_SOURCE_DIR");
    std::string server = std::string(src != nullptr ? src : ".") + "/tests/fake/server.mjs";
    char tmpl[] = "/tmp/qv-livefake-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    std::string portFile = dir_ + "/port";
    if (!std::filesystem::exists(server) || std::system("command -v node >/dev/null 2>&1") != 0) return;
    std::vector<std::string> args = {"node", server, "--port-file", portFile};
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("node", argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 400 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      in >> port_;
      if (port_ == 0) std::this_thread::sleep_for(25ms);
    }
  }
  ~Fake() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;

  bool up() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  json control(const std::string& method, const std::string& path, const json& body = nullptr) const {
    httpc::Client http(httpc::Options{.no_proxy = true});
    httpc::Request req{.method = method, .url = url() + path};
    if (!body.is_null()) {
      req.body = body.dump();
      req.headers.push_back({"Content-Type", "application/json"});
    }
    auto r = http.Do(rt::Context::Background(), req);
    return r && !r->body.empty() ? json::parse(r->body) : json();
  }
  void reset() const { control("POST", "/__fake/reset"); }
  void config(const json& o) const { control("POST", "/__chsk/config", o); }
  void push(const json& b) const { control("POST", "/__chsk/push", b); }
  void pushFrames(const std::vector<std::string>& frames) const { push({{"frames", frames}}); }
  json received() const { return control("GET", "/__chsk/received"); }
  json requests() const { return control("GET", "/__fake/requests"); }
  int connections() const { return control("GET", "/__chsk/state").value("connections", -1); }

  /// The received messages holding an event of that id.
  std::vector<json> receivedWith(const std::string& id) const {
    std::vector<json> out;
    for (const auto& m : received()) {
      for (const auto& e : m["events"]) {
        if (e == id) out.push_back(m);
      }
    }
    return out;
  }
  /// Upgrade requests seen so far.
  int upgrades() const {
    int n = 0;
    for (const auto& r : requests()) n += r.value("upgrade", false) ? 1 : 0;
    return n;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

/// The upgrade honours the environment's proxy: keep it away from loopback.
inline void clearProxyEnvironment() {
  for (const char* k : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(k);
  }
}

}  // namespace live::testing
