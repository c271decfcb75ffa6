// The socket and the dial over TLS (wss://).
#include "internal/ws/connect_internal.hpp"

namespace ws::internal {

DialResult dialTLS(Loop& loop, const rt::Context& ctx, const SocketConfig& cfg, const URLParts& target,
                   std::optional<URLParts> proxy) {
  std::shared_ptr<ssl::context> tls;
  try {
    tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    // OpenSSL refuses any handshake that would negotiate a version older than TLS 1.2.
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    // With Insecure set, no certificate is checked; otherwise the peer is verified against the
    // default trust store.
    if (cfg.Insecure) {
      tls->set_verify_mode(ssl::verify_none);
    } else {
      tls->set_default_verify_paths();
      tls->set_verify_mode(ssl::verify_peer);
    }
  } catch (const std::exception& e) {
    // A failure while building the context becomes a dial error prefixed "tls: ", with an empty
    // second field.
    return std::unexpected(DialError{rt::Errorf("tls: {}", e.what()), {}});
  }
  // The reference is taken first because tls is moved into dialWith.
  auto& ctxRef = *tls;
  return dialWith<beast::ssl_stream<beast::tcp_stream>>(loop, ctx, cfg, target, std::move(proxy), std::move(tls),
                                                       loop.impl().io, ctxRef);
}

}  // namespace ws::internal
