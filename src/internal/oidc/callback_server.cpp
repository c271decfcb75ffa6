#include "internal/oidc/callback_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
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

// Longest request head read.
constexpr std::size_t kHeadLimit = 64 * 1024;

// Reads the request head, through its blank line, until `deadline`: one
// limit for the whole head, so a client sending a byte now and then cannot
// keep the connection open.
bool readHead(int fd, std::chrono::steady_clock::time_point deadline, std::string& head) {
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kHeadLimit) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (r == 0 || (r < 0 && errno == EINTR)) continue;  // the loop checks the deadline
    if (r < 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    head.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

struct callbackServer::State {
  net::io_context ioc;
  Limits limits;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::vector<std::thread> acceptThreads;
  std::atomic<bool> stopped{false};
  std::string path;
  Handler handler;
  // Connections being served, bounded by limits.maxConnections. Those still
  // reading their request head are listed in accept order; `shed` holds
  // the ones closed to make room whose tasks have not ended yet.
  struct reading {
    std::uint64_t id;
    int fd;
  };
  std::mutex mu;
  std::condition_variable cv;
  int active = 0;
  std::deque<reading> heads;
  std::vector<std::uint64_t> shed;
  std::uint64_t nextID = 0;

  enum class slot { kTaken, kTimedOut, kStopped };

  // Takes a slot for the connection on `fd`, accepted now, waiting at most
  // until its head deadline, and lists it as reading its head under the id
  // stored in `id`. When every slot is taken, the oldest connection still
  // waiting for its request head is closed to make room: a browser sends its
  // request as it connects, so only an idle or dripping client loses its
  // slot, and such clients, however many, never hold up the redirect. Only
  // connections being answered make a new one wait.
  slot takeSlot(std::chrono::steady_clock::time_point deadline, int fd, std::uint64_t& id) {
    std::unique_lock lk(mu);
    for (;;) {
      if (stopped) return slot::kStopped;
      if (active < limits.maxConnections) {
        ++active;
        id = ++nextID;
        heads.push_back({id, fd});
        return slot::kTaken;
      }
      if (active - static_cast<int>(shed.size()) >= limits.maxConnections && !heads.empty()) {
        // The socket stays open while it is listed (it leaves `heads` under
        // the lock before it can close), so the descriptor is its own.
        ::shutdown(heads.front().fd, SHUT_RDWR);
        shed.push_back(heads.front().id);
        heads.pop_front();
        continue;
      }
      if (cv.wait_until(lk, deadline) == std::cv_status::timeout && !stopped && active >= limits.maxConnections) {
        return slot::kTimedOut;
      }
    }
  }
  // Takes a connection off that list (it may have been shed meanwhile).
  void doneReading(std::uint64_t id) {
    std::lock_guard lk(mu);
    std::erase_if(heads, [id](const reading& r) { return r.id == id; });
  }
  void releaseSlot(std::uint64_t id) {
    {
      std::lock_guard lk(mu);
      std::erase(shed, id);
      --active;
    }
    cv.notify_all();
  }
  // Sleeps for `d` or until the server is closed.
  void pause(std::chrono::milliseconds d) {
    std::unique_lock lk(mu);
    cv.wait_for(lk, d, [&] { return stopped.load(); });
  }
  // Wakes every wait once `stopped` is set. Taking the lock orders this
  // after any waiter's check of `stopped`.
  void wakeAll() {
    { std::lock_guard lk(mu); }
    cv.notify_all();
  }

  void answer(tcp::socket& sock, std::uint64_t id, std::chrono::steady_clock::time_point deadline) {
    int fd = sock.native_handle();
    std::string head;
    bool complete = readHead(fd, deadline, head);
    doneReading(id);
    if (!complete) return;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kHeadLimit);
    boost::system::error_code ec;
    parser.put(net::buffer(head.data(), head.size()), ec);
    if (ec || !parser.is_header_done()) return;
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
    // A client that does not read the page holds the connection no longer
    // than the head was allowed.
    auto secs = std::chrono::duration_cast<std::chrono::microseconds>(limits.headerTimeout).count();
    timeval tv{static_cast<time_t>(secs / 1'000'000), static_cast<suseconds_t>(secs % 1'000'000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    http::write(sock, resp, ec);
    sock.shutdown(tcp::socket::shutdown_both, ec);
    if (afterWrite) afterWrite();
  }

  void acceptLoop(tcp::acceptor* a, const std::shared_ptr<State>& self) {
    using namespace std::chrono_literals;
    auto backoff = 10ms;
    for (;;) {
      boost::system::error_code ec;
      tcp::socket sock(ioc);
      a->accept(sock, ec);
      if (stopped) return;
      if (ec) {
        // Out of descriptors or memory, or a connection aborted before it was
        // taken: none of it is the listener's end. Wait a little, so a
        // lasting shortage does not spin, and go on accepting: the browser's
        // redirect may still come.
        pause(backoff);
        backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
        continue;
      }
      backoff = 10ms;
      // The head must arrive within its time of the accept, the wait for a
      // slot included.
      auto deadline = std::chrono::steady_clock::now() + limits.headerTimeout;
      // Shared with its task, so that the socket outlives its listing in
      // `heads` on every path, a task that never starts included.
      auto conn = std::make_shared<tcp::socket>(std::move(sock));
      std::uint64_t id = 0;
      switch (takeSlot(deadline, conn->native_handle(), id)) {
        case slot::kStopped:
          return;
        case slot::kTimedOut:
          continue;  // the connection is closed with `conn`
        case slot::kTaken:
          break;
      }
      try {
        // Each request is answered on a task of its own; it keeps the state
        // alive, so it may outlive the server.
        std::thread([self, conn, id, deadline] {
          struct release {
            State* st;
            std::uint64_t id;
            ~release() {
              st->doneReading(id);
              st->releaseSlot(id);
            }
          } done{self.get(), id};
          try {
            self->answer(*conn, id, deadline);
          } catch (const std::exception&) {
            // The connection is dropped; the server goes on.
          }
        }).detach();
      } catch (const std::system_error&) {
        // No task to answer it: the connection is dropped and the server
        // goes on.
        doneReading(id);
        releaseSlot(id);
        pause(backoff);
      }
    }
  }
};

rt::Result<std::unique_ptr<callbackServer>> callbackServer::listen(int port, Limits limits) {
  std::unique_ptr<callbackServer> srv(new callbackServer());
  srv->s_ = std::make_shared<State>();
  srv->s_->limits = limits;
  if (srv->s_->limits.maxConnections < 1) srv->s_->limits.maxConnections = 1;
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

rt::Status callbackServer::serve(const std::string& path, Handler h) {
  s_->path = path;
  s_->handler = std::move(h);
  std::string why = "no listener";
  for (auto& acc : s_->acceptors) {
    tcp::acceptor* a = acc.get();
    std::shared_ptr<State> st = s_;
    try {
      s_->acceptThreads.emplace_back([st, a] { st->acceptLoop(a, st); });
    } catch (const std::system_error& e) {
      why = e.code().message();  // another listener may still serve
    }
  }
  if (s_->acceptThreads.empty()) return rt::Fail(rt::Errorf("oidc login: start the callback server: {}", why));
  return {};
}

void callbackServer::close() {
  if (!s_ || s_->stopped.exchange(true)) return;
  s_->wakeAll();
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
