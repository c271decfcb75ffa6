/*
 * Starts the event-loop thread and parses ws/wss URLs. It also checks a dial's inputs before
 * handing it to the plain or TLS dial. The URL must parse and use ws or wss, and each extra header
 * value must pass the HTTP header check. Unless Direct is set, the environment's proxy, if any,
 * must be an http URL. The context is checked once more just before the dial starts.
 */
#include "internal/ws/connect.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "httpc/proxy.hpp"
#include "internal/ws/loop_internal.hpp"
#include "rt/strconv.hpp"

namespace ws {

Loop::Loop() : impl_(std::make_unique<Impl>()) {
  // The lambda captures the io_context's address, which stays fixed because Impl lives behind a
  // unique_ptr.
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
  impl_->id = impl_->thread.get_id();
}

Loop::~Loop() {
  // Every socket of the loop has been shut by now, so the handlers still
  // queued finish quickly and run() returns once the guard is gone.
  impl_->guard.reset();
  // Joining waits for run() to return, which happens once the guard is reset and the queued work
  // is finished.
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool Loop::OnLoopThread() const { return std::this_thread::get_id() == impl_->id; }

std::string UpgradeResponse::Get(std::string_view name) const {
  for (const auto& h : Headers) {
    // Both names are lower-cased and the first match wins; an absent header and an empty value
    // both give "".
    if (rt::ToLower(h.name) == rt::ToLower(name)) return h.value;
  }
  return "";
}

rt::Result<URLParts> ParseURL(std::string_view url) {
  auto bad = [&] { return rt::Fail(rt::Errorf("invalid URL {}", rt::Quote(url))); };
  auto sep = url.find("://");
  // sep == 0 rejects a URL with no scheme, such as "://host".
  if (sep == std::string_view::npos || sep == 0) return bad();
  URLParts u;
  u.Scheme = rt::ToLower(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? "" : rest.substr(end);
  if (auto h = target.find('#'); h != std::string_view::npos) target = target.substr(0, h);
  u.Target = target.empty() || target[0] == '?' ? "/" + std::string(target) : std::string(target);
  // The last "@" splits off the userinfo, so any earlier "@" stays inside the userinfo.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    u.UserInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view port;
  // In bracketed IPv6 the host is stored without brackets, and anything after "]" must be ":port".
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return bad();
    u.Host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return bad();
      port = after.substr(1);
      u.HasPort = true;
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    u.Host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
    u.HasPort = true;
  } else {
    u.Host = std::string(authority);
  }
  if (u.Host.empty()) return bad();
  if (u.HasPort) {
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return bad();
    }
    u.Port = std::string(port);
  } else {
    // With no port given, https and wss default to 443 and every other scheme to 80.
    u.Port = u.Scheme == "https" || u.Scheme == "wss" ? "443" : "80";
  }
  return u;
}

std::string proxyFor(const URLParts& target, const std::function<const char*(const char*)>& getenv) {
  return httpc::ProxyFor(target.Scheme, target.Host, target.Port, getenv);
}

std::expected<std::shared_ptr<Socket>, DialError> DialSocket(Loop& loop, const rt::Context& ctx,
                                                             const SocketConfig& cfg) {
  auto target = ParseURL(cfg.URL);
  if (!target) return std::unexpected(DialError{target.error(), {}});
  if (target->Scheme != "ws" && target->Scheme != "wss") {
    return std::unexpected(DialError{rt::Errorf("unsupported URL scheme {}", rt::Quote(target->Scheme)), {}});
  }
  for (const auto& [name, values] : cfg.Header) {
    for (const auto& v : values) {
      if (auto st = httpc::CheckHeader(name, v); !st) return std::unexpected(DialError{st.error(), {}});
    }
  }
  std::optional<URLParts> proxy;
  if (!cfg.Direct) {
    std::string p = proxyFor(*target, [](const char* k) { return std::getenv(k); });
    if (!p.empty()) {
      auto pu = ParseURL(p.find("://") == std::string::npos ? "http://" + p : p);
      if (!pu) return std::unexpected(DialError{rt::Wrap(pu.error(), "proxy"), {}});
      if (pu->Scheme != "http") {
        return std::unexpected(DialError{rt::Errorf("unsupported proxy scheme {}", rt::Quote(pu->Scheme)), {}});
      }
      proxy = std::move(*pu);
    }
  }
  // The checks above may have taken time, so a context that has already ended stops the dial
  // before any socket work.
  if (auto err = ctx.Err()) return std::unexpected(DialError{*err, {}});
  if (target->Scheme == "ws") return internal::dialPlain(loop, ctx, cfg, *target, std::move(proxy));
  return internal::dialTLS(loop, ctx, cfg, *target, std::move(proxy));
}

}  // namespace ws
