#include "internal/ws/client.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "internal/ws/auth_internal.hpp"
#include "internal/ws/codec_internal.hpp"
#include "internal/ws/connect.hpp"
#include "rt/strconv.hpp"
#include "transit/transit.hpp"

namespace ws {

using transit::Value;
using namespace std::chrono_literals;

namespace {

// Returns free heap pages to the system where the allocator can (glibc's
// malloc_trim also releases free pages inside its heaps, not only at their top).
void releaseFreeMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

constexpr std::int64_t kDefaultReadLimit = std::int64_t{64} << 20;
constexpr rt::Duration kCloseTimeout = 5s;
constexpr std::size_t kChunkSize = 64 << 10;
// Messages from this size on give the allocator's free pages back afterwards.
constexpr std::size_t kTrimAfterMessage = std::size_t{8} << 20;
// The room kept between messages for their text; a larger one is freed.
constexpr std::size_t kKeptMessageRoom = std::size_t{1} << 20;
constexpr auto kSlowDecode = 250ms;

// The reply queue of one waiting request or mutation: room for one event, or
// closed when the connection ends.
class Reply : public std::enable_shared_from_this<Reply> {
 public:
  void Put(Event e) {
    std::lock_guard lk(mu_);
    ev_ = std::move(e);
    cv_.notify_all();
  }
  void Close() {
    std::lock_guard lk(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  enum class Outcome { Event, Closed, ConnDone, CallerDone };
  // Waits for the reply, the end of the connection or of the caller's context.
  Outcome Wait(const rt::Context& caller, const rt::Context& conn, Event& out) {
    // A wake-up may run after its registration is gone: it keeps the reply alive.
    auto wake = [self = shared_from_this()] {
      std::lock_guard lk(self->mu_);
      self->cv_.notify_all();
    };
    auto r1 = caller.OnDone(wake);
    auto r2 = conn.OnDone(wake);
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return ev_.has_value() || closed_ || conn.Done() || caller.Done(); });
    if (ev_) {
      out = std::move(*ev_);
      return Outcome::Event;
    }
    if (closed_) return Outcome::Closed;
    if (conn.Done()) return Outcome::ConnDone;
    return Outcome::CallerDone;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Event> ev_;
  bool closed_ = false;
};

// Blocks until one of the contexts is done; returns the index of the first
// done one, in the order given.
std::size_t waitAny(std::initializer_list<const rt::Context*> ctxs) {
  struct Waker {
    std::mutex mu;
    std::condition_variable cv;
  };
  // Shared with the wake-ups, which may run after their registration is gone.
  auto w = std::make_shared<Waker>();
  std::vector<rt::Context::Registration> regs;
  for (const auto* c : ctxs) {
    regs.push_back(c->OnDone([w] {
      std::lock_guard lk(w->mu);
      w->cv.notify_all();
    }));
  }
  std::unique_lock lk(w->mu);
  auto& cv = w->cv;
  std::size_t found = 0;
  cv.wait(lk, [&] {
    std::size_t i = 0;
    for (const auto* c : ctxs) {
      if (c->Done()) {
        found = i;
        return true;
      }
      ++i;
    }
    return false;
  });
  return found;
}

Value kw(std::string_view name) { return Value::Keyword(name); }

}  // namespace

// One connection.
struct Conn {
  std::shared_ptr<Socket> sock;
  rt::Context ctx;  // the connection's own; derived from nothing
  rt::CancelFunc cancel;
  rt::Context handshake;  // done once the handshake was seen
  rt::CancelFunc raiseHandshake;
  std::atomic<bool> finished{false};
  std::atomic<bool> handshakeSeen{false};
  std::atomic<bool> rejected{false};
  std::atomic<bool> localClose{false};
  std::mutex reasonMu;
  std::optional<rt::Error> reason;
};

struct Client::Impl {
  explicit Impl(Client& c) : client(c) {}

  Client& client;
  Loop loop;  // declared first: sockets go before their loop
  std::atomic<bool> quiet{false};

  std::mutex writeMu;  // one writer at a time
  std::mutex mu;       // guards seq, pending, cur
  std::uint64_t seq = 0;
  std::map<std::string, std::shared_ptr<Reply>> pending;
  std::shared_ptr<Conn> cur;

  // Background threads of every connection, joined by Close, the next
  // Connect and the destructor (never by themselves).
  struct Background {
    std::thread thread;
    std::shared_ptr<Conn> conn;
  };
  std::mutex threadsMu;
  std::vector<Background> threads;

  template <class F, class... A>
  void call(const F& f, A&&... args) {
    if (f && !quiet) f(std::forward<A>(args)...);
  }
  void tap(std::string_view dir, std::string_view id, const Value& payload) { call(client.Tap, dir, id, payload); }

  std::shared_ptr<Conn> current() {
    std::lock_guard lk(mu);
    return cur;
  }

  std::string nextID() {
    std::lock_guard lk(mu);
    return "req-" + std::to_string(++seq);
  }

  std::shared_ptr<Reply> take(const std::string& key, const Reply* only = nullptr) {
    std::lock_guard lk(mu);
    auto it = pending.find(key);
    if (it == pending.end() || (only != nullptr && it->second.get() != only)) return nullptr;
    auto r = std::move(it->second);
    pending.erase(it);
    return r;
  }

  void spawn(const std::shared_ptr<Conn>& c, std::function<void()> fn) {
    std::lock_guard lk(threadsMu);
    threads.push_back({std::thread(std::move(fn)), c});
  }

  // Joins the background threads that `which` selects, except the calling one.
  template <class Pred>
  void reap(Pred which) {
    std::vector<Background> mine;
    {
      std::lock_guard lk(threadsMu);
      auto self = std::this_thread::get_id();
      auto keep = std::stable_partition(threads.begin(), threads.end(), [&](const Background& b) {
        return b.thread.get_id() == self || !which(*b.conn);
      });
      std::move(keep, threads.end(), std::back_inserter(mine));
      threads.erase(keep, threads.end());
    }
    for (auto& b : mine) b.thread.join();
  }

  rt::Status writeTo(const std::shared_ptr<Conn>& c, std::string frame) {
    std::lock_guard lk(writeMu);
    return c->sock->Write(c->ctx, std::move(frame), client.WriteTimeout);
  }

  rt::Status writeFrame(std::string frame) {
    auto c = current();
    if (!c) return rt::Fail("ws: not connected");
    return writeTo(c, std::move(frame));
  }

  void failPending(const std::shared_ptr<Conn>& c) {
    std::map<std::string, std::shared_ptr<Reply>> gone;
    {
      std::lock_guard lk(mu);
      // A late end of an earlier connection leaves the current one's table be.
      if (cur != c) return;
      gone.swap(pending);
    }
    for (auto& [key, r] : gone) r->Close();
  }

  void finish(const std::shared_ptr<Conn>& c, std::optional<rt::Error> err) {
    if (c->finished.exchange(true)) return;
    std::optional<rt::Error> report;
    {
      std::lock_guard lk(c->reasonMu);
      report = c->reason;
    }
    if (!report && !c->localClose && !c->ctx.Done()) report = std::move(err);
    failPending(c);
    c->cancel();
    c->sock->Abort();
    try {
      call(client.OnClose, report);
    } catch (...) {
      // The connection has ended already; a failing hook has nothing left to
      // end and must not take the program down from a background thread.
    }
  }

  void reject(const std::shared_ptr<Conn>& c, rt::Error err) {
    if (c->rejected.exchange(true)) return;
    {
      std::lock_guard lk(c->reasonMu);
      c->reason = err;
    }
    spawn(c, [this, c, err] {
      if (!c->sock->Close(1000, "token rejected", kCloseTimeout)) finish(c, err);
    });
  }

  void dispatch(const std::shared_ptr<Conn>& c, const Event& ev) {
    if (ev.ID != "chsk/ws-ping") tap("←", ev.ID, ev.Payload);
    if (ev.ID == "chsk/ws-ping") return;
    if (ev.ID == "chsk/handshake") {
      if (c->handshakeSeen.exchange(true)) return;
      std::string uid;
      if (ev.Payload.IsVector() && ev.Payload.size() > 0 && ev.Payload.Items()[0].IsString()) {
        uid = std::string(ev.Payload.Items()[0].Text());
      }
      call(client.OnHandshake, uid);
      c->raiseHandshake();
      return;
    }
    if (ev.ID == "system/unauthorized") {
      reject(c, rt::Error::Wrapping(ErrTokenRejected.Text() + ": the server answered system/unauthorized",
                                    ErrTokenRejected));
    }
    if (ev.ID.starts_with("system/") && client.OnSystem) {
      call(client.OnSystem, ev);
      return;
    }
    if (ev.ID == "trevisk/mutation") {
      if (auto id = mutationInstanceID(ev.Payload)) {
        if (auto r = take("mut:" + *id)) r->Put(ev);
      }
    }
    if (ev.Payload.IsMap()) {
      std::string key;
      if (const auto* rid = ev.Payload.FindKeyword("request-id"); rid != nullptr && rid->IsString()) {
        key = std::string(rid->Text());
      }
      if (key.empty()) {
        const auto* rctx = ev.Payload.FindKeyword("request/ctx");
        const auto* cb = rctx != nullptr && rctx->IsMap() ? rctx->FindKeyword("callback-id") : nullptr;
        if (cb != nullptr && cb->IsString()) key = std::string(cb->Text());
      }
      if (!key.empty()) {
        if (auto r = take(key)) {
          r->Put(ev);
          return;
        }
      }
    }
    call(client.OnPush, ev);
  }

  // Reads one message into `msg`; false when the connection ended.
  bool readMessage(const std::shared_ptr<Conn>& c, std::vector<char>& chunk, std::string& msg, bool& text) {
    msg.clear();
    bool first = true;
    while (true) {
      auto got = c->sock->Read(std::span<char>(chunk.data(), chunk.size()));
      if (!got) {
        tap("!", "read-error", Value::String(got.error().Text()));
        finish(c, got.error());
        return false;
      }
      if (first) text = got->text;
      first = false;
      if (text) {
        msg.append(chunk.data(), got->n);
        if (got->n > 0) call(client.OnFrameRead, static_cast<std::int64_t>(msg.size()), false);
      }
      if (got->done) return true;
    }
  }

  void readLoop(const std::shared_ptr<Conn>& c) {
    try {
      std::vector<char> chunk(kChunkSize);
      std::string msg;
      std::vector<Event> events;
      std::vector<std::string> ids;
      while (true) {
        bool text = false;
        if (!readMessage(c, chunk, msg, text)) return;
        if (!text) continue;
        call(client.OnFrameRead, static_cast<std::int64_t>(msg.size()), true);
        auto t0 = rt::Clock::now();
        auto v = DecodeFrame(msg);
        auto took = rt::Clock::now() - t0;
        if (!v) {
          tap("!", "decode-error", Value::String(fmt::format("{} ({} bytes)", v.error().Text(), msg.size())));
          continue;
        }
        if (took > kSlowDecode) {
          auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
          tap("·", "slow-decode", Value::String(fmt::format("{} bytes in {}ms", msg.size(), ms)));
        }
        events.clear();
        collectEvents(*v, events);
        ids.clear();
        for (const auto& e : events) ids.push_back(e.ID);
        call(client.OnRawFrame, std::string_view(msg), ids);
        // The text of a large message is not needed once decoded: free it
        // before the events are applied rather than keep its room for the
        // next message, so a big update does not hold its text twice over
        // (as text and as the tree built from it) for longer than the decode.
        const std::size_t bytes = msg.size();
        if (msg.capacity() > kKeptMessageRoom) std::string().swap(msg);
        for (const auto& e : events) dispatch(c, e);
        if (bytes >= kTrimAfterMessage) {
          // A large update has replaced the snapshots it updates, and the
          // allocator keeps what they took (in this thread's arena, out of
          // reach of later frees at its top): hand the free pages back, or
          // every big update leaves the process that much larger.
          *v = Value();
          events.clear();
          releaseFreeMemory();
        }
      }
    } catch (const std::exception& e) {
      finish(c, rt::Errorf("ws: read loop panic: {}", e.what()));
    } catch (...) {
      finish(c, rt::Error("ws: read loop panic: unknown exception"));
    }
  }

  void keepalive(const std::shared_ptr<Conn>& c) {
    try {
      const auto every = client.KeepaliveInterval;
      while (!c->ctx.WaitFor(every)) {
        auto frame = encodeUnpacked(Value::Vector({Value::Vector({kw("chsk/ws-ping")}), Value::String(nextID())}));
        if (frame) (void)writeTo(c, std::move(*frame));
      }
    } catch (const std::exception& e) {
      finish(c, rt::Errorf("ws: keepalive panic: {}", e.what()));
    }
  }

  // Sends and waits for the event filed under `key`.
  rt::Result<Event> sendAndWait(const rt::Context& ctx, std::string_view id, const Value& payload,
                                const std::string& key, std::string_view closedText) {
    auto c = current();
    if (!c) return rt::Fail("ws: not connected");
    auto r = std::make_shared<Reply>();
    {
      std::lock_guard lk(mu);
      pending[key] = r;
    }
    if (auto st = client.Send(id, payload); !st) {
      take(key, r.get());
      return rt::Fail(st.error());
    }
    Event ev;
    switch (r->Wait(ctx, c->ctx, ev)) {
      case Reply::Outcome::Event:
        return ev;
      case Reply::Outcome::Closed:
      case Reply::Outcome::ConnDone:
        take(key, r.get());
        return rt::Fail(rt::Error(std::string(closedText)));
      case Reply::Outcome::CallerDone:
        break;
    }
    take(key, r.get());
    return rt::Fail(ctx.Err().value_or(rt::ErrCanceled));
  }
};

Client::Client() : impl_(std::make_unique<Impl>(*this)) {}

Client::~Client() {
  impl_->quiet = true;
  if (auto c = impl_->current()) {
    c->localClose = true;
    c->cancel();
    c->sock->Abort();
  }
  std::vector<Impl::Background> all;
  {
    std::lock_guard lk(impl_->threadsMu);
    all.swap(impl_->threads);
  }
  for (auto& b : all) {
    // Destroying the client from its own hook is not supported; at least
    // do not wait for ourselves.
    if (b.thread.get_id() == std::this_thread::get_id()) b.thread.detach();
    else b.thread.join();
  }
}

rt::Status Client::Connect(const rt::Context& ctx) {
  // Threads of connections that ended; a live one is left alone.
  impl_->reap([](const Conn& c) { return c.finished.load(); });
  std::int64_t limit = ReadLimit == 0 ? kDefaultReadLimit : ReadLimit;
  SocketConfig cfg{.URL = URL,
                   .Header = Dial.Header,
                   .Direct = Dial.Client.has_value(),
                   .Insecure = Dial.Client.has_value() && Dial.Client->InsecureSkipVerify,
                   .ReadLimit = limit < 0 ? 0 : static_cast<std::uint64_t>(limit)};
  auto s = DialSocket(impl_->loop, ctx, cfg);
  if (!s) {
    const DialError& de = s.error();
    int status = de.Response ? de.Response->Status : 0;
    impl_->tap("!", "ws/upgrade", Value::String(fmt::format("http {}: {}", status, de.Err.Text())));
    rt::Error classified = DialFailure(de.Response ? &*de.Response : nullptr, de.Err);
    return rt::Fail(rt::Error::Wrapping(fmt::format("ws: dial {} (http {}): {}", URL, status, classified.Text()),
                                        classified));
  }
  impl_->tap("·", "ws/upgrade", Value::String("101 Switching Protocols"));
  auto c = std::make_shared<Conn>();
  c->sock = std::move(*s);
  std::tie(c->ctx, c->cancel) = rt::WithCancel(rt::Context::Background());
  std::tie(c->handshake, c->raiseHandshake) = rt::WithCancel(rt::Context::Background());
  {
    std::lock_guard lk(impl_->mu);
    impl_->cur = c;
    impl_->pending.clear();
  }
  impl_->spawn(c, [impl = impl_.get(), c] { impl->readLoop(c); });
  impl_->spawn(c, [impl = impl_.get(), c] { impl->keepalive(c); });
  return {};
}

rt::Status Client::WaitHandshake(const rt::Context& ctx) {
  auto c = impl_->current();
  if (!c) return rt::Fail("ws: not connected");
  switch (waitAny({&c->handshake, &ctx, &c->ctx})) {
    case 0:
      return {};
    case 1:
      return rt::Fail(ctx.Err().value_or(rt::ErrCanceled));
    default:
      return rt::Fail("ws: connection closed before handshake");
  }
}

rt::Status Client::Close() {
  auto c = impl_->current();
  if (!c) return {};
  c->localClose = true;
  // The close frame goes out before anything the reads depend on is cut.
  auto st = c->sock->Close(1000, "client closing", kCloseTimeout);
  c->cancel();
  c->sock->Abort();
  impl_->reap([](const Conn&) { return true; });
  return st;
}

rt::Status Client::Send(std::string_view id, const Value& payload) {
  auto frame = EncodeEvent(id, payload);
  if (!frame) return rt::Fail(frame.error());
  impl_->tap("→", id, payload);
  return impl_->writeFrame(std::move(*frame));
}

rt::Status Client::SendCtx(std::string_view id, Value& payload, const ws::Ctx& ctx) {
  payload = payload.Assoc(kw("request/ctx"), ctx.Transit(""));
  return Send(id, payload);
}
rt::Status Client::SendCtx(std::string_view id, Value&& payload, const ws::Ctx& ctx) {
  return SendCtx(id, payload, ctx);
}
rt::Status Client::SendWithCtx(std::string_view id, Value& payload) {
  ws::Ctx copy = Ctx;
  return SendCtx(id, payload, copy);
}
rt::Status Client::SendWithCtx(std::string_view id, Value&& payload) { return SendWithCtx(id, payload); }

rt::Status Client::SnapshotPullCtx(const Value& jobIDs, const ws::Ctx& ctx) {
  return Send("snapshot/pull", Value::Map({{kw("job-ids"), jobIDs}, {kw("request/ctx"), ctx.Transit("")}}));
}
rt::Status Client::SnapshotPull(const Value& jobIDs) {
  ws::Ctx copy = Ctx;
  return SnapshotPullCtx(jobIDs, copy);
}

rt::Result<Event> Client::RequestCtx(const rt::Context& ctx, std::string_view id, Value& payload,
                                     const ws::Ctx& rctx) {
  std::string rid = impl_->nextID();
  payload = payload.Assoc(kw("request-id"), Value::String(rid)).Assoc(kw("request/ctx"), rctx.Transit(rid));
  return impl_->sendAndWait(ctx, id, payload, rid, fmt::format("ws: connection closed awaiting reply to {}", id));
}
rt::Result<Event> Client::RequestCtx(const rt::Context& ctx, std::string_view id, Value&& payload,
                                     const ws::Ctx& rctx) {
  return RequestCtx(ctx, id, payload, rctx);
}
rt::Result<Event> Client::Request(const rt::Context& ctx, std::string_view id, Value& payload) {
  ws::Ctx copy = Ctx;
  return RequestCtx(ctx, id, payload, copy);
}
rt::Result<Event> Client::Request(const rt::Context& ctx, std::string_view id, Value&& payload) {
  return Request(ctx, id, payload);
}

rt::Result<MutationResult> Client::Mutate(const rt::Context& ctx, std::string_view id, Value& payload,
                                          const ws::Ctx& rctx) {
  std::string instance = randomHex16();
  Value rc = rctx.Transit("").Assoc(kw("mutation/instance-id"), Value::String(instance));
  payload = payload.Assoc(kw("request/ctx"), rc);
  auto ev = impl_->sendAndWait(ctx, id, payload, "mut:" + instance,
                               fmt::format("ws: connection closed awaiting the result of {}", id));
  if (!ev) return rt::Fail(ev.error());
  return mutationResult(ev->Payload);
}
rt::Result<MutationResult> Client::Mutate(const rt::Context& ctx, std::string_view id, Value&& payload,
                                          const ws::Ctx& rctx) {
  return Mutate(ctx, id, payload, rctx);
}

}  // namespace ws
