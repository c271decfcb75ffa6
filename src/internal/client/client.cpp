/*
 * Implements the REST client: Do checks the method and URL, attaches bearer or Basic credentials,
 * the tenant and a JSON content type, checks every header value, then sends through the shared
 * HTTP client. Statuses of 400 and above become an rt::Error carrying an APIError whose message
 * comes from mapError; transport and body-read failures are wrapped with the stage that failed. An
 * optional Debug callback gets one sanitized line per request.
 */
#include "internal/client/client.hpp"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "rt/strconv.hpp"
#include "style/width.hpp"

namespace client {

// 256 << 20 is 268,435,456 bytes, 256 MiB; Do hands it to the transport as req.body_limit.
const std::size_t kMaxReply = std::size_t{256} << 20;

const rt::Error ErrNotConfigured(
    "qv is not configured — run `qv config configure` (or pass --base-url / set QV_BASE_URL)");

std::string APIError::Error() const { return fmt::format("HTTP {}: {}", StatusCode, Message); }

namespace {

// The error's text and its attached APIError come from the same message, so err.Text() equals
// data.Error(), e.g. "HTTP 404: Resource not found".
rt::Error apiError(int status, std::string message) {
  APIError data(status, std::move(message));
  std::string text = data.Error();
  return rt::Error::WithData(std::move(text), std::move(data));
}

// The `error` field of a JSON object body, when it is a non-empty string.
std::string errorField(std::string_view body) {
  // A parse failure, a non-object body or a non-string error field all yield an empty string,
  // which mapError treats as no detail.
  try {
    auto j = nlohmann::json::parse(body);
    if (j.is_object()) {
      auto it = j.find("error");
      if (it != j.end() && it->is_string()) return it->get<std::string>();
    }
  } catch (const nlohmann::json::exception&) {
  }
  return "";
}

// One debug line. The outcome can carry a server's text (a redirect's
// Location inside a transport error), so the line is cleaned the way error
// lines are: its control characters are shown, never acted on, and a line
// break inside it cannot start a line of its own.
std::string debugLine(std::string_view method, std::string_view path, std::string_view outcome,
                      std::string_view elapsed) {
  return style::Sanitize(fmt::format("DEBUG: {} {} -> {} ({})", method, path, outcome, elapsed)) + "\n";
}

bool containsFold(std::string_view haystack, std::string_view needle) {
  return rt::ToLower(haystack).find(rt::ToLower(needle)) != std::string::npos;
}

}  // namespace

std::string mapError(int status, std::string_view body) {
  std::string detail = errorField(body);
  // The server's detail is appended in parentheses unless it is empty or the generic "Not
  // authenticated.", so a 401 with that body reads just "Authentication failed: check your
  // credentials".
  std::string serverDetail = detail.empty() || detail == "Not authenticated." ? "" : " (" + detail + ")";
  switch (status) {
    case 401:
      return "Authentication failed: check your credentials" + serverDetail;
    case 403: {
      std::string msg = "Authorization failed: insufficient permissions" + serverDetail;
      // The tenant hint depends on the raw body mentioning tenant in any case, not only inside the
      // error field.
      if (containsFold(body, "tenant")) {
        msg += "\n\nSet a tenant for this context: `qv config switch tenant` to pick one, or `qv config set tenant-id "
               "<name>`.";
      }
      return msg;
    }
    case 404:
      return "Resource not found";
    // Other statuses prefer the error field, then the raw body, then the standard reason phrase:
    // 409 with {"error":""} returns that body itself, and 503 with an empty body gives "Service
    // Unavailable".
    default:
      if (!detail.empty()) return detail;
      if (!body.empty()) return std::string(body);
      return std::string(httpc::ReasonPhrase(status));
  }
}

Client Client::WithTenant(std::string tenantID) const {
  Client c = *this;
  c.TenantID = std::move(tenantID);
  return c;
}

rt::Result<std::string> Client::Do(const rt::Context& ctx, std::string_view method, std::string_view path,
                                   const std::optional<std::string>& body) const {
  if (BaseURL.empty()) return rt::Fail(ErrNotConfigured);

  httpc::Request req;
  req.method = std::string(method);
  req.url = BaseURL + std::string(path);
  // Whitespace in the method or CR/LF in the URL would break the request line, so both are
  // rejected before anything is sent; the URL must also contain "://".
  if (req.method.empty() || req.method.find_first_of(" \t\r\n") != std::string::npos) {
    return rt::Fail(rt::Wrap(rt::Errorf("net/http: invalid method {}", rt::Quote(method)), "create request"));
  }
  if (req.url.find_first_of("\r\n") != std::string::npos || req.url.find("://") == std::string::npos) {
    return rt::Fail(rt::Wrap(rt::Errorf("parse {}: invalid URL", rt::Quote(req.url)), "create request"));
  }

  // A set Bearer wins over Basic entirely, and a failing token source stops the request before any
  // network activity.
  if (Bearer) {
    auto tok = Bearer();
    if (!tok) return rt::Fail(rt::Wrap(tok.error(), "bearer token"));
    req.headers.push_back({"Authorization", "Bearer " + *tok});
  } else if (!Username.empty()) {
    req.basic_auth = std::make_pair(Username, Password);
  }
  if (!TenantID.empty()) req.headers.push_back({"x-tenant-id", TenantID});
  if (body) {
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = *body;
  }
  // A token or tenant with a line break would add headers of its own.
  for (const auto& h : req.headers) {
    if (auto st = httpc::CheckHeader(h.name, h.value); !st) return rt::Fail(rt::Wrap(st.error(), "create request"));
  }
  req.body_limit = kMaxReply;

  // Copies of the client share this HTTP client; a Client built without New gets a fresh default
  // transport on each call.
  std::shared_ptr<const httpc::Client> http = HTTPClient;
  if (!http) http = std::make_shared<const httpc::Client>();

  auto start = std::chrono::steady_clock::now();
  auto resp = http->Do(ctx, req);
  // The time to the reply's headers, in whole milliseconds.
  auto ms = [](rt::Duration d) { return rt::FormatDuration(std::chrono::round<std::chrono::milliseconds>(d)); };
  if (!resp) {
    // A BodyError means the headers arrived, so the debug line shows the status and header time
    // rather than the error text.
    if (const auto* cut = resp.error().As<httpc::BodyError>()) {
      // The reply arrived; reading its body failed (or ran out of time).
      if (Debug) Debug(debugLine(method, path, std::to_string(cut->status), ms(cut->headers_elapsed)));
      return rt::Fail(rt::Wrap(resp.error(), "read response body"));
    }
    if (Debug) {
      Debug(debugLine(method, path, resp.error().Text(), ms(std::chrono::steady_clock::now() - start)));
    }
    return rt::Fail(rt::Wrap(resp.error(), "execute request"));
  }
  if (Debug) Debug(debugLine(method, path, std::to_string(resp->status), ms(resp->headers_elapsed)));

  // A 401 whose WWW-Authenticate mentions resource_metadata in any case replaces the mapped
  // message with the sign-in hint.
  if (resp->status == 401) {
    for (const auto& v : resp->Values("WWW-Authenticate")) {
      if (containsFold(v, "resource_metadata")) {
        return rt::Fail(apiError(
            401, "Not signed in: run `qv auth login` (the server accepts OpenID Connect bearer tokens)"));
      }
    }
  }
  // Any status below 400 succeeds, e.g. a 204 yields an empty string.
  if (resp->status < 400) return std::move(resp->body);
  return rt::Fail(apiError(resp->status, mapError(resp->status, resp->body)));
}

httpc::Options InsecureTransport() {
  httpc::Options o;
  o.insecure = true;
  return o;
}

Client New(const config::Config& cfg) {
  Client c;
  c.BaseURL = cfg.BaseURL;
  c.Username = cfg.Username;
  c.Password = cfg.Password;
  c.TenantID = cfg.TenantID;
  c.HTTPClient = std::make_shared<const httpc::Client>(cfg.Insecure ? InsecureTransport() : httpc::Options{});
  return c;
}

std::string PathEscape(std::string_view s) { return httpc::PathEscape(s); }

}  // namespace client
