// The loopback HTTP server that receives the browser's redirect: one handler
// path, closed after the sign-in.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "internal/oidc/page.hpp"
#include "rt/error.hpp"

namespace oidc {

class callbackServer {
 public:
  /// What the handler answers: the page, and what to do once it is written.
  struct Answer {
    pageReply page;
    std::function<void()> afterWrite;
  };
  /// Answers one request to the handler path; gets the raw query string.
  using Handler = std::function<Answer(const std::string& query)>;

  /// Limits that keep a stray or hostile local client from holding the
  /// server up.
  struct Limits {
    /// The whole request head must arrive within this time of the accept.
    std::chrono::milliseconds headerTimeout{10'000};
    /// Connections served at once. When all are taken, a new connection
    /// closes the oldest one still waiting for its request head; it waits
    /// only while every slot is answering a request.
    int maxConnections = 16;
  };

  /// Listens on 127.0.0.1:port, and on [::1]:port when that is available.
  static rt::Result<std::unique_ptr<callbackServer>> listen(int port, Limits limits);
  static rt::Result<std::unique_ptr<callbackServer>> listen(int port) { return listen(port, Limits{}); }
  ~callbackServer();

  /// Starts serving `path` with `h`; other paths get a plain 404. Fails only
  /// when no listener can be served (no task could be started).
  [[nodiscard]] rt::Status serve(const std::string& path, Handler h);
  /// Stops accepting and closes the listeners. Requests being answered finish
  /// on their own tasks.
  void close();
  int listeners() const;

 private:
  struct State;
  callbackServer() = default;
  std::shared_ptr<State> s_;
};

}  // namespace oidc
