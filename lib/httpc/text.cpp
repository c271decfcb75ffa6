// The text forms of HTTP: status lines, escaping, header checks.
#include <algorithm>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "httpc/httpc.hpp"
#include "rt/strconv.hpp"

namespace httpc {

// Only the listed codes have a phrase; any other code gives an empty view, which StatusText treats
// as "no phrase".
std::string_view ReasonPhrase(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// 404 gives "404 Not Found", while an unlisted code such as 299 gives just "299".
std::string StatusText(int code) {
  auto phrase = ReasonPhrase(code);
  return phrase.empty() ? std::to_string(code) : fmt::format("{} {}", code, phrase);
}

namespace {

// Upper-case digits, so escapes come out as %2F rather than %2f.
const char kHex[] = "0123456789ABCDEF";

// The RFC 3986 unreserved set. Taking unsigned char keeps isalnum defined for bytes at or above
// 0x80.
bool unreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string PathEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // RFC 3986 allows these in a segment; "/", "?", ";" and "," are kept for
    // giving segments meaning, so they are escaped like everything else.
    if (unreserved(c) || c == '$' || c == '&' || c == '+' || c == '=' || c == ':' || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first: ',' is 0x2C and becomes "%2C".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Differs from PathEscape in turning a space into "+" and in escaping $ & + : = @.
std::string QueryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Sorts its own copy of the pairs. The stable sort keeps repeated keys in their given order.
std::string EncodeForm(std::vector<std::pair<std::string, std::string>> values) {
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : values) {
    if (!out.empty()) out += '&';
    out += QueryEscape(k);
    out += '=';
    out += QueryEscape(v);
  }
  return out;
}

// Fails when a "%" is not followed by two hex digits: "%41" gives "A", while "%4" or "%zz" give
// nullopt. Decoded bytes are not checked as UTF-8.
std::optional<std::string> Unescape(std::string_view s, bool plus_as_space) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      auto hex = [](char x) -> int {
        if (x >= '0' && x <= '9') return x - '0';
        if (x >= 'a' && x <= 'f') return x - 'a' + 10;
        if (x >= 'A' && x <= 'F') return x - 'A' + 10;
        return -1;
      };
      int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Example: "%2B" gives 2 * 16 + 11 = 43, which is "+".
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Splits on "&" and skips empty parts. A part without "=" gets an empty value. A pair whose key or
// value fails to decode is dropped without an error.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    auto k = Unescape(part.substr(0, eq), true);
    auto v = Unescape(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true);
    if (k && v) out.emplace_back(std::move(*k), std::move(*v));
  }
  return out;
}

namespace {

// RFC 9110 section 5.6.2: the characters of a token.
bool tokenChar(unsigned char c) {
  // strchr also matches the terminating NUL of its set, so a NUL byte would pass this test;
  // CheckHeader excludes NUL first.
  return std::isalnum(c) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

// The name must be a non-empty token. The value may hold any byte except those below 0x20 other
// than tab, and 0x7f. Only the quoted name appears in the message, never the value.
rt::Status CheckHeader(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return c != '\0' && tokenChar(static_cast<unsigned char>(c));
      })) {
    return rt::Fail(rt::Errorf("invalid header name {}", rt::Quote(name)));
  }
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return rt::Fail(rt::Errorf("invalid value for header {}: control characters such as CR, LF or NUL are not allowed",
                                 rt::Quote(name)));
    }
  }
  return {};
}

// The bytes != 0 tests keep 0 from printing as "0 GiB". 3072 gives "3 KiB", while 1536 gives "1536
// bytes".
std::string FormatSize(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes != 0 && bytes % kGiB == 0) return fmt::format("{} GiB", bytes / kGiB);
  if (bytes != 0 && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  if (bytes != 0 && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

}  // namespace httpc
