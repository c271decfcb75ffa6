// The event loop behind ws::Loop; only Asio's core, so that the unit
// defining the loop and the URL helpers does not compile Beast.
#pragma once

#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "internal/ws/connect.hpp"

namespace ws {

struct Loop::Impl {
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::thread thread;
  std::thread::id id;
};

namespace internal {

using DialResult = std::expected<std::shared_ptr<Socket>, DialError>;

/// Dials a ws:// target (through `proxy` when set).
DialResult dialPlain(Loop& loop, const rt::Context& ctx, const SocketConfig& cfg, const URLParts& target,
                     std::optional<URLParts> proxy);
/// Dials a wss:// target (through `proxy` when set).
DialResult dialTLS(Loop& loop, const rt::Context& ctx, const SocketConfig& cfg, const URLParts& target,
                   std::optional<URLParts> proxy);

}  // namespace internal
}  // namespace ws
