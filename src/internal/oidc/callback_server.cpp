#include "internal/oidc/callback_server.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace oidc {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

}  // namespace

struct callbackServer::State {
  net::io_context ioc;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::vector<std::thread> acceptThreads;
  std::atomic<bool> stopped{false};
  std::string path;
  Handler handler;

  void answer(tcp::socket sock) {
    boost::system::error_code ec;
    // Headers must arrive within 10 seconds.
    timeval tv{10, 0};
    ::setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::beast::flat_buffer buf;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(64 * 1024);
    http::read(sock, buf, parser, ec);
    if (ec) return;
    const auto& req = parser.get();
    std::string target(req.target());
    auto q = target.find('?');
    std::string p = target.substr(0, q);
    std::string query = q == std::string::npos ? "" : target.substr(q + 1);

    std::function<void()> afterWrite;
    http::response<http::string_body> resp;
    resp.version(req.version());
    resp.keep_alive(false);
    if (p != path || req.method() != http::verb::get) {
      resp.result(http::status::not_found);
      resp.set(http::field::content_type, "text/plain; charset=utf-8");
      resp.set("X-Content-Type-Options", "nosniff");
      resp.body() = "404 page not found\n";
    } else {
      Answer a = handler(query);
      afterWrite = std::move(a.afterWrite);
      resp.result(static_cast<unsigned>(a.page.status));
      resp.set(http::field::content_type, a.page.contentType);
      resp.set(http::field::cache_control, "no-store");
      resp.body() = std::move(a.page.body);
    }
    resp.prepare_payload();
    http::write(sock, resp, ec);
    sock.shutdown(tcp::socket::shutdown_both, ec);
    if (afterWrite) afterWrite();
  }
};

rt::Result<std::unique_ptr<callbackServer>> callbackServer::listen(int port) {
  std::unique_ptr<callbackServer> srv(new callbackServer());
  srv->s_ = std::make_shared<State>();
  auto open = [&](const net::ip::address& addr) -> rt::Status {
    boost::system::error_code ec;
    auto acc = std::make_unique<tcp::acceptor>(srv->s_->ioc);
    tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    acc->open(ep.protocol(), ec);
    if (!ec && addr.is_v6()) acc->set_option(net::ip::v6_only(true), ec);
    if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(net::socket_base::max_listen_connections, ec);
    if (ec) return rt::Fail(fmt::format("listen tcp {}: {}", ep.address().is_v6() ? "[::1]:" + std::to_string(port) : "127.0.0.1:" + std::to_string(port), ec.message()));
    srv->s_->acceptors.push_back(std::move(acc));
    return {};
  };
  if (auto st = open(net::ip::make_address("127.0.0.1")); !st) return rt::Fail(st.error());
  (void)open(net::ip::make_address("::1"));  // IPv4 alone is enough
  return srv;
}

callbackServer::~callbackServer() { close(); }

int callbackServer::listeners() const { return static_cast<int>(s_->acceptors.size()); }

void callbackServer::serve(const std::string& path, Handler h) {
  s_->path = path;
  s_->handler = std::move(h);
  for (auto& acc : s_->acceptors) {
    tcp::acceptor* a = acc.get();
    std::shared_ptr<State> st = s_;
    s_->acceptThreads.emplace_back([st, a] {
      for (;;) {
        boost::system::error_code ec;
        tcp::socket sock(st->ioc);
        a->accept(sock, ec);
        if (st->stopped) return;
        if (ec) {
          if (ec == net::error::interrupted || ec == net::error::try_again) continue;
          return;
        }
        // Each request is answered on a task of its own; it keeps the state
        // alive, so it may outlive the server.
        std::thread([st, s = std::move(sock)]() mutable { st->answer(std::move(s)); }).detach();
      }
    });
  }
}

void callbackServer::close() {
  if (!s_ || s_->stopped.exchange(true)) return;
  for (auto& acc : s_->acceptors) {
    // Wakes the accept call blocked on this listener.
    ::shutdown(acc->native_handle(), SHUT_RDWR);
  }
  for (auto& t : s_->acceptThreads) t.join();
  for (auto& acc : s_->acceptors) {
    boost::system::error_code ec;
    acc->close(ec);
  }
}

}  // namespace oidc
