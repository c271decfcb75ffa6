// The WebSocket transport's machinery, shared by the units that dial plain
// and TLS connections: each instantiates the socket and the dial for one
// stream type, so the two heavy instantiations compile apart.
#pragma once

#include <openssl/ssl.h>

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "internal/ws/connect.hpp"
#include "internal/ws/loop_internal.hpp"
#include "rt/strconv.hpp"

namespace ws {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace internal {

// A result handed from the loop thread to a waiting thread. The first value
// set wins; later ones are dropped.
template <class T>
class Outcome : public std::enable_shared_from_this<Outcome<T>> {
 public:
  // The first value wins under the lock, and notify_all wakes both Wait and WaitUntil callers.
  void Set(T v) {
    std::lock_guard lk(mu_);
    if (v_) return;
    v_.emplace(std::move(v));
    cv_.notify_all();
  }
  // Blocks with no limit; the value is moved out, so the outcome hands it to a single caller.
  T Wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return v_.has_value(); });
    return std::move(*v_);
  }
  /// Waits until a value arrives, `ctx` ends or `deadline` passes; nothing in
  /// the latter two cases.
  std::optional<T> WaitUntil(const rt::Context& ctx, rt::Clock::time_point deadline) {
    // The wake-up may still run after the registration is gone: it keeps
    // this outcome alive.
    auto reg = ctx.OnDone([self = this->shared_from_this()] {
      // Taking the mutex before notifying means the waiter is either before its predicate check or
      // already asleep, so the wake-up cannot be lost.
      std::lock_guard lk(self->mu_);
      self->cv_.notify_all();
    });
    std::unique_lock lk(mu_);
    cv_.wait_until(lk, deadline, [&] { return v_.has_value() || ctx.Done(); });
    // A value that arrives together with the deadline or the context's end still wins, because v_
    // is checked first.
    if (!v_) return std::nullopt;
    return std::move(*v_);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> v_;
};

inline std::string errText(const beast::error_code& ec) {
  std::string m = ec.message();
  // Lower-cases the first letter unless the second is also upper case: "Connection refused"
  // becomes "connection refused", while "EOF" stays as it is.
  if (!m.empty() && m[0] >= 'A' && m[0] <= 'Z' && (m.size() < 2 || !(m[1] >= 'A' && m[1] <= 'Z'))) {
    m[0] = static_cast<char>(m[0] - 'A' + 'a');
  }
  return m;
}

inline std::string hostPort(const URLParts& u) {
  // A host containing ":" is IPv6 and gets brackets: host "::1" with port "443" gives "[::1]:443".
  std::string h = u.Host.find(':') != std::string::npos ? "[" + u.Host + "]" : u.Host;
  return h + ":" + u.Port;
}

template <class Next>
class SocketImpl final : public Socket, public std::enable_shared_from_this<SocketImpl<Next>> {
 public:
  // tls_ is declared before ws, so it is built first and destroyed after the stream that uses it.
  template <class... Args>
  explicit SocketImpl(std::shared_ptr<ssl::context> tls, Args&&... args)
      : tls_(std::move(tls)), ws(std::forward<Args>(args)...) {}

  rt::Result<Chunk> Read(std::span<char> buf) override {
    // Each operation is posted to the loop thread while the caller blocks on an Outcome; the
    // captured shared self keeps the socket alive until the handler runs.
    auto out = std::make_shared<Outcome<rt::Result<Chunk>>>();
    // The span is captured as a view; the caller's buffer stays valid because Read waits for the
    // result.
    net::post(ws.get_executor(), [self = this->shared_from_this(), out, buf] {
      if (self->aborted_) {
        out->Set(rt::Fail("ws: read: connection closed"));
        return;
      }
      self->ws.async_read_some(net::buffer(buf.data(), buf.size()), [self, out](beast::error_code ec, std::size_t n) {
        if (ec) {
          out->Set(rt::Fail(self->readError(ec)));
          return;
        }
        // got_text and is_message_done describe the message that these bytes belong to.
        out->Set(Chunk{n, self->ws.got_text(), self->ws.is_message_done()});
      });
    });
    return out->Wait();
  }

  rt::Status Write(const rt::Context& ctx, std::string message, rt::Duration timeout) override {
    auto out = std::make_shared<Outcome<rt::Status>>();
    // The message is moved into shared storage and captured by the completion handler, so the
    // buffer outlives the asynchronous write.
    auto msg = std::make_shared<std::string>(std::move(message));
    net::post(ws.get_executor(), [self = this->shared_from_this(), out, msg] {
      if (self->aborted_ || self->closing_) {
        out->Set(rt::Fail("ws: write: connection closed"));
        return;
      }
      // Each write is sent as a text message.
      self->ws.text(true);
      self->ws.async_write(net::buffer(*msg), [self, out, msg](beast::error_code ec, std::size_t) {
        if (!ec) {
          out->Set({});
        } else if (ec == net::error::operation_aborted || self->aborted_) {
          out->Set(rt::Fail("ws: write: connection closed"));
        } else {
          out->Set(rt::Fail("ws: write: " + errText(ec)));
        }
      });
    });
    if (auto r = out->WaitUntil(ctx, rt::Clock::now() + timeout)) return *r;
    // Give up: shut the socket so the write ends, then wait for it to let go
    // of the stream.
    bool timedOut = !ctx.Done();
    Abort();
    // Even if the write finished in the meantime, the socket is now aborted and a failure is
    // returned.
    out->Wait();
    if (timedOut) return rt::Fail(rt::Errorf("ws: write: timed out after {}", rt::FormatDuration(timeout)));
    return rt::Fail("ws: write: connection closed");
  }

  rt::Status Close(int code, std::string reason, rt::Duration timeout) override {
    auto out = std::make_shared<Outcome<rt::Status>>();
    net::post(ws.get_executor(), [self = this->shared_from_this(), out, code, reason = std::move(reason), timeout] {
      // A second Close, a Close after an abort, or a Close on a stream that is not open fails at
      // once.
      if (self->aborted_ || self->closing_ || !self->ws.is_open()) {
        out->Set(rt::Fail("ws: close: connection already closed"));
        return;
      }
      self->closing_ = true;
      // If the peer does not answer the close within the timeout, the timer aborts the socket.
      auto timer = std::make_shared<net::steady_timer>(self->ws.get_executor());
      timer->expires_after(timeout);
      timer->async_wait([self](beast::error_code ec) {
        // Cancelling the timer after the close completes gives an error code, so only a real
        // expiry aborts.
        if (!ec) self->abortNow();
      });
      websocket::close_reason cr;
      cr.code = static_cast<std::uint16_t>(code);
      // The reason is cut to the capacity of the close_reason's reason field.
      cr.reason = reason.substr(0, cr.reason.max_size());
      self->ws.async_close(cr, [self, out, timer](beast::error_code ec) {
        timer->cancel();
        // Read before abortNow sets the flag, so the code can tell whether the timer had already
        // aborted the socket.
        bool aborted = self->aborted_;
        self->abortNow();
        // An operation_aborted caused by the timer's abort counts as a finished close, not an
        // error.
        if (ec && !(aborted && ec == net::error::operation_aborted)) {
          out->Set(rt::Fail("ws: close: " + errText(ec)));
        } else {
          out->Set({});
        }
      });
    });
    return out->Wait();
  }

  void Abort() override {
    net::post(ws.get_executor(), [self = this->shared_from_this()] { self->abortNow(); });
  }

 private:
  void abortNow() {
    // The flag is set first, so handlers that run later report "connection closed". Shutdown
    // errors are collected in ec and ignored.
    aborted_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).close();
  }

  std::string readError(const beast::error_code& ec) {
    // A close from the peer reports its status and quoted reason, for example "connection closed
    // (status 1000)".
    if (ec == websocket::error::closed) {
      const auto& r = ws.reason();
      if (r.reason.empty()) return fmt::format("ws: read: connection closed (status {})", r.code);
      return fmt::format("ws: read: connection closed (status {} {})", r.code, rt::Quote(std::string(r.reason.data(), r.reason.size())));
    }
    if (ec == websocket::error::message_too_big) {
      return fmt::format("ws: read: message larger than the read limit of {} bytes", ws.read_message_max());
    }
    // Closed and too-large are checked before the abort flag, so a peer's close status is still
    // reported after an abort.
    if (aborted_ || ec == net::error::operation_aborted) return "ws: read: connection closed";
    if (ec == net::error::eof || ec == beast::http::error::end_of_stream) return "ws: read: unexpected end of stream";
    return "ws: read: " + errText(ec);
  }

  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it

 public:
  websocket::stream<Next> ws;

 private:
  // Loop thread only.
  bool aborted_ = false;
  // Once set, further writes fail and a second Close fails.
  bool closing_ = false;
};

struct DialStateBase {
  virtual ~DialStateBase() = default;
  virtual void cancel() = 0;  // on the loop thread
};

template <class Next>
struct DialState final : DialStateBase {
  DialState(net::io_context& io, std::shared_ptr<SocketImpl<Next>> s) : sock(std::move(s)), resolver(io) {}
  void cancel() override {
    // Cancelling the resolver and closing the stream make the pending await fail, so the coroutine
    // ends through its fail path.
    cancelled = true;
    resolver.cancel();
    beast::get_lowest_layer(sock->ws).close();
  }
  std::shared_ptr<SocketImpl<Next>> sock;
  tcp::resolver resolver;
  SocketConfig cfg;
  URLParts target;
  std::optional<URLParts> proxy;
  std::shared_ptr<Outcome<DialResult>> out;
  bool cancelled = false;
};

// GCC 12 reports a mismatched operator delete for every Asio coroutine frame
// (the frame's own class operator new/delete pair is not recognised); the
// warning is wrong here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
template <class Next>
net::awaitable<void> dialCo(std::shared_ptr<DialState<Next>> st) {
  // The dial runs as resolve, connect, an optional proxy CONNECT, TLS for non-plain streams, then
  // the upgrade; each failure sets the outcome once and ends the coroutine.
  auto& ws = st->sock->ws;
  auto& stream = beast::get_lowest_layer(ws);
  beast::error_code ec;
  // redirect_error stores failures in ec instead of throwing, so each await is followed by an ec
  // check.
  auto tok = net::redirect_error(net::use_awaitable, ec);
  auto fail = [&](std::string text) { st->out->Set(std::unexpected(DialError{rt::Error(std::move(text)), {}})); };
  // With a proxy, the lookup and the TCP connect go to the proxy, and the target is reached
  // through the tunnel.
  const URLParts& via = st->proxy ? *st->proxy : st->target;

  auto endpoints = co_await st->resolver.async_resolve(via.Host, via.Port, tok);
  if (ec) co_return fail(fmt::format("lookup {}: {}", via.Host, errText(ec)));
  co_await stream.async_connect(endpoints, tok);
  if (ec) co_return fail(fmt::format("connect {}: {}", hostPort(via), errText(ec)));

  if (st->proxy) {
    std::string authority = hostPort(st->target);
    http::request<http::empty_body> req{http::verb::connect, authority, 11};
    req.set(http::field::host, authority);
    if (!st->proxy->UserInfo.empty()) {
      // The userinfo is percent-decoded; if that fails, the raw text is used, and "user:pass" is
      // sent Base64-encoded.
      auto user = httpc::Unescape(st->proxy->UserInfo, false).value_or(st->proxy->UserInfo);
      req.set(http::field::proxy_authorization, "Basic " + rt::Base64Encode(user));
    }
    co_await http::async_write(stream, req, tok);
    if (ec) co_return fail(fmt::format("proxy CONNECT {}: {}", authority, errText(ec)));
    beast::flat_buffer buf;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a CONNECT answer has no body
    co_await http::async_read_header(stream, buf, parser, tok);
    if (ec) co_return fail(fmt::format("proxy CONNECT {}: {}", authority, errText(ec)));
    int status = parser.get().result_int();
    // Any status outside 2xx means the tunnel was refused.
    if (status < 200 || status > 299) {
      co_return fail(fmt::format("proxy CONNECT {}: {}", authority, httpc::StatusText(status)));
    }
  }

  if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
    auto& tls = ws.next_layer();
    boost::system::error_code addrEc;
    net::ip::make_address(st->target.Host, addrEc);
    // SNI is set only when the host is not an IP literal, that is, when make_address fails.
    if (addrEc && !SSL_set_tlsext_host_name(tls.native_handle(), st->target.Host.c_str())) {
      co_return fail("tls: cannot set the server name");
    }
    if (!st->cfg.Insecure) {
      tls.set_verify_mode(ssl::verify_peer);
      // Unless Insecure is set, the certificate chain is verified and must match the target host.
      tls.set_verify_callback(ssl::host_name_verification(st->target.Host));
    }
    co_await tls.async_handshake(ssl::stream_base::client, tok);
    if (ec) co_return fail(fmt::format("tls handshake with {}: {}", hostPort(st->target), errText(ec)));
  }

  std::string host = st->target.Host.find(':') != std::string::npos ? "[" + st->target.Host + "]" : st->target.Host;
  if (st->target.HasPort) host += ":" + st->target.Port;
  // The decorator keeps its own copy of the headers, independent of the dial state.
  auto headers = st->cfg.Header;
  ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    // The user agent is set first, so a configured User-Agent header is erased and replaces it.
    req.set(http::field::user_agent, "qv");
    for (const auto& [name, values] : headers) {
      req.erase(name);
      for (const auto& v : values) req.insert(name, v);
    }
  }));
  // SocketConfig treats 0 as no limit; the value is passed to the stream unchanged.
  ws.read_message_max(st->cfg.ReadLimit);
  websocket::response_type res;
  co_await ws.async_handshake(res, host, st->target.Target, tok);
  // On a declined upgrade, the status and headers are kept in DialError so the caller can inspect
  // the server's answer.
  if (ec == websocket::error::upgrade_declined) {
    UpgradeResponse r{.Status = static_cast<int>(res.result_int())};
    for (const auto& f : res) r.Headers.push_back({std::string(f.name_string()), std::string(f.value())});
    st->out->Set(std::unexpected(
        DialError{rt::Errorf("bad handshake: {}", httpc::StatusText(r.Status)), std::move(r)}));
    co_return;
  }
  if (ec) co_return fail(fmt::format("websocket handshake: {}", errText(ec)));
  st->out->Set(DialResult(st->sock));
}

#pragma GCC diagnostic pop

template <class Next, class... Args>
DialResult dialWith(Loop& loop, const rt::Context& ctx, const SocketConfig& cfg, const URLParts& target,
                    std::optional<URLParts> proxy, std::shared_ptr<ssl::context> tls, Args&&... args) {
  auto& io = loop.impl().io;
  auto sock = std::make_shared<SocketImpl<Next>>(std::move(tls), std::forward<Args>(args)...);
  auto st = std::make_shared<DialState<Next>>(io, sock);
  st->cfg = cfg;
  st->target = target;
  st->proxy = std::move(proxy);
  st->out = std::make_shared<Outcome<DialResult>>();
  auto out = st->out;
  // Normal completion has already set the outcome, so this handler only turns an escaped exception
  // into a dial error.
  net::co_spawn(io, dialCo<Next>(st), [out](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      out->Set(std::unexpected(DialError{rt::Error(std::string("dial: ") + ex.what()), {}}));
    }
  });
  // The dial's coroutine owns its state; a cancellation only reaches it while
  // it runs, and never keeps its socket beyond the loop.
  std::weak_ptr<DialStateBase> weak = st;
  // After the reset only the coroutine holds the state, so once the coroutine ends weak.lock()
  // fails and a late cancel does nothing.
  st.reset();
  // DialState may only be touched on the loop thread, so the context's end posts the cancel there.
  auto reg = ctx.OnDone([weak, &io] {
    net::post(io, [weak] {
      if (auto base = weak.lock()) base->cancel();
    });
  });
  DialResult r = out->Wait();
  // Returns once a cancellation in progress has posted its step: the loop
  // outlives it.
  reg.Reset();
  // When the context ended, its error is reported instead of the socket error that the cancel
  // caused.
  if (!r && ctx.Done()) return std::unexpected(DialError{*ctx.Err(), {}});
  if (r && ctx.Done()) {
    (*r)->Abort();
    return std::unexpected(DialError{*ctx.Err(), {}});
  }
  return r;
}

}  // namespace internal
}  // namespace ws
