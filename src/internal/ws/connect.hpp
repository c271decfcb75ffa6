// The WebSocket transport of the live-data channel: one event-loop thread per
// client owns every socket operation, and other threads hand it work and wait
// for the result. Dialling covers ws:// and wss:// (OpenSSL), extra upgrade
// headers, and an HTTP CONNECT tunnel through the environment's proxy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "httpc/httpc.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace ws {

/// One thread running an event loop; joined when destroyed, after the work
/// already handed to it has finished.
class Loop {
 public:
  Loop();
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }
  /// Whether the calling thread is the loop's own.
  bool OnLoopThread() const;

 private:
  std::unique_ptr<Impl> impl_;
};

/// The HTTP response that refused an upgrade.
struct UpgradeResponse {
  int Status = 0;
  std::vector<httpc::Header> Headers;
  /// The first value of a header (names compared without regard to case), or "".
  std::string Get(std::string_view name) const;
};

/// Why a dial failed; the response is there when the server answered the
/// upgrade with something else than 101.
struct DialError {
  rt::Error Err;
  std::optional<UpgradeResponse> Response;
};

/// How to reach the server.
struct SocketConfig {
  std::string URL;                                          ///< ws:// or wss://
  std::map<std::string, std::vector<std::string>> Header;   ///< extra upgrade headers
  bool Direct = false;    ///< ignore the environment's proxy
  bool Insecure = false;  ///< no certificate verification
  std::uint64_t ReadLimit = 0;  ///< largest incoming message; 0 = no limit
};

/// One open WebSocket. Reads, writes and closes may come from any thread;
/// the socket runs them on its loop. At most one read and one write at a time.
class Socket {
 public:
  virtual ~Socket() = default;

  struct Chunk {
    std::size_t n = 0;    ///< bytes placed in the buffer
    bool text = false;    ///< the message is a text message
    bool done = false;    ///< this chunk ends the message
  };
  /// Reads the next bytes of the current message. Blocks until some arrive or
  /// the socket fails or is closed.
  virtual rt::Result<Chunk> Read(std::span<char> buf) = 0;
  /// Sends one text message; gives up after `timeout` or when `ctx` ends, and
  /// the socket is then unusable.
  virtual rt::Status Write(const rt::Context& ctx, std::string message, rt::Duration timeout) = 0;
  /// Sends a close frame and waits (at most `timeout`) for the peer's answer;
  /// the socket is shut either way. A second close fails.
  virtual rt::Status Close(int code, std::string reason, rt::Duration timeout) = 0;
  /// Shuts the socket at once: pending operations fail.
  virtual void Abort() = 0;
};

/// Dials and upgrades, bounded by `ctx`.
std::expected<std::shared_ptr<Socket>, DialError> DialSocket(Loop& loop, const rt::Context& ctx,
                                                             const SocketConfig& cfg);

/// The parts of an absolute URL that the dial needs.
struct URLParts {
  std::string Scheme;  ///< lower case
  std::string Host;    ///< without brackets for IPv6
  std::string Port;    ///< explicit or the scheme's default
  bool HasPort = false;
  std::string Target;  ///< path and query, "/" when empty
  std::string UserInfo;
};
/// Parses "scheme://[userinfo@]host[:port][/path][?query]".
rt::Result<URLParts> ParseURL(std::string_view url);

/// The proxy URL to use for a ws/wss target, by the same rule as every other
/// request (httpc::ProxyFor: ws as http, wss as https, loopback direct), read
/// through `getenv`. Empty when the target is to be reached directly.
std::string proxyFor(const URLParts& target, const std::function<const char*(const char*)>& getenv);

}  // namespace ws
