#include "internal/oidc/callback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace oidc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRequest = "GET /callback?code=c HTTP/1.1\r\nHost: localhost\r\n\r\n";

// A port that was free a moment ago.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool connectTo(int fd, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

int dial(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_TRUE(connectTo(fd, port));
  return fd;
}

void sendAll(int fd, std::string_view s) { EXPECT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }

// What the server sends before closing, waiting at most `limit`; nullopt when
// the connection is still open then.
std::optional<std::string> replyWithin(int fd, std::chrono::milliseconds limit) {
  std::string got;
  auto end = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

class CallbackServerTest : public ::testing::Test {
 protected:
  void start(callbackServer::Limits limits) {
    port_ = freePort();
    auto srv = callbackServer::listen(port_, limits);
    ASSERT_TRUE(srv) << srv.error().Text();
    srv_ = std::move(*srv);
    auto st = srv_->serve("/callback", [this](const std::string& query) -> callbackServer::Answer {
      ++answered_;
      return {{.status = 200, .contentType = "text/plain", .body = "got " + query}, nullptr};
    });
    ASSERT_TRUE(st) << st.error().Text();
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    if (srv_) srv_->close();
  }
  int track(int fd) {
    fds_.push_back(fd);
    return fd;
  }

  int port_ = 0;
  std::unique_ptr<callbackServer> srv_;
  std::atomic<int> answered_{0};
  std::vector<int> fds_;
};

TEST_F(CallbackServerTest, OneDeadlineForTheWholeHead) {
  start({.headerTimeout = 400ms});
  int fd = track(dial(port_));
  // A byte every 100 ms: each read is quick, the head never ends.
  std::string drip = "GET /callback?code=c HTTP/1.1\r\nHost: localhost\r\n";
  auto begin = Clock::now();
  bool closed = false;
  for (std::size_t i = 0; i < drip.size() && !closed; ++i) {
    sendAll(fd, drip.substr(i, 1));
    closed = replyWithin(fd, 100ms).has_value();
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(Clock::now() - begin, 2s);
  EXPECT_EQ(answered_, 0);
}

TEST_F(CallbackServerTest, IdleConnectionsNeverHoldUpTheCallback) {
  // Far more idle clients than slots, each allowed a minute for its head.
  start({.headerTimeout = 60s, .maxConnections = 4});
  std::vector<int> idle;
  for (int i = 0; i < 48; ++i) idle.push_back(track(dial(port_)));
  int real = track(dial(port_));
  sendAll(real, kRequest);
  auto reply = replyWithin(real, 5s);
  ASSERT_TRUE(reply) << "held up by idle connections";
  EXPECT_NE(reply->find("200 OK"), std::string::npos) << *reply;
  EXPECT_NE(reply->find("got code=c"), std::string::npos) << *reply;
  // The oldest idle ones made room; the newest still hold their slots.
  EXPECT_TRUE(replyWithin(idle.front(), 5s)) << "the oldest idle connection is still open";
  EXPECT_FALSE(replyWithin(idle.back(), 100ms)) << "the newest idle connection was closed";
  EXPECT_EQ(answered_, 1);
}

TEST_F(CallbackServerTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks open descriptors (a pipe to probe memory, the
  // symboliser) and misreport with a full table.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  start({});
  // The client's socket first: once the table is full nothing can be opened.
  int fd = track(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int d; (d = ::dup(fd)) >= 0;) filler.push_back(d);
  ASSERT_EQ(errno, EMFILE);
  ASSERT_TRUE(connectTo(fd, port_));
  sendAll(fd, kRequest);
  std::this_thread::sleep_for(300ms);  // the server's accept fails meanwhile
  for (int d : filler) ::close(d);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  auto reply = replyWithin(fd, 5s);
  ASSERT_TRUE(reply) << "never answered";
  EXPECT_NE(reply->find("got code=c"), std::string::npos) << *reply;
}

}  // namespace
}  // namespace oidc
