// The feed: makes the store and its channel client, dials (sign-on,
// handshake, the initial-state wait and live-mode/stop under one deadline),
// redials with back-off when a connection is lost, and shuts it all down.
//
// One dial at a time: the first dial runs in startWSFeed before any reconnect
// loop may start (`started`), and at most one loop runs (`reconnecting`).
// Every background task is in `tasks`, which shutdown stops and joins before
// it closes the channel.
#include <condition_variable>

#include "internal/live/store.hpp"
#include "internal/live/token.hpp"
#include "internal/ws/auth_internal.hpp"
#include "internal/ws/auth.hpp"
#include "internal/ws/connect.hpp"

namespace live {

namespace {

// Blocks until `a` or `b` is done; true when `b` is.
bool waitEither(const rt::Context& a, const rt::Context& b) {
  struct Waker {
    std::mutex mu;
    std::condition_variable cv;
  };
  auto w = std::make_shared<Waker>();
  auto wake = [w] {
    std::lock_guard lk(w->mu);
    w->cv.notify_all();
  };
  auto ra = a.OnDone(wake);
  auto rb = b.OnDone(wake);
  std::unique_lock lk(w->mu);
  w->cv.wait(lk, [&] { return a.Done() || b.Done(); });
  return b.Done();
}

// The base URL without user information, for the log.
std::string withoutUserInfo(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  auto start = scheme + 3;
  auto end = url.find_first_of("/?#", start);
  auto at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

bool loopbackHost(std::string_view h) { return h == "localhost" || h.starts_with("127.") || h == "::1"; }

// The standing warning of a channel that is not verified TLS: either
// certificate checks were turned off, or the URL is cleartext to a host
// other than this machine.
std::string securityWarningFor(const std::string& baseURL, bool insecure) {
  if (insecure) return "INSECURE — the live channel's TLS certificate is not verified (--ws-insecure)";
  auto u = ws::ParseURL(ws::toWS(baseURL));
  if (u && u->Scheme == "ws" && !loopbackHost(u->Host)) {
    return fmt::format("INSECURE — cleartext ws:// to {}: live data travels unencrypted", u->Host);
  }
  return "";
}

}  // namespace

rt::Result<std::shared_ptr<wsStore>> startWSFeed(const feedConfig& cfg) {
  auto s = std::make_shared<wsStore>();
  wsStore* self = s.get();  // the hooks and tasks end before the store does
  auto log = cfg.logPath ? openWSLogAt(cfg.debug, *cfg.logPath, "", std::chrono::system_clock::now())
                         : openWSLog(cfg.debug);
  s->logFile = log.file;
  s->logPath = log.path;
  s->logWarning = log.err;
  if (!log.err.empty()) s->appendLog("!", "ws/log-file", Value::String(log.err));
  s->cluster = cfg.clusterID;
  s->notify = cfg.notify;
  s->baseURL = cfg.baseURL;
  s->username = cfg.username;
  s->password = cfg.password;
  s->tenantID = cfg.tenantID;
  s->initialCluster = cfg.clusterID;
  s->insecure = cfg.insecure;
  s->tokens = cfg.tokens;
  s->backoff = cfg.backoff.empty() ? kBackoff : cfg.backoff;
  s->initialStateWait = cfg.initialStateWait;
  s->dialTimeout = cfg.dialTimeout;

  auto c = std::make_unique<ws::Client>();
  c->Tap = [self](std::string_view dir, std::string_view id, const Value& p) { self->logEvent(dir, id, p); };
  c->OnFrameRead = [self](std::int64_t n, bool complete) { self->onFrameRead(n, complete); };
  c->OnRawFrame = [self](std::string_view raw, const std::vector<std::string>& ids) { self->onRawFrame(raw, ids); };
  c->OnClose = [self](const std::optional<rt::Error>& err) { self->onClose(err); };
  c->OnPush = [self](const ws::Event& ev) { self->apply(ev); };
  c->Ctx = ws::Ctx{.Type = "zarvo", .TenantID = cfg.tenantID, .ClusterID = cfg.clusterID};
  c->KeepaliveInterval = cfg.keepalive;
  s->client = std::move(c);

  if (s->tokens) s->hadToken = !s->tokens(false, [](const std::string&) {}).empty();
  s->dial = [self](const rt::Context& ctx) { return self->dialOnce(ctx); };

  s->securityWarning = securityWarningFor(cfg.baseURL, cfg.insecure);
  if (!s->securityWarning.empty()) s->appendLog("!", "ws/insecure", Value::String(s->securityWarning));

  // The command's interrupt ends the first dial (a peer that takes the
  // connection and never answers the upgrade would otherwise hold the user
  // on a blank screen until the deadline), and so does a shutdown.
  auto [ctx, cancel] = rt::WithTimeout(cfg.ctx, cfg.dialTimeout);
  auto stop = s->done.ctx.OnDone([cancel] { cancel(); });
  auto st = s->dial(ctx);
  stop.Reset();
  cancel();
  if (!st) {
    s->shutdown();
    return rt::Fail(st.error());
  }
  bool lost = false;
  {
    std::lock_guard lk(s->mu);
    s->started = true;
    // The connection may have ended between the dial and now.
    if (s->closeCount != s->closesAtConnect && !s->connErr && s->lastCloseErr) {
      s->connErr = s->lastCloseErr;
      s->connLostAt = std::chrono::system_clock::now();
    }
    lost = s->connErr && s->wantReconnectLocked();
  }
  if (lost) s->spawnReconnect();
  s->pull();
  auto [mctx, mcancel] = rt::WithCancel(s->done.ctx);
  s->metricsCancel = [mcancel] { mcancel(); };
  s->tasks.spawn([self, mctx] { self->pollMetrics(mctx); });
  return s;
}

rt::Status wsStore::dialOnce(const rt::Context& ctx) {
  bool force = false;
  {
    std::lock_guard lk(mu);
    force = tokenRejected;
    tokenRejected = false;
  }
  auto log = [this](const std::string& line) { logQuietf("auth/token", "{}", line); };
  std::string token = tokens ? tokens(force, log) : "";
  if (hadToken && token.empty()) {
    appendLog("!", "ws/session-expired", Value::String("the token could not be refreshed"));
    return rt::Fail(errSessionExpired());
  }
  auto st = connectWithToken(ctx, token);
  if (st) return {};
  if (st.error().Is(ws::ErrTokenRejected) && tokens) {
    std::string fresh = tokens(true, log);
    if (!fresh.empty() && fresh != token) {
      appendLog("->", "ws/token-refreshed",
                Value::String("the deployment rejected the token; retrying with a refreshed one"));
      return connectWithToken(ctx, fresh);
    }
  }
  return st;
}

rt::Status wsStore::connectWithToken(const rt::Context& ctx, const std::string& token) {
  logQuietf("ws/dial", "connecting to {} (tenant {}, cluster {})", withoutUserInfo(baseURL), tenantID,
            initialCluster);
  ws::DialParams p{.BaseURL = baseURL,
                   .Username = username,
                   .Password = password,
                   .BearerToken = token,
                   .Insecure = insecure,
                   .Log = [this](const std::string& line) { logQuietf("ws/dial", "{}", line); }};
  auto target = ws::AutoDial(ctx, p);
  if (!target) {
    logQuietf("ws/dial", "failed: {}", target.error().Text());
    return rt::Fail(target.error());
  }
  client->URL = target->URL;
  client->Dial = target->Options;
  {
    std::lock_guard lk(mu);
    initReady = oneShot::make();
    closesAtConnect = closeCount;
  }
  if (auto st = client->Connect(ctx); !st) return st;
  if (auto st = client->WaitHandshake(ctx); !st) {
    // Close joins the connection's threads, so its end has been reported:
    // a rejection instead of a handshake counts as the token's rejection.
    (void)client->Close();
    bool rejected = false;
    {
      std::lock_guard lk(mu);
      rejected = tokenRejected;
      tokenRejected = false;
    }
    if (rejected && !token.empty()) {
      return rt::Fail(rt::Error::Wrapping(
          ws::ErrTokenRejected.Text() + ": the server answered system/unauthorized before the handshake",
          ws::ErrTokenRejected));
    }
    return st;
  }
  if (!awaitInitialState(ctx, initialStateWait)) {
    appendLog("!", "ws/initial-state",
              Value::String(fmt::format("not received within {}s; pulling anyway",
                                        std::chrono::duration_cast<std::chrono::seconds>(initialStateWait).count())));
  }
  ws::Ctx rc;
  {
    std::lock_guard lk(mu);
    rc = client->Ctx;
  }
  if (auto st = client->SendCtx("live-mode/stop", Value::Map({}), rc); !st) {
    (void)client->Close();
    return st;
  }
  return {};
}

bool wsStore::awaitInitialState(const rt::Context& ctx, rt::Duration limit) {
  std::optional<oneShot> ir;
  {
    std::lock_guard lk(mu);
    ir = initReady;
  }
  if (!ir) return false;
  auto [w, cancel] = rt::WithTimeout(ctx, limit);
  bool ready = waitEither(w, ir->ctx);
  cancel();
  return ready;
}

bool wsStore::wantReconnectLocked() {
  if (!started || closing || !dial || reconnecting || reconnectGaveUp) return false;
  reconnecting = true;
  attempt = 0;
  return true;
}

void wsStore::spawnReconnect() {
  if (!tasks.spawn([this] { reconnectLoop(); })) {
    std::lock_guard lk(mu);
    reconnecting = false;
  }
}

void wsStore::onClose(const std::optional<rt::Error>& err) {
  if (!err) return;
  bool spawn = false;
  {
    std::lock_guard lk(mu);
    ++closeCount;
    lastCloseErr = *err;
    if (err->Is(ws::ErrTokenRejected)) tokenRejected = true;
    // Before the first dial succeeds, startWSFeed reports the failure itself.
    if (started && !closing && !connErr) {
      connErr = *err;
      connLostAt = std::chrono::system_clock::now();
    }
    spawn = wantReconnectLocked();
  }
  signal();
  if (spawn) spawnReconnect();
}

void wsStore::reconnectLoop() {
  try {
    while (true) {
      rt::Duration delay{};
      int n = 0;
      {
        std::lock_guard lk(mu);
        if (closing) {
          reconnecting = false;
          return;
        }
        n = ++attempt;
        delay = backoff[std::min<std::size_t>(static_cast<std::size_t>(n), backoff.size()) - 1];
        nextRetryAt = rt::Clock::now() + delay;
      }
      signal();
      if (done.ctx.WaitFor(delay)) {
        std::lock_guard lk(mu);
        reconnecting = false;
        return;
      }
      auto [ctx, cancel] = rt::WithTimeout(done.ctx, dialTimeout);
      auto st = dial(ctx);
      cancel();
      if (closing) {
        std::lock_guard lk(mu);
        reconnecting = false;
        return;
      }
      if (st) {
        bool alive = false;
        {
          std::lock_guard lk(mu);
          alive = closeCount == closesAtConnect;
          if (alive) {
            connErr.reset();
            reconnecting = false;
            attempt = 0;
            nextRetryAt = {};
          }
        }
        if (alive) {
          appendLog("<-", "ws/reconnected", Value::String(fmt::format("reconnected after {} attempt(s)", n)));
          pull();
          pullMetrics();
          signal();
          return;
        }
        // The new connection ended before it was counted as good.
        appendLog("->", "ws/reconnect-failed",
                  Value::String(fmt::format("attempt {}: {}", n, "the connection ended right after the dial")));
        continue;
      }
      appendLog("->", "ws/reconnect-failed", Value::String(fmt::format("attempt {}: {}", n, st.error().Text())));
      if (needsWSReauth(st.error())) {
        {
          std::lock_guard lk(mu);
          reconnecting = false;
          reconnectGaveUp = true;
          connErr = st.error();
        }
        signal();
        return;
      }
    }
  } catch (...) {
    if (tryLockFor(kUILockWait)) {
      reconnecting = false;
      mu.unlock();
    }
    recoverPanic("reconnect");
  }
}

void wsStore::shutdown() {
  // The closing mark is atomic: shutdown never waits for the store lock.
  if (closing.exchange(true)) return;
  if (metricsCancel) metricsCancel();
  done.close();
  tasks.stopAndJoin();
  if (client) (void)client->Close();
  std::lock_guard lk(logMu);
  if (logFile != nullptr) {
    std::fclose(logFile);
    logFile = nullptr;
  }
}

}  // namespace live
