// The REST client of a deployment: base URL plus path, Basic or bearer
// authentication, the tenant header, and error statuses turned into short
// messages that say what to do. Every REST call of qv goes through Do.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "httpc/httpc.hpp"
#include "internal/config/config.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace client {

/// "qv is not configured — run `qv config configure` (or pass --base-url / set QV_BASE_URL)"
extern const rt::Error ErrNotConfigured;

/// The largest reply body Do reads (256 MiB), counted after decompression;
/// a larger one fails with "read response body: ...: reply body is larger
/// than the limit of 256 MiB".
extern const std::size_t kMaxReply;

/// An HTTP status of 400 or more, attached to the rt::Error that Do returns
/// (err.As<client::APIError>()); the error's text is Error().
struct APIError : rt::ErrorData {
  int StatusCode = 0;
  std::string Message;

  APIError(int status, std::string message) : StatusCode(status), Message(std::move(message)) {}
  /// "HTTP %d: %s"
  std::string Error() const;
};

/// A token source, called before every request; it must be safe to call from
/// several threads at once.
using TokenSource = std::function<rt::Result<std::string>()>;

struct Client {
  std::string BaseURL;
  std::string Username;
  std::string Password;
  std::string TenantID;
  /// Shared by copies of this client (one connection pool).
  std::shared_ptr<const httpc::Client> HTTPClient;
  /// When set, every request carries "Authorization: Bearer <token>" and no
  /// Basic credentials.
  TokenSource Bearer;
  /// When set, receives one line per request (method, path, status or
  /// transport error, elapsed time); never headers, credentials or bodies.
  std::function<void(const std::string&)> Debug;

  /// The same client for another tenant.
  Client WithTenant(std::string tenantID) const;

  /// Sends one request: BaseURL + path (sent as given, no dot-segment
  /// folding), with a JSON body when `body` is set. Returns the whole body for
  /// a status below 400 (at most kMaxReply bytes), an APIError for 400 and
  /// above, ErrNotConfigured without a base URL, or a wrapped token or
  /// transport error. A token or tenant holding a control character is never
  /// sent: "create request: invalid value for header ...".
  rt::Result<std::string> Do(const rt::Context& ctx, std::string_view method, std::string_view path,
                             const std::optional<std::string>& body = std::nullopt) const;
};

/// A client for the settings of `cfg` with a fresh HTTP client (no overall
/// time-out, proxy from the environment, system roots; verification off when
/// cfg.Insecure is set).
Client New(const config::Config& cfg);

/// Transport settings that skip certificate verification (TLS 1.2 at least).
httpc::Options InsecureTransport();

/// The APIError message for an error status and its body.
std::string mapError(int status, std::string_view body);

/// Escapes one path segment ("a/b c" -> "a%2Fb%20c").
std::string PathEscape(std::string_view s);

}  // namespace client
