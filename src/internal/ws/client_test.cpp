/*
 * Exercises ws::Client and its sign-on helpers end to end against a fake server process. Each test
 * configures the fake (reply rules, pushed frames, stalls, drops), drives the client, and checks
 * both what the client returned and what its hooks recorded. ChannelTest routes every hook into a
 * shared Seen log, so assertions compare ordered text lines such as "push <id> <payload>", "tap
 * <dir> <id> ...", "raw <first char> <ids>" and "close ...", waiting on a condition variable
 * because hooks run on the client's reader thread. The fake also records the requests and frames
 * it received, and tests poll these to see what the client sent. SecureChannelTest makes a
 * self-signed certificate with openssl once per suite and runs a TLS fake beside a plain one that
 * acts as a proxy, skipping when either is unavailable.
 */
#include "internal/ws/client.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/ws/auth_internal.hpp"
#include "internal/ws/connect.hpp"
#include "support/fake_server.hpp"
#include "support/fake_suite.hpp"
#include "transit/transit.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using transit::Value;
using namespace std::chrono_literals;

using Fake = fake::Server;

// What the hooks saw, in order, with a way to wait for more.
class Seen {
 public:
  // Notifies while holding the lock, so a waiter in waitFor cannot miss a line between checking
  // its predicate and going to sleep.
  void add(std::string s) {
    std::lock_guard lk(mu_);
    lines_.push_back(std::move(s));
    cv_.notify_all();
  }
  // Re-evaluates pred after every add and returns false once d passes without it holding. The
  // predicate runs under the lock, so it must not call back into Seen.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, rt::Duration d = 10s) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, d, [&] { return pred(lines_); });
  }
  // Matches a whole line exactly, not a prefix; for a prefix, use waitFor with only().
  bool waitHas(const std::string& s, rt::Duration d = 10s) {
    return waitFor([&](const auto& l) { return std::find(l.begin(), l.end(), s) != l.end(); }, d);
  }
  // Returns a copy, so callers can inspect it while hooks keep appending.
  std::vector<std::string> lines() {
    std::lock_guard lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

using fake::clearProxyEnvironment;

// Keeps the original order. For example, the prefix "close" matches both "close ok" and "close
// <error>".
std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.starts_with(prefix)) out.push_back(l);
  }
  return out;
}

// fake_ comes from fake::Suite; tests reset or configure it before use.
class ChannelTest : public fake::Suite<> {
 protected:
  // Every hook records into `seen`.
  void hook(ws::Client& c) {
    // Push lines carry the transit text of the payload, so a missing payload shows as "nil", as
    // DispatchOrder expects.
    c.OnPush = [this](const ws::Event& e) { seen.add("push " + e.ID + " " + transit::ToString(e.Payload)); };
    c.OnHandshake = [this](const std::string& uid) { seen.add("handshake " + uid); };
    // String payloads are printed bare rather than quoted, so the upgrade tap reads "101 Switching
    // Protocols".
    c.Tap = [this](std::string_view dir, std::string_view id, const Value& p) {
      seen.add(fmt::format("tap {} {} {}", dir, id, p.IsString() ? std::string(p.Text()) : transit::ToString(p)));
    };
    c.OnRawFrame = [this](std::string_view raw, const std::vector<std::string>& ids) {
      // Keeps only the first character of the raw frame: "+" for a batch, "[" for a single frame.
      // The decoded event ids follow it.
      seen.add(fmt::format("raw {} {}", raw.substr(0, 1), fmt::join(ids, ",")));
    };
    c.OnClose = [this](const std::optional<rt::Error>& err) {
      if (err) closeErr = *err;  // before the line that tests wait for
      seen.add(err ? "close " + err->Text() : "close ok");
    };
  }

  // A hooked client dialled with a bearer token, its handshake done.
  std::unique_ptr<ws::Client> connected(rt::Duration keepalive = 20s, std::string token = "good-token",
                                        rt::Duration writeTimeout = 10s) {
    auto c = std::make_unique<ws::Client>();
    hook(*c);
    c->KeepaliveInterval = keepalive;
    c->WriteTimeout = writeTimeout;
    // With a bearer token, AutoDial chooses /tui/chsk and sends an Authorization header and an
    // Origin, as SignOnModes checks.
    auto t = ws::AutoDial(rt::Context::Background(), {.BaseURL = fake_->url(), .BearerToken = token});
    EXPECT_TRUE(t.has_value());
    c->URL = t->URL;
    c->Dial = t->Options;
    // One 10 s deadline covers both the dial and the wait for the handshake.
    auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 10s);
    auto st = c->Connect(ctx);
    // These are EXPECTs because ASSERT cannot be used in a function that returns a value.
    // WaitHandshake runs only after a successful Connect.
    EXPECT_TRUE(st.has_value()) << st.error().Text();
    if (st) {
      auto hs = c->WaitHandshake(ctx);
      EXPECT_TRUE(hs.has_value()) << hs.error().Text();
    }
    return c;
  }

  Seen seen;
  std::optional<rt::Error> closeErr;
};

// Every operation on a client that never connected fails with the same "not connected" text,
// except Close, which succeeds as a no-op.
TEST_F(ChannelTest, NotConnected) {
  ws::Client c;
  EXPECT_TRUE(c.Close().has_value());
  EXPECT_EQ(c.Send("a/b", Value()).error().Text(), "ws: not connected");
  EXPECT_EQ(c.WaitHandshake(rt::Context::Background()).error().Text(), "ws: not connected");
  EXPECT_EQ(c.Request(rt::Context::Background(), "a/b", Value()).error().Text(), "ws: not connected");
  EXPECT_EQ(c.Mutate(rt::Context::Background(), "a/b", Value(), {}).error().Text(), "ws: not connected");
}

TEST_F(ChannelTest, DetectAuthMode) {
  struct Case {
    const char* name;
    json rule;
    const char* mode;
  };
  // The table pins the precedence of the probe's verdict. A Location containing "login" gives form
  // even when it also holds an SSO marker. An SSO marker is matched regardless of case. A redirect
  // to another host counts as sso. A 401 without a challenge, a redirect elsewhere, or a 200 stays
  // unknown.
  const Case cases[] = {
      {"401 with a challenge", {{"status", 401}, {"headers", {{"WWW-Authenticate", "Basic realm=x"}}}}, "basic"},
      {"401 without a challenge", {{"status", 401}}, "unknown"},
      {"redirect to a login page", {{"status", 302}, {"headers", {{"Location", "/login.jsp"}}}}, "form"},
      {"login and an SSO marker", {{"status", 302}, {"headers", {{"Location", "/oauth2/login"}}}}, "form"},
      {"SSO marker in upper case", {{"status", 302}, {"headers", {{"Location", "/SAML2/start"}}}}, "sso"},
      {"another host", {{"status", 302}, {"headers", {{"Location", "http://idp.invalid/x"}}}}, "sso"},
      {"relative elsewhere", {{"status", 302}, {"headers", {{"Location", "/home"}}}}, "unknown"},
      {"plain page", {{"status", 200}}, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's rule so that only one reply rule applies per case.
    fake_->reset();
    json rule = c.rule;
    rule["method"] = "GET";
    rule["path"] = "/";
    fake_->reply(rule);
    // The base ends in "//", but the rule only answers path "/". The case passes only if the probe
    // still reaches "/".
    auto mode = ws::DetectAuthMode(rt::Context::Background(), fake_->url() + "//", false);
    ASSERT_TRUE(mode.has_value()) << mode.error().Text();
    EXPECT_EQ(*mode, c.mode);
  }
}

// Each way of signing on, from the probe to the handshake.
TEST_F(ChannelTest, SignOnModes) {
  struct Case {
    const char* name;
    std::string legacy;
    std::string token;
    std::string password;
    std::string error;  // empty: the handshake completes
    std::string path, authorization, cookie, origin;
  };
  // This is the fake's own URL. Bearer and form dials are expected to send it as Origin; basic
  // dials send none.
  const std::string origin = fake_->url();
  // legacy switches the fake into an older sign-on mode. Cases with an error stop after AutoDial;
  // the others connect and compare the recorded upgrade request.
  const Case cases[] = {
      {"bearer", "", "good-token", "", "", "/tui/chsk", "Bearer good-token", "", origin},
      {"basic", "basic", "", "secret", "", "/chsk", "Basic YWRtaW46c2VjcmV0", "", ""},
      {"basic, the base given as a ws URL", "basic", "", "secret", "", "/chsk", "Basic YWRtaW46c2VjcmV0", "", ""},
      {"form", "form", "", "secret", "", "/chsk", "", "JSESSIONID=s1", origin},
      {"form with a wrong password", "form", "", "nope",
       "ws: form login failed (still unauthenticated) — check credentials", "", "", "", ""},
      {"browser sign-on", "sso", "", "secret",
       "ws: deployment uses browser SSO: " + fake_->url() + "/ requires an identity provider — run `qv auth login`",
       "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->reset();
    if (!c.legacy.empty()) fake_->config({{"legacy", c.legacy}});
    std::vector<std::string> log;
    // The case whose name ends in "ws URL" passes the base through ws::toWS, checking that
    // AutoDial accepts a ws-scheme base. The others pass an http base with a trailing slash.
    std::string base = std::string(c.name).ends_with("ws URL") ? ws::toWS(fake_->url()) : fake_->url() + "/";
    ws::DialParams p{.BaseURL = base, .Username = "admin", .Password = c.password,
                     .BearerToken = c.token, .Log = [&](const std::string& l) { log.push_back(l); }};
    auto t = ws::AutoDial(rt::Context::Background(), p);
    // No log line may contain the password or the session cookie name, in any mode, including the
    // failing ones.
    for (const auto& l : log) {
      EXPECT_EQ(l.find("secret"), std::string::npos) << l;
      EXPECT_EQ(l.find("JSESSIONID"), std::string::npos) << l;
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error().Text(), c.error);
      // Only the browser sign-on failure carries ErrBrowserSSO; the wrong form password does not.
      EXPECT_EQ(t.error().Is(ws::ErrBrowserSSO), c.legacy == "sso");
      continue;
    }
    ASSERT_TRUE(t.has_value()) << t.error().Text();
    ws::Client client;
    client.URL = t->URL;
    client.Dial = t->Options;
    std::string uid;
    client.OnHandshake = [&](const std::string& u) { uid = u; };
    ASSERT_TRUE(client.Connect(rt::Context::Background()).has_value());
    ASSERT_TRUE(client.WaitHandshake(rt::Context::Background()).has_value());
    // user-1 is the uid that the fake sends in its handshake.
    EXPECT_EQ(uid, "user-1");
    EXPECT_TRUE(client.Close().has_value());

    json upgrade;
    // Keeps the last request flagged as an upgrade, since the sign-on may have made earlier HTTP
    // requests.
    for (const auto& r : fake_->requests()) {
      if (r.value("upgrade", false)) upgrade = r;
    }
    ASSERT_FALSE(upgrade.is_null());
    EXPECT_EQ(upgrade["path"], c.path);
    EXPECT_EQ(upgrade["headers"].value("authorization", ""), c.authorization);
    EXPECT_EQ(upgrade["headers"].value("cookie", ""), c.cookie);
    EXPECT_EQ(upgrade["headers"].value("origin", ""), c.origin);
    // Every upgrade carries a client-id query parameter, whatever the mode.
    EXPECT_TRUE(upgrade["query"].get<std::string>().starts_with("client-id="));
  }
}

TEST_F(ChannelTest, RefusedUpgrades) {
  struct Case {
    const char* name;
    json config;
    std::string text;
    bool rejected, sso;
  };
  // Each refusal reads "ws: dial <URL> (http <status>): <reason>". ErrTokenRejected appears only
  // for a 401 and ErrBrowserSSO only for a redirect to a sign-in page. A configured
  // resourceMetadata value is appended in brackets.
  const Case cases[] = {
      {"wrong token", json::object(), "(http 401): ws: the deployment rejected the access token", true, false},
      {"wrong token with metadata", {{"resourceMetadata", "http://md.example/r"}},
       "(http 401): ws: the deployment rejected the access token (http://md.example/r)", true, false},
      {"sent to a sign-in page", {{"upgradeReply", {{"status", 302}, {"headers", {{"Location", "/login"}}}}}},
       "(http 302): ws: deployment uses browser SSO — run `qv auth login`", false, true},
      {"forbidden", {{"upgradeReply", {{"status", 403}}}}, "(http 403): bad handshake: 403 Forbidden", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->reset();
    fake_->config(c.config);
    ws::Client client;
    hook(client);
    // The URL and dial options are built directly rather than through AutoDial, so no probe runs
    // and the stale token reaches the upgrade.
    client.URL = ws::TUIChskURL(fake_->url(), "c1");
    client.Dial = ws::BearerDialOptions("stale-token");
    auto st = client.Connect(rt::Context::Background());
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), "ws: dial " + client.URL + " " + c.text);
    EXPECT_EQ(st.error().Is(ws::ErrTokenRejected), c.rejected);
    EXPECT_EQ(st.error().Is(ws::ErrBrowserSSO), c.sso);
    // One "!" tap per refused dial (the hooks' record spans the cases).
    EXPECT_EQ(only(seen.lines(), "tap ! ws/upgrade").size(), static_cast<std::size_t>(&c - cases + 1));
  }
  // An upgrade that is never answered ends with the caller's deadline.
  {
    fake_->reset();
    fake_->config({{"upgradeHang", true}});
    ws::Client hung;
    hung.URL = ws::TUIChskURL(fake_->url(), "c1");
    // upgradeHang keeps the fake from answering, so only the 300 ms context ends the dial. The
    // status reads 0 because no response arrived.
    auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 300ms);
    auto st = hung.Connect(ctx);
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(st.error().Is(rt::ErrDeadlineExceeded));
    EXPECT_EQ(st.error().Text(), "ws: dial " + hung.URL + " (http 0): context deadline exceeded");
  }
  // No server at all: no HTTP status.
  ws::Client client;
  // Port 1 on loopback normally has no listener, so the dial fails at connect. Only the prefix is
  // checked because the system's error text varies.
  client.URL = "ws://127.0.0.1:1/tui/chsk";
  auto st = client.Connect(rt::Context::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Text().starts_with("ws: dial ws://127.0.0.1:1/tui/chsk (http 0): connect 127.0.0.1:1: "))
      << st.error().Text();
}

TEST_F(ChannelTest, DispatchOrder) {
  // The fake sends two handshake frames. Both show up as raw frames, but OnHandshake fires once.
  fake_->config({{"handshakes", 2}});
  auto c = connected();
  // A batch nested in a batch, then a frame without "+", a binary message, a
  // frame that does not decode, a server ping, and a last event.
  fake_->push({{"frames",
                {R"(+[[["~:a/one",1],["~:a/two",["^ ","~:request-id","req-999"]]],["~:a/three"]])",
                 R"(["~:a/four","x",2])", R"(["~:a/ping-free",null])"}}});
  // This binary message holds a decodable frame, yet b/binary appears in neither the push lines
  // nor the raw lines below.
  fake_->push({{"frames", {"[[\"~:b/binary\",1]]"}}, {"binary", true}});
  // The first frame here is cut short at 12 bytes and is reported once as a decode-error tap. The
  // server ping becomes a raw line but never a push.
  fake_->push({{"frames", {"+[[\"~:c/bad\"", R"([["~:chsk/ws-ping"]])", R"([["~:d/last",true]])"}}});
  // d/last is the final event on the connection, so once it is seen every earlier frame has been
  // dispatched.
  ASSERT_TRUE(seen.waitHas("push d/last true"));
  auto lines = seen.lines();
  // Pushes keep wire order and flatten the nested batch into a/one, a/two, a/three. The
  // :request-id in a/two matches no pending request, so that event is pushed like any other.
  EXPECT_EQ(only(lines, "push "), (std::vector<std::string>{
                                      "push a/one 1",
                                      R"(push a/two {:request-id "req-999"})",
                                      "push a/three nil",
                                      R"(push a/four "x")",
                                      "push a/ping-free nil",
                                      "push d/last true",
                                  }));
  EXPECT_EQ(only(lines, "handshake"), std::vector<std::string>{"handshake user-1"});
  // The first hook call is the successful-upgrade tap, with the HTTP status line as its payload,
  // before any frame.
  EXPECT_EQ(lines.front(), "tap · ws/upgrade 101 Switching Protocols");
  // Each decoded frame gives one raw line listing all of its event ids, handshakes included. The
  // undecodable frame and the binary message give none.
  EXPECT_EQ(only(lines, "raw "), (std::vector<std::string>{"raw + chsk/handshake", "raw + chsk/handshake",
                                                          "raw + a/one,a/two,a/three", "raw [ a/four",
                                                          "raw [ a/ping-free", "raw [ chsk/ws-ping", "raw [ d/last"}));
  auto errors = only(lines, "tap ! ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("tap ! decode-error ws: decode frame: ")) << errors[0];
  EXPECT_TRUE(errors[0].ends_with(" (12 bytes)")) << errors[0];
  // ws-ping may appear only in raw lines: server pings are never pushed or tapped.
  for (const auto& l : lines) {
    if (!l.starts_with("raw ")) {
      EXPECT_EQ(l.find("ws-ping"), std::string::npos) << l;
    }
  }
  EXPECT_TRUE(c->Close().has_value());
  EXPECT_TRUE(seen.waitHas("close ok"));
}

TEST_F(ChannelTest, RequestsAndReplies) {
  // q/by-id replies with the :request-id echoed. q/by-callback echoes the id through callback-id
  // instead. q/slow replies only after 3 s.
  fake_->config({{"rules",
                  {{"q/by-id", {{"reply", "q/answer"}, {"data", R"(["^ ","~:n",1])"}}},
                   {"q/by-callback", {{"reply", "q/answer"}, {"via", "callback-id"}, {"data", R"(["^ ","~:n",2])"}}},
                   {"q/slow", {{"reply", "q/answer"}, {"delayMs", 3000}}}}}});
  auto c = connected();
  // Request takes its :request/ctx from this default Ctx.
  c->Ctx = ws::Ctx{.Type = "zarvo", .TenantID = "t1", .ClusterID = "c1"};
  Value payload = Value::Map({{Value::Keyword("topic"), Value::String("orders")}});
  // This is the first numbered send on the connection, and the 20 s keepalive has not pinged yet,
  // so the request id is req-1.
  auto r = c->Request(rt::Context::Background(), "q/by-id", payload);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->ID, "q/answer");
  EXPECT_EQ(transit::ToString(*r->Payload.FindKeyword("data")), "{:n 1}");
  // The caller's map now holds what was sent.
  EXPECT_EQ(payload.FindKeyword("request-id")->Text(), "req-1");
  // The sent context holds the default Ctx fields plus :callback-id equal to the request id, which
  // is how the callback-routed reply finds its request.
  EXPECT_EQ(transit::ToString(*payload.FindKeyword("request/ctx")),
            R"({:type :zarvo, :tenant-id "t1", :cluster-id "c1", :callback-id "req-1"})");

  // A nil payload becomes a new map, and the reply routed through callback-id still resolves this
  // request.
  auto r2 = c->Request(rt::Context::Background(), "q/by-callback", Value());
  ASSERT_TRUE(r2.has_value()) << r2.error().Text();
  EXPECT_EQ(transit::ToString(*r2->Payload.FindKeyword("data")), "{:n 2}");

  // A request that gives up; its late reply is a push.
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 200ms);
  // The 200 ms deadline is shorter than the 3 s delay, so the request fails with
  // ErrDeadlineExceeded. When the reply later arrives, no waiter holds its id, so it becomes the
  // only push in this test.
  auto r3 = c->Request(ctx, "q/slow", Value());
  ASSERT_FALSE(r3.has_value());
  EXPECT_TRUE(r3.error().Is(rt::ErrDeadlineExceeded));
  EXPECT_TRUE(seen.waitFor([](const auto& l) {
    return std::any_of(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("push q/answer"); });
  }));
  EXPECT_EQ(only(seen.lines(), "push ").size(), 1u);
  auto sent = only(seen.lines(), "tap → ");
  // There are three "→" taps, one per request. Keepalive pings would not add any, since pings are
  // not tapped.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[0].starts_with("tap → q/by-id {")) << sent[0];
}

TEST_F(ChannelTest, SnapshotPullSendsJobIDsAndTheDefaultContext) {
  auto c = connected();
  c->Ctx = ws::Ctx{.Type = "zarvo", .TenantID = "t1", .ClusterID = "c1"};
  // The key is the vector [:topics "c1"], so the map is written as a composite-key map, which
  // prints as cmap{...}.
  Value jobs = Value::CMap({{Value::Vector({Value::Keyword("topics"), Value::String("c1")}), Value::String("j1")}});
  ASSERT_TRUE(c->SnapshotPull(jobs).has_value());
  json got;
  // Polls for up to 10 s (400 × 25 ms), because SnapshotPull returns before the fake has recorded
  // the frame.
  for (int i = 0; i < 400 && got.empty(); ++i) {
    got = fake_->received();
    if (got.empty()) std::this_thread::sleep_for(25ms);
  }
  ASSERT_EQ(got.size(), 1u);
  // The frame is a batch of one event. Its payload holds :job-ids and the default :request/ctx,
  // with no :callback-id since this is not a request.
  auto v = ws::DecodeFrame(got[0]["text"].get<std::string>());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(transit::ToString(*v),
            R"([[:snapshot/pull {:job-ids cmap{[:topics "c1"] "j1"}, )"
            R"(:request/ctx {:type :zarvo, :tenant-id "t1", :cluster-id "c1"}}]])");
}

TEST_F(ChannelTest, Mutations) {
  // Each reply's :type decides the outcome: mutation/done gives plain data; staged and
  // scheduled-mutation set the matching flag. A reply whose data carries :error fails with its
  // :error/message.
  fake_->config({{"rules",
                  {{"mutation/applied", {{"mutation", R"(["^ ","~:type","~:mutation/done","~:data",["^ ","~:id",7]])"},
                                         {"delayMs", 300}}},
                   {"mutation/staged", {{"mutation", R"(["^ ","~:type","~:mutation/staged","~:data",["^ "]])"}}},
                   {"mutation/scheduled",
                    {{"mutation", R"(["^ ","~:type","~:mutation/scheduled-mutation","~:data",["^ "]])"}}},
                   {"mutation/failed",
                    {{"mutation", R"(["^ ","~:data",["^ ","~:error","~:conflict","~:error/message","exists"]])"}}}}}});
  auto c = connected();
  // Sent together: each gets the reply that echoes its own instance id.
  std::optional<rt::Result<ws::MutationResult>> applied;
  Value appliedPayload;
  // The 300 ms delay on applied makes its reply arrive after staged's, so matching by arrival
  // order would give each call the other's reply.
  std::thread t([&] { applied = c->Mutate(rt::Context::Background(), "mutation/applied", appliedPayload, {}); });
  Value stagedPayload;
  auto staged = c->Mutate(rt::Context::Background(), "mutation/staged", stagedPayload, {.Type = "zarvo"});
  t.join();
  ASSERT_TRUE(staged.has_value()) << staged.error().Text();
  EXPECT_TRUE(staged->Staged);
  EXPECT_FALSE(staged->Scheduled);
  ASSERT_TRUE(applied && applied->has_value());
  EXPECT_FALSE((*applied)->Staged || (*applied)->Scheduled);
  EXPECT_EQ(transit::ToString((*applied)->Data), "{:id 7}");
  std::string id1(appliedPayload.FindKeyword("request/ctx")->FindKeyword("mutation/instance-id")->Text());
  std::string id2(stagedPayload.FindKeyword("request/ctx")->FindKeyword("mutation/instance-id")->Text());
  // The instance id has 32 characters and sits inside :request/ctx. A mutation sets no
  // :request-id.
  EXPECT_EQ(id1.size(), 32u);
  EXPECT_NE(id1, id2);
  EXPECT_EQ(stagedPayload.FindKeyword("request-id"), nullptr);

  auto scheduled = c->Mutate(rt::Context::Background(), "mutation/scheduled", Value(), {});
  ASSERT_TRUE(scheduled.has_value());
  EXPECT_TRUE(scheduled->Scheduled);
  auto failed = c->Mutate(rt::Context::Background(), "mutation/failed", Value(), {});
  ASSERT_FALSE(failed.has_value());
  // The failure text is the reply's :error/message.
  EXPECT_EQ(failed.error().Text(), "ws: mutation failed: exists");
  // Every reply also reaches the pushes.
  EXPECT_TRUE(seen.waitFor([](const auto& l) { return only(l, "push trevisk/mutation").size() == 4; }));
}

TEST_F(ChannelTest, PingsShareTheRequestCounter) {
  fake_->config({{"rules", {{"q/x", {{"reply", "q/answer"}}}}}});
  auto c = std::make_unique<ws::Client>();
  hook(*c);
  // At a 100 ms interval, the first two pings go out before any request and take req-1 and req-2
  // from the counter that requests also use.
  c->KeepaliveInterval = 100ms;
  c->URL = ws::TUIChskURL(fake_->url(), "c1");
  c->Dial = ws::BearerDialOptions("good-token");
  ASSERT_TRUE(c->Connect(rt::Context::Background()).has_value());
  auto pings = [&] {
    int n = 0;
    // Counts received frames whose text mentions ws-ping. The loop below waits up to 10 s (200 ×
    // 50 ms) for two of them.
    for (const auto& m : fake_->received()) n += m["text"].get<std::string>().find("ws-ping") != std::string::npos;
    return n;
  };
  for (int i = 0; i < 200 && pings() < 2; ++i) std::this_thread::sleep_for(50ms);
  auto got = fake_->received();
  ASSERT_GE(got.size(), 2u);
  // A ping is sent as the event vector followed by its request id, outside any batch.
  EXPECT_EQ(got[0]["text"], R"([["~:chsk/ws-ping"],"req-1"])");
  EXPECT_EQ(got[1]["text"], R"([["~:chsk/ws-ping"],"req-2"])");
  auto r = c->Request(rt::Context::Background(), "q/x", Value());
  ASSERT_TRUE(r.has_value());
  // substr(4) skips "req-". n is only bounded below by 3, because further pings may have taken
  // numbers while the loop was waiting.
  int n = std::stoi(std::string(r->Payload.FindKeyword("request-id")->Text()).substr(4));
  EXPECT_GE(n, 3);
  // Pings are neither tapped nor pushed.
  for (const auto& l : seen.lines()) EXPECT_EQ(l.find("ws-ping"), std::string::npos) << l;
}

TEST_F(ChannelTest, ReadLimit) {
  auto c = std::make_unique<ws::Client>();
  hook(*c);
  std::vector<std::int64_t> progress;
  // A message of exactly 100000 bytes is accepted; 100001 ends the connection with a read error.
  c->ReadLimit = 100000;
  // Only completed reads are recorded, so progress.back() is the size of the last accepted
  // message.
  c->OnFrameRead = [&](std::int64_t n, bool done) {
    if (done) progress.push_back(n);
  };
  c->URL = ws::TUIChskURL(fake_->url(), "c1");
  c->Dial = ws::BearerDialOptions("good-token");
  ASSERT_TRUE(c->Connect(rt::Context::Background()).has_value());
  ASSERT_TRUE(c->WaitHandshake(rt::Context::Background()).has_value());
  fake_->push({{"big", 100000}});
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "push test/big").empty(); }));
  fake_->push({{"big", 100001}});
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  ASSERT_TRUE(closeErr.has_value());
  // The limit error reaches OnClose and appears exactly once as a read-error tap.
  EXPECT_EQ(closeErr->Text(), "ws: read: message larger than the read limit of 100000 bytes");
  EXPECT_EQ(only(seen.lines(), "tap ! read-error").size(), 1u);
  EXPECT_EQ(progress.back(), 100000);
}

TEST_F(ChannelTest, DroppedMidRequest) {
  // q/drop makes the fake drop the connection 100 ms after the request arrives.
  fake_->config({{"rules", {{"q/drop", {{"drop", true}, {"delayMs", 100}}}}}});
  auto c = connected();
  std::optional<rt::Result<ws::MutationResult>> mut;
  // The mutation starts first, and the loop waits until the fake has received it, so it is still
  // pending when the connection drops.
  std::thread t([&] { mut = c->Mutate(rt::Context::Background(), "m/pending", Value(), {}); });
  for (int i = 0; i < 400 && fake_->received().empty(); ++i) std::this_thread::sleep_for(25ms);
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 20s);
  auto start = rt::Clock::now();
  // Both waiters fail with text naming their event ids. The 10 s bound, against a 20 s deadline,
  // shows that the close released them, not the context.
  auto r = c->Request(ctx, "q/drop", Value());
  t.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "ws: connection closed awaiting reply to q/drop");
  EXPECT_LT(rt::Clock::now() - start, 10s);
  ASSERT_TRUE(mut && !mut->has_value());
  EXPECT_EQ(mut->error().Text(), "ws: connection closed awaiting the result of m/pending");
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  EXPECT_TRUE(closeErr.has_value());
  // The ended connection stays current: writes fail, waits end at once.
  EXPECT_FALSE(c->Send("a/b", Value()).has_value());
  // Returns success because this connection's handshake had completed before the drop.
  EXPECT_EQ(c->WaitHandshake(rt::Context::Background()), rt::Status());
  // And the client connects again.
  ASSERT_TRUE(c->Connect(rt::Context::Background()).has_value());
  EXPECT_TRUE(c->WaitHandshake(rt::Context::Background()).has_value());
}

TEST_F(ChannelTest, WritesGiveUpAfterTheWriteLimit) {
  // A 1 s write timeout keeps the test short.
  auto c = connected(20s, "good-token", 1s);
  // stall makes the fake stop reading, so the socket buffers fill up.
  fake_->push({{"stall", true}});
  // Once the socket buffers are full a write waits for a peer that does not
  // read; it gives up after the write limit and the connection ends.
  Value big = Value::String(std::string(1 << 20, 'x'));
  rt::Status st;
  auto start = rt::Clock::now();
  rt::Clock::time_point last = start;
  // Sends up to 512 messages of 1 MiB each. last holds the start time of the send that failed, so
  // the check below measures that one send's wait of about 1 s.
  for (int i = 0; i < 512 && st; ++i) {
    last = rt::Clock::now();
    st = c->Send("q/big", big);
  }
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "ws: write: timed out after 1s");
  EXPECT_GE(rt::Clock::now() - last, 900ms);
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  // The timeout ended the connection, so even a small send now fails.
  EXPECT_FALSE(c->Send("q/small", Value()).has_value());
}

TEST_F(ChannelTest, ServerSaysUnauthorized) {
  auto c = connected();
  // With no OnSystem set, system/unauthorized is pushed once and also ends the connection with
  // ErrTokenRejected; OnClose still runs only once.
  fake_->push({{"frames", {R"(+[["~:system/unauthorized",null]])"}}});
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  ASSERT_TRUE(closeErr.has_value());
  EXPECT_TRUE(closeErr->Is(ws::ErrTokenRejected));
  EXPECT_EQ(closeErr->Text(),
            "ws: the deployment rejected the access token: the server answered system/unauthorized");
  EXPECT_EQ(only(seen.lines(), "push system/unauthorized").size(), 1u);
  EXPECT_EQ(only(seen.lines(), "close").size(), 1u);
}

TEST_F(ChannelTest, SystemEventsGoToOnSystemWhenSet) {
  auto c = std::make_unique<ws::Client>();
  hook(*c);
  c->OnSystem = [this](const ws::Event& e) { seen.add("system " + e.ID); };
  c->URL = ws::TUIChskURL(fake_->url(), "c1");
  c->Dial = ws::BearerDialOptions("good-token");
  ASSERT_TRUE(c->Connect(rt::Context::Background()).has_value());
  // With OnSystem set, both system events go there in order and none to OnPush.
  // system/unauthorized still ends the connection, yet the event after it in the same frame is
  // delivered.
  fake_->push({{"frames", {R"([["~:system/unauthorized"],["~:system/other"]])"}}});
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  EXPECT_EQ(only(seen.lines(), "system "), (std::vector<std::string>{"system system/unauthorized", "system system/other"}));
  EXPECT_TRUE(only(seen.lines(), "push ").empty());
}

TEST_F(ChannelTest, CloseReportsNoError) {
  auto c = connected();
  ASSERT_TRUE(c->Close().has_value());
  // Close waited for the reader: OnClose has run.
  EXPECT_EQ(only(seen.lines(), "close"), std::vector<std::string>{"close ok"});
  // After a local Close, the handshake wait returns success while a new request fails.
  EXPECT_EQ(c->WaitHandshake(rt::Context::Background()), rt::Status());
  auto r = c->Request(rt::Context::Background(), "q/x", Value());
  EXPECT_FALSE(r.has_value());
}

TEST_F(ChannelTest, WaitHandshakeEnds) {
  // handshake=false keeps the fake from sending a handshake, so the first wait ends at its 100 ms
  // deadline.
  fake_->config({{"handshake", false}});
  ws::Client c;
  hook(c);
  c.URL = ws::TUIChskURL(fake_->url(), "c1");
  c.Dial = ws::BearerDialOptions("good-token");
  ASSERT_TRUE(c.Connect(rt::Context::Background()).has_value());
  auto [ctx, cancel] = rt::WithTimeout(rt::Context::Background(), 100ms);
  auto st = c.WaitHandshake(ctx);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Is(rt::ErrDeadlineExceeded));
  // Once the fake ends the connection, a wait without a deadline returns the
  // closed-before-handshake error instead of blocking.
  fake_->push({{"terminate", true}});
  st = c.WaitHandshake(rt::Context::Background());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "ws: connection closed before handshake");
}

TEST_F(ChannelTest, FailingHookEndsTheConnectionNotTheProgram) {
  auto c = std::make_unique<ws::Client>();
  hook(*c);
  // The exception leaves the hook on the reader thread and becomes the connection's close error,
  // prefixed "read loop panic".
  c->OnPush = [](const ws::Event& e) {
    if (e.ID == "a/boom") throw std::runtime_error("boom");
  };
  c->URL = ws::TUIChskURL(fake_->url(), "c1");
  c->Dial = ws::BearerDialOptions("good-token");
  ASSERT_TRUE(c->Connect(rt::Context::Background()).has_value());
  fake_->push({{"frames", {R"([["~:a/boom",1]])"}}});
  ASSERT_TRUE(seen.waitFor([](const auto& l) { return !only(l, "close").empty(); }));
  ASSERT_TRUE(closeErr.has_value());
  EXPECT_EQ(closeErr->Text(), "ws: read loop panic: boom");
}

TEST_F(ChannelTest, DestroyedWhileBusy) {
  // Destroying a client with a live connection, a ping ticking and pushes
  // arriving ends everything without calling a hook afterwards.
  for (int i = 0; i < 3; ++i) {
    // A 10 ms keepalive keeps the ping thread busy while the client is destroyed.
    auto c = connected(10ms);
    fake_->push({{"frames", {R"([["~:a/x",1]])", R"([["~:a/y",2]])"}}});
    // Destroys the client right after queuing pushes, so the reader races teardown; three rounds
    // widen the window.
    c.reset();
  }
  auto n = seen.lines().size();
  // Waits 100 ms more so that any late hook would have time to run; the count must not change.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(seen.lines().size(), n);
}

// wss: certificate checks, the insecure transport, and the proxy tunnel.
class SecureChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    char tmpl[] = "/tmp/qv-wscert-XXXXXX";
    certDir_ = ::mkdtemp(tmpl);
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1,DNS:qv-proxied.test -keyout " +
                      certDir_ + "/key.pem -out " + certDir_ + "/cert.pem >/dev/null 2>&1";
    // If openssl fails, tls_ stays null and SetUp skips every test.
    if (std::system(cmd.c_str()) != 0) return;
    tls_ = new Fake({.CertDir = certDir_});
    plain_ = new Fake();
  }
  static void TearDownTestSuite() {
    delete tls_;
    delete plain_;
    fs::remove_all(certDir_);
  }
  void SetUp() override {
    if (tls_ == nullptr || !tls_->up() || !plain_->up()) GTEST_SKIP() << "openssl, node or the fake is not available";
    tls_->reset();
    plain_->reset();
  }
  // Tests set SSL_CERT_FILE and proxy variables; clearing them here keeps each test independent of
  // the others.
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    clearProxyEnvironment();
  }
  // Dials over https with a bearer token; insecure turns off certificate checks. Returns the first
  // failure of Connect or the handshake wait.
  rt::Status dial(bool insecure, const std::string& host = "127.0.0.1") {
    ws::Client c;
    auto t = ws::AutoDial(rt::Context::Background(),
                          {.BaseURL = "https://" + host + ":" + std::to_string(tls_->port()),
                           .BearerToken = "good-token",
                           .Insecure = insecure});
    c.URL = t->URL;
    c.Dial = t->Options;
    if (auto st = c.Connect(rt::Context::Background()); !st) return st;
    return c.WaitHandshake(rt::Context::Background());
  }
  static std::string certDir_;
  static Fake* tls_;
  static Fake* plain_;
};
std::string SecureChannelTest::certDir_;
Fake* SecureChannelTest::tls_ = nullptr;
Fake* SecureChannelTest::plain_ = nullptr;

TEST_F(SecureChannelTest, CertificatesAreChecked) {
  ::setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
  // With a CA file that does not exist, verification fails during the TLS handshake, so no HTTP
  // status is seen.
  auto st = dial(false);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Text().find("(http 0): tls handshake with 127.0.0.1:"), std::string::npos) << st.error().Text();
  // The insecure transport skips verification, so the same server is accepted.
  EXPECT_TRUE(dial(true).has_value());
  ::setenv("SSL_CERT_FILE", (certDir_ + "/cert.pem").c_str(), 1);
  // Trusting the suite's own certificate lets the verified dial succeed.
  auto ok = dial(false);
  EXPECT_TRUE(ok.has_value()) << ok.error().Text();
}

TEST_F(SecureChannelTest, UpgradeGoesThroughTheProxy) {
  // A name only the proxy can reach stands for a remote deployment.
  const std::string remote = "qv-proxied.test";
  // proxyHosts makes the plain fake, acting as the proxy, map the made-up name to 127.0.0.1.
  plain_->config({{"proxyHosts", {{remote, "127.0.0.1"}}}});
  ::setenv("SSL_CERT_FILE", (certDir_ + "/cert.pem").c_str(), 1);
  ::setenv("HTTPS_PROXY", plain_->url().c_str(), 1);
  // The dial reaches the proxy as one CONNECT to name:port, and the certificate's DNS entry
  // matches the name, so the tunnelled TLS verifies.
  auto st = dial(false, remote);
  ASSERT_TRUE(st.has_value()) << st.error().Text();
  json connects = json::array();
  for (const auto& q : plain_->requests()) {
    if (q["method"] == "CONNECT") connects.push_back(q);
  }
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0]["url"], remote + ":" + std::to_string(tls_->port()));

  // A deployment on this machine is reached directly.
  plain_->reset();
  ASSERT_TRUE(dial(false).has_value());
  EXPECT_TRUE(plain_->requests().empty());

  // So is one with the insecure transport, and a host named in NO_PROXY (the
  // made-up name does not resolve without the proxy).
  EXPECT_FALSE(dial(true, remote).has_value());
  ::setenv("NO_PROXY", remote.c_str(), 1);
  // Both dials fail because the name resolves only through the proxy, and the proxy saw no
  // request, so neither dial used it.
  EXPECT_FALSE(dial(false, remote).has_value());
  EXPECT_TRUE(plain_->requests().empty());
}

}  // namespace
