/*
 * Table-driven check of ProxyFor with a fake environment. Each case gives a scheme, host, port, a
 * map of variables and the expected result. The lambda get answers lookups from that map and
 * returns null for absent names, so ProxyFor sees only the case's variables. The rows cover
 * variable precedence, scheme choice, loopback hosts and the no_proxy entry forms.
 */
#include "httpc/proxy.hpp"

#include <map>

#include <gtest/gtest.h>

namespace httpc {
namespace {

TEST(ProxyFor, OneRuleForEveryConnection) {
  struct Case {
    const char* scheme;
    const char* host;
    const char* port;
    // An entry set to "" counts as unset, so the other spelling is used.
    std::map<std::string, std::string> env;
    // The expected proxy URL, or "" for a direct connection.
    std::string want;
  };
  const Case cases[] = {
      // Both spellings of each variable; the lower-case one wins.
      {"https", "h.example.com", "443", {{"HTTPS_PROXY", "http://p:3128"}}, "http://p:3128"},
      {"http", "h.example.com", "80", {{"HTTP_PROXY", "http://p:3128"}}, "http://p:3128"},
      {"http", "h.example.com", "80", {{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:2"}}, "http://a:1"},
      {"wss", "h.example.com", "443", {{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:2"}}, "http://b:2"},
      {"ws", "h.example.com", "80", {{"http_proxy", "http://p:1"}}, "http://p:1"},
      {"https", "h.example.com", "443", {{"HTTP_PROXY", "http://p:3128"}}, ""},
      // Loopback never goes through a proxy, whatever no_proxy says.
      {"http", "127.0.0.1", "8080", {{"http_proxy", "http://p:1"}}, ""},
      {"http", "127.9.8.7", "8080", {{"HTTP_PROXY", "http://p:1"}}, ""},
      {"https", "localhost", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "LocalHost.", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "api.localhost", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "::1", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "[::1]", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "::ffff:127.0.0.1", "8443", {{"HTTPS_PROXY", "http://p:1"}}, ""},
      {"https", "128.0.0.1", "443", {{"HTTPS_PROXY", "http://p:1"}}, "http://p:1"},
      {"https", "localhost.example.com", "443", {{"HTTPS_PROXY", "http://p:1"}}, "http://p:1"},
      // no_proxy, else NO_PROXY: names with their subdomains, addresses, blocks, ports.
      {"https", "h.example.com", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}}, ""},
      {"https", "h.example.com", "443", {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", ".EXAMPLE.com"}}, ""},
      {"https", "h.example.com", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "xample.com"}}, "http://p:1"},
      {"https", "h.example.com", "443",
       {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "other.org"}, {"NO_PROXY", "example.com"}}, "http://p:1"},
      {"https", "10.0.0.7", "8443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.7:9999"}}, "http://p:1"},
      {"https", "10.0.0.7", "8443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a, 10.0.0.7:8443"}}, ""},
      {"https", "10.1.2.3", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, ""},
      {"https", "11.1.2.3", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://p:1"},
      {"https", "fd00::2", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "fd00::/8"}}, ""},
      {"https", "fd00::2", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "[fd00::2]:443"}}, ""},
      {"https", "fd00::2", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/99"}}, "http://p:1"},
      {"https", "h", "443", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, ""},
  };
  for (const auto& c : cases) {
    // c_str points into the case's own map, which outlives the ProxyFor call.
    auto get = [&](const char* k) -> const char* {
      auto it = c.env.find(k);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    // The message names the target, so the failing row can be found.
    EXPECT_EQ(ProxyFor(c.scheme, c.host, c.port, get), c.want) << c.scheme << "://" << c.host << ":" << c.port;
  }
}

}  // namespace
}  // namespace httpc
