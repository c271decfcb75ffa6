// Which proxy a request goes through, from the environment: one rule for
// every connection the program makes (REST calls and WebSocket upgrades).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace httpc {

/// Reads one environment variable; null when it is not set.
using Getenv = std::function<const char*(const char*)>;

/// The proxy URL for a request to `host` (no brackets around an IPv6
/// address) on `port` over `scheme`, or "" to connect directly:
/// - https and wss use https_proxy, else HTTPS_PROXY; http and ws use
///   http_proxy, else HTTP_PROXY (a variable set to "" counts as unset);
/// - no_proxy, else NO_PROXY, lists hosts reached directly, separated by
///   commas: "*" for all, a name that also covers its subdomains (a leading
///   "." is ignored), an IP address, an address block ("10.0.0.0/8",
///   "fd00::/8"), each with an optional ":port";
/// - loopback hosts (localhost and its subdomains, 127.0.0.0/8, ::1) never
///   go through a proxy, so credentials for a local server never leave the
///   machine.
std::string ProxyFor(std::string_view scheme, std::string_view host, std::string_view port, const Getenv& getenv);

/// Whether `host` names this machine: "localhost" (or a name under it),
/// 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
bool IsLoopback(std::string_view host);

}  // namespace httpc
