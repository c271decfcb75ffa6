// The socket and the dial over plain TCP (ws://).
#include "internal/ws/connect_internal.hpp"

namespace ws::internal {

DialResult dialPlain(Loop& loop, const rt::Context& ctx, const SocketConfig& cfg, const URLParts& target,
                     std::optional<URLParts> proxy) {
  return dialWith<beast::tcp_stream>(loop, ctx, cfg, target, std::move(proxy), nullptr, loop.impl().io);
}

}  // namespace ws::internal
