#include "httpc/httpc.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace httpc {
namespace {

// A one-thread HTTP/1.1 server on loopback that records raw requests and
// answers each with what the test's handler returns.
class LoopbackServer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;
  // Binds with a zero port, so the kernel picks a free loopback port, which is then read back for
  // url().
  explicit LoopbackServer(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    // getsockname overwrites addr with the address the kernel assigned, including the chosen port.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, so loop() only runs once fd_ and port_ are set.
    thread_ = std::thread([this] { loop(); });
  }
  // stop_ is set first so that, once shutdown and close make the pending accept fail, loop()
  // leaves its while loop. join then also waits out a handler still sleeping.
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  // The path is appended byte for byte, so tests can pass "..", "//" and percent escapes through
  // unchanged.
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  // Returns a copy taken under the lock, so the caller gets a snapshot while the server thread may
  // still append.
  std::vector<std::string> requests() {
    std::lock_guard lk(mu_);
    return requests_;
  }

 private:
  // Serves one connection at a time. It reads until the blank line plus any announced body,
  // records the bytes, writes the handler's reply and closes. An empty reply closes the connection
  // without sending anything.
  void loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      for (;;) {
        // Example: with the blank line at index 40 and "Content-Length: 7" in the headers, want is
        // 44 + 7 = 51 bytes.
        auto end = req.find("\r\n\r\n");
        if (end != std::string::npos) {
          auto cl = req.find("Content-Length: ");
          std::size_t want = end + 4;
          // Only a Content-Length before the blank line counts. The offset 16 skips
          // "Content-Length: ", and stoul stops at the CR after the digits.
          if (cl != std::string::npos && cl < end) want += std::stoul(req.substr(cl + 16));
          if (req.size() >= want) break;
        }
        auto n = ::read(c, buf, sizeof buf);
        // End of stream or a read error stops reading with whatever has arrived.
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      {
        // The request is recorded before the handler runs, so it is visible even while a slow
        // handler sleeps.
        std::lock_guard lk(mu_);
        requests_.push_back(req);
      }
      std::string resp = handler_(req);
      // The `(void)!` form discards write's result without an unused-result warning.
      if (!resp.empty()) (void)!::write(c, resp.data(), resp.size());
      ::close(c);
    }
  }
  Handler handler_;
  int fd_;
  int port_;
  // Written by the destructor and read by the server thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards requests_ between loop() and requests().
  std::mutex mu_;
  std::vector<std::string> requests_;
};

// Builds a whole response with an exact Content-Length and Connection: close. extra must be
// complete header lines, each ending in CRLF, because it goes straight before the blank line.
std::string reply(std::string status, std::string body, std::string extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// The client must send the path exactly as given: no ".." or "//" folding and no decoding of %2F.
// It must add neither Expect nor a Content-Type to a POST without a body, and it still sends Basic
// auth when the password is empty.
TEST(Client, SendsPathLiterallyWithoutExpectOrDefaultContentType) {
  LoopbackServer srv([](const std::string&) { return reply("200 OK", "{}"); });
  Client c;
  auto r = c.Do(rt::Context::Background(), {.method = "POST", .url = srv.url("/a/../b//c%2Fd"),
                                            .basic_auth = std::pair<std::string, std::string>{"u", ""}});
  ASSERT_TRUE(r) << r.error().Text();
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_TRUE(reqs[0].starts_with("POST /a/../b//c%2Fd HTTP/1.1\r\n")) << reqs[0];
  EXPECT_EQ(reqs[0].find("Expect:"), std::string::npos);
  EXPECT_EQ(reqs[0].find("Content-Type"), std::string::npos);
  EXPECT_NE(reqs[0].find("Authorization: Basic dTo="), std::string::npos);  // "u:"
}

// A caller's Content-Type is passed through, and the body follows the blank line with nothing
// added. status_text holds the code and the reason phrase.
TEST(Client, BodyWithHeaders) {
  LoopbackServer srv([](const std::string&) { return reply("201 Created", "ok"); });
  Client c;
  auto r = c.Do(rt::Context::Background(),
                {.method = "PUT", .url = srv.url("/x"), .headers = {{"Content-Type", "application/json"}},
                 .body = std::string(R"({"a":1})")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->status_text, "201 Created");
  auto req = srv.requests().at(0);
  EXPECT_TRUE(req.starts_with("PUT /x "));
  EXPECT_NE(req.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_TRUE(req.ends_with("\r\n\r\n{\"a\":1}"));
}

// Values matches the header name without regard to case and returns every occurrence in order. A
// nonstandard reason phrase such as "Nope" survives in status_text.
TEST(Client, StatusLineAndMultiValueHeaders) {
  LoopbackServer srv([](const std::string&) {
    return reply("401 Nope", "denied", "WWW-Authenticate: Basic\r\nwww-authenticate: Bearer x=1\r\n");
  });
  Client c;
  auto r = c.Do(rt::Context::Background(), {.url = srv.url("/")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->status_text, "401 Nope");
  EXPECT_EQ(r->Values("WWW-Authenticate"), (std::vector<std::string>{"Basic", "Bearer x=1"}));
  EXPECT_EQ(r->body, "denied");
}

// A client-wide max_body cuts the body to that many bytes and sets truncated instead of failing.
TEST(Client, BodyLimitCutsWithoutError) {
  LoopbackServer srv([](const std::string&) { return reply("200 OK", std::string(10000, 'x')); });
  Client c({.max_body = 100});
  auto r = c.Do(rt::Context::Background(), {.url = srv.url("/")});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->body.size(), 100u);
  EXPECT_TRUE(r->truncated);
}

// A per-request body_limit fails instead of cutting. The error is a BodyError whose text names the
// limit through FormatSize, so 1024 shows as "1 KiB". A 2048-byte body under a 2048 limit passes,
// so the limit itself is allowed.
TEST(Client, BodyLimitFailsNamingTheLimit) {
  // Announced too large, and too large without an announced length.
  LoopbackServer srv([](const std::string& req) {
    if (req.starts_with("GET /announced ")) return reply("200 OK", std::string(2048, 'x'));
    // No Content-Length here, so the body runs until the server closes the connection.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'y');
  });
  Client c;
  for (const char* path : {"/announced", "/streamed"}) {
    auto r = c.Do(rt::Context::Background(), {.url = srv.url(path), .body_limit = 1024});
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().Text(), "Get \"" + srv.url(path) + "\": reply body is larger than the limit of 1 KiB");
    EXPECT_NE(r.error().As<BodyError>(), nullptr) << path;
  }
  auto ok = c.Do(rt::Context::Background(), {.url = srv.url("/announced"), .body_limit = 2048});
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->body.size(), 2048u);
}

// A name that is not a token, or a value holding CR, LF or NUL, fails before anything is sent,
// which is why the server records nothing. The message starts with the method and URL. A tab
// inside a value is accepted.
TEST(Client, HeaderValuesThatWouldAddHeadersAreRefused) {
  LoopbackServer srv([](const std::string&) { return reply("200 OK", "{}"); });
  Client c;
  const std::pair<std::string, std::string> bad[] = {
      {"Authorization", "Bearer AT\r\nX-Evil: yes"},
      {"x-tenant-id", "t1\nx-tenant-id: t2"},
      {"Authorization", std::string("Bearer AT\0X", 11)},
      {"X-Bad Name", "v"},
      {"X-Evil:", "v"},
  };
  for (const auto& [name, value] : bad) {
    auto r = c.Do(rt::Context::Background(), {.url = srv.url("/"), .headers = {{name, value}}});
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(r.error().Text().starts_with("Get \"" + srv.url("/") + "\": invalid ")) << r.error().Text();
    EXPECT_EQ(r.error().Text().find("AT"), std::string::npos) << "the value is never shown";
  }
  EXPECT_TRUE(srv.requests().empty());
  EXPECT_TRUE(c.Do(rt::Context::Background(), {.url = srv.url("/"), .headers = {{"X-Tab", "a\tb"}}}));
}

// The largest binary unit that divides evenly is used. 256u << 20 is 256 MiB, while 1000 is no
// multiple of 1024 and stays in bytes.
TEST(FormatSize, NamesTheUnit) {
  EXPECT_EQ(FormatSize(256u << 20), "256 MiB");
  EXPECT_EQ(FormatSize(1024), "1 KiB");
  EXPECT_EQ(FormatSize(1000), "1000 bytes");
  EXPECT_EQ(FormatSize(std::size_t{2} << 30), "2 GiB");
}

// The default client follows the 302 and its relative Location to /to on the same server. With
// follow_redirects off, the 302 itself comes back, and Get finds "location" regardless of case.
TEST(Client, RedirectsFollowedOrReturned) {
  std::string target;
  LoopbackServer srv([&](const std::string& req) {
    if (req.starts_with("GET /from ")) return reply("302 Found", "", "Location: /to\r\n");
    return reply("200 OK", "arrived");
  });
  Client follow;
  auto r = follow.Do(rt::Context::Background(), {.url = srv.url("/from")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "arrived");
  Client noFollow({.follow_redirects = false});
  r = noFollow.Do(rt::Context::Background(), {.url = srv.url("/from")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->Get("location"), "/to");
}

// The handler sleeps 700 ms and sends nothing, which outlasts both the 200 ms timeout and the 100
// ms cancel. Both calls therefore end while waiting for a reply, and their errors must match the
// matching rt sentinel.
TEST(Client, DeadlineAndCancelAreContextErrors) {
  LoopbackServer srv([](const std::string&) {
    std::this_thread::sleep_for(700ms);
    return std::string();
  });
  Client c;
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 200ms);
  auto r = c.Do(ctx, {.url = srv.url("/slow")});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(rt::ErrDeadlineExceeded)) << r.error().Text();
  EXPECT_NE(r.error().Text().find("context deadline exceeded"), std::string::npos);

  auto [ctx2, cancel2] = rt::WithCancel(rt::Context::Background());
  // The cancel function is copied into another thread and fires while Do blocks on this one.
  std::thread t([c2 = cancel2] {
    std::this_thread::sleep_for(100ms);
    c2();
  });
  r = c.Do(ctx2, {.url = srv.url("/slow")});
  t.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(rt::ErrCanceled)) << r.error().Text();
}

// Once the status and headers have arrived, a body that ends early is reported as a BodyError that
// carries the status. A connection refused before any reply is not one.
TEST(Client, FailureWhileReadingTheBodyIsMarked) {
  LoopbackServer srv([](const std::string&) {
    // Headers promise more than is sent, then the server hangs up.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial";
    // The headers announce 100 bytes but only 7 follow, and then the server closes.
    return head;
  });
  Client c;
  auto r = c.Do(rt::Context::Background(), {.url = srv.url("/")});
  ASSERT_FALSE(r);
  const auto* body = r.error().As<BodyError>();
  ASSERT_NE(body, nullptr) << r.error().Text();
  EXPECT_EQ(body->status, 200);
  EXPECT_NE(r.error().Text().find("transfer closed"), std::string::npos) << r.error().Text();

  // A failure before any reply is not.
  r = c.Do(rt::Context::Background(), {.url = "http://127.0.0.1:1/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().As<BodyError>(), nullptr);
}

// The expected text nests the method, the quoted URL, the dial step and the system error, in that
// order.
TEST(Client, ConnectionRefusedReadsLikeItsCause) {
  Client c;
  auto r = c.Do(rt::Context::Background(), {.url = "http://127.0.0.1:1/x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), R"(Get "http://127.0.0.1:1/x": dial tcp 127.0.0.1:1: connect: connection refused)");
}

// A non-HTTP scheme such as file fails with an unsupported protocol scheme error.
TEST(Client, OnlyHttpSchemes) {
  Client c;
  auto r = c.Do(rt::Context::Background(), {.url = "file:///etc/passwd"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("unsupported protocol scheme"), std::string::npos);
}

// PathEscape escapes "/", "?", "," and ";" and writes non-ASCII text as escaped UTF-8 bytes.
// QueryEscape turns a space into "+". EncodeForm orders pairs by key. ParseQuery keeps repeated
// keys in input order. Unescape rejects non-hex digits.
TEST(Escape, PathAndQuery) {
  EXPECT_EQ(PathEscape("a/b c?.."), "a%2Fb%20c%3F..");
  EXPECT_EQ(PathEscape("$&+:=@,;%é"), "$&+:=@%2C%3B%25%C3%A9");
  EXPECT_EQ(QueryEscape("a b&c=d"), "a+b%26c%3Dd");
  EXPECT_EQ(EncodeForm({{"scope", "openid profile"}, {"a", "1"}}), "a=1&scope=openid+profile");
  auto q = ParseQuery("code=x%2By&state=a+b&code=2");
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].second, "x+y");
  EXPECT_EQ(q[1].second, "a b");
  EXPECT_FALSE(Unescape("%zz", false));
}

}  // namespace
}  // namespace httpc
