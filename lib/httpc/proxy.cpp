/*
 * Decides whether a connection goes through a proxy, using variables read through a
 * caller-supplied Getenv. ProxyFor picks the variable by scheme and returns "" for loopback hosts.
 * It then walks the comma-separated no_proxy list and tests each entry with bypasses. Addresses
 * are parsed into 16 bytes with IPv4 placed in the IPv4-mapped IPv6 range, so inBlock compares
 * prefixes the same way for both families. Name entries match without regard to case and also
 * cover subdomains.
 */
#include "httpc/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "rt/strconv.hpp"

namespace httpc {
namespace {

// An IPv4 or IPv6 address as 16 bytes, IPv4 in its mapped form
// (::ffff:a.b.c.d), so one comparison serves both families.
struct Addr {
  // Network byte order. An IPv4 address fills bytes 12 to 15, after 0xff at bytes 10 and 11.
  std::array<unsigned char, 16> b{};
  bool v4 = false;
};

// Strips brackets around an IPv6 literal and tries IPv4 before IPv6. Host names and anything else
// give nullopt.
std::optional<Addr> parseAddr(std::string_view s) {
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  std::string text(s);
  Addr a;
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    a.v4 = true;
    a.b[10] = a.b[11] = 0xff;
    std::memcpy(&a.b[12], &v4, 4);
    return a;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(a.b.data(), &v6, 16);
    return a;
  }
  return std::nullopt;
}

bool inBlock(const Addr& a, const Addr& net, int bits) {
  if (net.v4) bits += 96;  // an IPv4 block covers the mapped addresses
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // A partial byte keeps only its high bits; for example, 3 remaining bits give the mask 0xe0.
    unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
    if ((a.b[static_cast<std::size_t>(i)] & mask) != (net.b[static_cast<std::size_t>(i)] & mask)) return false;
  }
  return true;
}

bool hasSuffixFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && rt::ToLower(s.substr(s.size() - suffix.size())) == rt::ToLower(suffix);
}

// The lower-case name is tried first. A variable set to "" falls through to the other spelling,
// and "" is returned when neither is set.
std::string envOf(const Getenv& getenv, const char* lower, const char* upper) {
  for (const char* k : {lower, upper}) {
    const char* v = getenv(k);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

// Whether one no_proxy entry covers the target.
bool bypasses(std::string_view entry, std::string_view host, std::string_view port) {
  // Callers pass only non-empty entries, which entry.front() below relies on.
  if (entry == "*") return true;
  std::string_view name = entry, entryPort;
  // A bracketed entry is an IPv6 address with an optional port after "]:". Exactly one colon means
  // name:port, and more colons mean a bare IPv6 address with no port.
  if (entry.front() == '[') {
    auto close = entry.find(']');
    if (close == std::string_view::npos) return false;
    name = entry.substr(1, close - 1);
    if (close + 1 < entry.size() && entry[close + 1] == ':') entryPort = entry.substr(close + 2);
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    auto colon = entry.find(':');
    name = entry.substr(0, colon);
    entryPort = entry.substr(colon + 1);
  }
  // An entry port must equal the target port as text; an entry without a port matches any port.
  if (!entryPort.empty() && entryPort != port) return false;

  // A slash marks an address block. A malformed block, a prefix too long for its family (such as
  // /99 for IPv4) or a host that is a name does not match.
  if (auto slash = name.find('/'); slash != std::string_view::npos) {
    auto net = parseAddr(name.substr(0, slash));
    auto addr = parseAddr(host);
    int bits = -1;
    std::string_view len = name.substr(slash + 1);
    auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), bits);
    if (!net || !addr || ec != std::errc() || p != len.data() + len.size() || bits < 0 ||
        bits > (net->v4 ? 32 : 128)) {
      return false;
    }
    return inBlock(*addr, *net, bits);
  }
  if (auto net = parseAddr(name)) {
    auto addr = parseAddr(host);
    return addr && addr->b == net->b;
  }
  // "example.com" and ".example.com" both cover example.com and h.example.com. "xample.com" does
  // not cover h.example.com, because the suffix must begin at a dot.
  if (name.starts_with('.')) name.remove_prefix(1);
  if (name.empty()) return false;
  return rt::ToLower(name) == rt::ToLower(host) || hasSuffixFold(host, "." + std::string(name));
}

}  // namespace

bool IsLoopback(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);  // "localhost." is the same name
  if (rt::ToLower(host) == "localhost" || hasSuffixFold(host, ".localhost")) return true;
  auto a = parseAddr(host);
  if (!a) return false;
  // Parsed once on first use; both literals are valid, so dereferencing them below is sound.
  static const auto loop4 = parseAddr("127.0.0.0");
  static const auto loop6 = parseAddr("::1");
  return inBlock(*a, *loop4, 8) || a->b == loop6->b;
}

std::string ProxyFor(std::string_view scheme, std::string_view host, std::string_view port, const Getenv& getenv) {
  // Strips brackets so "[::1]" is checked as ::1 by IsLoopback and bypasses.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string s = rt::ToLower(scheme);
  // wss counts as secure and so reads the https variables.
  bool secure = s == "https" || s == "wss";
  std::string proxy = secure ? envOf(getenv, "https_proxy", "HTTPS_PROXY") : envOf(getenv, "http_proxy", "HTTP_PROXY");
  // The loopback test comes before no_proxy is read, so no list entry can route a loopback host
  // through a proxy.
  if (proxy.empty() || IsLoopback(host)) return "";
  std::string noProxy = envOf(getenv, "no_proxy", "NO_PROXY");
  std::string_view rest = noProxy;
  // Entries are split on commas and trimmed. Empty entries, as in "a,,b", are skipped.
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view entry = rt::TrimSpace(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!entry.empty() && bypasses(entry, host, port)) return "";
  }
  return proxy;
}

}  // namespace httpc
