// Push waiters (queries answered by an ordinary pushed event rather than a
// reply) and the mutation service that turns a mutation's outcome into the
// text an action dialog shows.
#include <algorithm>

#include "internal/live/store.hpp"
#include "internal/ws/mutation.hpp"
#include "rt/strconv.hpp"

namespace live {

namespace {

constexpr std::string_view kMutationPrefix = "ws: mutation failed: ";

}  // namespace

rt::Result<Value> wsStore::queryPush(std::string_view id, Value payload, std::string_view answer,
                                     std::string_view key, std::function<bool(const Value&)> match,
                                     const ws::Ctx& rctx, rt::Duration limit) {
  auto w = std::make_shared<pushWaiter>(pushWaiter{
      .event = std::string(answer), .key = std::string(key), .match = std::move(match),
      .ch = std::make_shared<rt::Chan<Value>>(1)});
  ws::Client* c = nullptr;
  bool dup = false;
  {
    std::lock_guard lk(mu);
    c = client.get();
    dup = std::any_of(waiters.begin(), waiters.end(),
                      [&](const auto& o) { return o->event == w->event && o->key == w->key; });
    if (c != nullptr && !dup) waiters.push_back(w);
  }
  if (c == nullptr) return rt::Fail("not connected");
  if (dup) {
    return rt::Fail(rt::Errorf(
        "an earlier {} request is still waiting for its reply; press r to try again in a moment", id));
  }
  if (auto st = c->SendCtx(id, payload, rctx); !st) {
    dropWaiter(w);
    return rt::Fail(st.error());
  }
  // The wait ends with the answer, the time limit or the end of the store;
  // a lost connection does not end it (the answer may follow a reconnect).
  auto [ctx, cancel] = rt::WithTimeout(done.ctx, limit);
  auto got = w->ch->RecvCtx(ctx);
  cancel();
  if (got) return std::move(*got);
  dropWaiter(w);
  if (done.closed()) return rt::Fail("ws: the live feed has shut down");
  return rt::Fail(rt::Errorf("no reply to {} after {}", id, rt::FormatDuration(limit)));
}

rt::Result<Value> wsStore::request(std::string_view id, Value payload, ws::Ctx rctx, rt::Duration wait) {
  ws::Client* c = nullptr;
  {
    std::lock_guard lk(mu);
    c = client.get();  // set once, lives as long as the store
    if (c != nullptr && rctx.TenantID.empty()) rctx.TenantID = c->Ctx.TenantID;
    if (rctx.ClusterID.empty()) rctx.ClusterID = cluster;
  }
  if (c == nullptr) return rt::Fail("not connected");
  // The store's end cancels the wait too, so a closing session is not held up.
  auto [ctx, cancel] = rt::WithTimeout(done.ctx, wait);
  auto ev = c->RequestCtx(ctx, id, std::move(payload), rctx);
  cancel();
  if (!ev) return rt::Fail(ev.error());
  return std::move(ev->Payload);
}

void wsStore::deliver(std::string_view id, const Value& payload) {
  static const Value kNone;
  const Value& m = payload.IsMap() ? payload : kNone;
  std::shared_ptr<pushWaiter> hit;
  {
    std::lock_guard lk(mu);
    for (auto it = waiters.begin(); it != waiters.end(); ++it) {
      const auto& w = *it;
      if (w->event != id) continue;
      if (!w->match || w->match(m)) {
        hit = w;
        waiters.erase(it);
        break;
      }
    }
  }
  // Removed before it is answered, so the queue of one always has room.
  if (hit) (void)hit->ch->TrySend(m);
}

void wsStore::dropWaiter(const std::shared_ptr<pushWaiter>& w) {
  std::lock_guard lk(mu);
  auto it = std::find(waiters.begin(), waiters.end(), w);
  if (it != waiters.end()) waiters.erase(it);
}

rt::Result<std::pair<std::string, bool>> wsStore::mutateIn(const std::optional<ws::Ctx>& rctx, std::string_view id,
                                                           Value payload, std::string_view successText) {
  ws::Client* c = nullptr;
  ws::Ctx ctx;
  {
    std::lock_guard lk(mu);
    c = client.get();
    if (c != nullptr) ctx = c->Ctx;
  }
  if (rctx) ctx = *rctx;
  if (c == nullptr) return rt::Fail("not connected");
  auto [dl, cancel] = rt::WithTimeout(rt::Context::Background(), mutationTimeout);
  auto res = c->Mutate(dl, id, payload, ctx);
  cancel();
  if (!res) {
    const std::string& text = res.error().Text();
    if (text.starts_with(kMutationPrefix)) {
      return rt::Fail(rt::Error::Wrapping(text.substr(kMutationPrefix.size()), res.error()));
    }
    return rt::Fail(res.error());
  }
  if (res->Staged) {
    return std::pair<std::string, bool>{
        "Staged for admin approval; nothing changes until an approver accepts it in Zarvo.", false};
  }
  if (res->Scheduled) {
    return std::pair<std::string, bool>{"Scheduled: Zarvo runs it once the group has no active members.", false};
  }
  return std::pair<std::string, bool>{std::string(successText), true};
}

bool mutationRefused(const rt::Error& err) { return err.Is(ws::ErrMutationFailed); }

rt::Result<std::pair<std::string, bool>> wsStore::mutateApplied(std::string_view id, Value payload,
                                                                std::string_view successText) {
  return mutateIn(std::nullopt, id, std::move(payload), successText);
}

rt::Result<std::string> wsStore::mutate(std::string_view id, Value payload, std::string_view successText) {
  auto r = mutateIn(std::nullopt, id, std::move(payload), successText);
  if (!r) return rt::Fail(r.error());
  return std::move(r->first);
}

}  // namespace live
