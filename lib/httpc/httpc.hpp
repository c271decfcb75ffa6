// A small HTTP client over libcurl: one request at a time per call, bounded by
// a cancellation context, with the knobs a command-line client needs (no
// redirects, body limits, TLS verification off, no proxy, a cookie jar).
// Transport failures read like their causes ("connection refused", "no such
// host", "x509: ...", "context deadline exceeded"), and a cancelled or expired
// context is reported by wrapping rt::ErrCanceled / rt::ErrDeadlineExceeded;
// cancelling the context wakes a transfer that is waiting on the network.
//
// Redirects are followed as browsers and common HTTP clients do: 301, 302 and
// 303 go on as GET (HEAD stays HEAD) without the body and its Content-Type;
// 307 and 308 repeat the method and the body; at most 10 hops, http and https
// only, and credentials (Basic or an Authorization header) only while the
// scheme, host and port are those of the first request. The proxy comes from
// the environment by the rule of proxy.hpp.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/context.hpp"
#include "rt/error.hpp"

namespace httpc {

struct Options {
  /// Limit for the whole exchange; none means only the context bounds it.
  std::optional<rt::Duration> timeout;
  /// Follow redirects (http and https only, credentials never sent to another host).
  bool follow_redirects = true;
  /// Skip certificate verification (TLS 1.2 at least).
  bool insecure = false;
  /// Ignore the proxy settings of the environment.
  bool no_proxy = false;
  /// Read at most this many body bytes (0 = no limit); the rest is dropped and
  /// Response::truncated is set.
  std::size_t max_body = 0;
  /// Keep cookies between the requests of this client.
  bool cookies = false;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  /// Basic credentials, sent only to the request's own host.
  std::optional<std::pair<std::string, std::string>> basic_auth;
  /// Fail once the reply body, after decoding its Content-Encoding, passes
  /// this many bytes (0: no limit); the error names the limit.
  std::size_t body_limit = 0;
};

struct Response {
  int status = 0;
  /// The status line's code and reason, e.g. "404 Not Found".
  std::string status_text;
  std::vector<Header> headers;
  std::string body;
  bool truncated = false;
  /// The URL that answered (after redirects).
  std::string effective_url;
  /// From sending the request to the end of the reply's headers.
  rt::Duration headers_elapsed{};

  /// Every value of a header, names compared without regard to case.
  std::vector<std::string> Values(std::string_view name) const;
  /// The first value of a header, or "".
  std::string Get(std::string_view name) const;
};

/// Attached to the error of a transfer that failed after the reply's headers
/// had arrived, while its body was being read (err.As<BodyError>()).
struct BodyError : rt::ErrorData {
  int status = 0;
  rt::Duration headers_elapsed{};
  BodyError(int s, rt::Duration d) : status(s), headers_elapsed(d) {}
};

class Client {
 public:
  explicit Client(Options opts = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Options& options() const { return opts_; }

  /// Sends the request and reads the reply. Any status is a Response; only a
  /// failure to get one (or a cancelled context) is an error.
  rt::Result<Response> Do(const rt::Context& ctx, const Request& req) const;

 private:
  struct Shared;
  Options opts_;
  std::unique_ptr<Shared> shared_;
};

/// Refuses a header that would change the request's framing: a name that is
/// not an HTTP token, or a value holding a control character other than tab
/// (CR and LF would start a header of the sender's choosing, NUL cuts it).
/// The error names the header, never its value.
rt::Status CheckHeader(std::string_view name, std::string_view value);

/// "256 MiB", "1 KiB", "1000 bytes": a byte count as a limit is named.
std::string FormatSize(std::size_t bytes);

/// "404 Not Found" for 404; the bare code text for an unknown status.
std::string StatusText(int code);
/// The standard reason phrase ("Not Found"), or "" for an unknown code.
std::string_view ReasonPhrase(int code);

/// Escapes one path segment ("a/b c" -> "a%2Fb%20c"): letters, digits,
/// "-_.~" and "$&+:=@" stay; every other byte is %XX.
std::string PathEscape(std::string_view s);
/// Escapes a query value (spaces as "+").
std::string QueryEscape(std::string_view s);
/// A form/query string from pairs, keys in ascending byte order.
std::string EncodeForm(std::vector<std::pair<std::string, std::string>> values);
/// Parses a query string into pairs in order (decoding "+" and %XX).
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view q);
/// Decodes %XX escapes (and "+" as space when `plus_as_space`).
std::optional<std::string> Unescape(std::string_view s, bool plus_as_space);

}  // namespace httpc
