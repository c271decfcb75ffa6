#include "httpc/httpc.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace httpc {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// libcurl must be initialised once before any thread uses it.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "Get", "Post": the operation word used in transport errors.
std::string opWord(std::string_view method) {
  std::string s;
  for (std::size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    s += static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

struct HostPort {
  std::string host, port;
};

HostPort hostPortOf(const std::string& url) {
  HostPort hp;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
      hp.host = part;
      curl_free(part);
    }
    if (curl_url_get(u, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      hp.port = part;
      curl_free(part);
    }
  }
  curl_url_cleanup(u);
  return hp;
}

struct Transfer {
  const Options* opts;
  const rt::Context* ctx;
  Response resp;
  rt::Clock::time_point start = rt::Clock::now();
  int lastStatus = 0;
  // Set once the headers of the reply whose body is read have arrived.
  bool inBody = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx): start over.
    t->resp.headers.clear();
    auto sp = line.find(' ');
    t->resp.status_text = sp == std::string_view::npos ? "" : std::string(line.substr(sp + 1));
    t->lastStatus = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  if (line.empty()) {
    // End of a header block: unless curl goes on to another response (an
    // interim 1xx, or a redirect it follows), the body comes next.
    bool redirect = t->opts->follow_redirects && t->lastStatus >= 300 && t->lastStatus < 400 &&
                    !t->resp.Get("Location").empty();
    if (t->lastStatus >= 200 && !redirect) {
      t->inBody = true;
      t->resp.headers_elapsed = rt::Clock::now() - t->start;
    }
    return size * n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->resp.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  std::size_t limit = t->opts->max_body;
  if (limit != 0 && t->resp.body.size() + len > limit) {
    t->resp.body.append(data, limit - t->resp.body.size());
    t->resp.truncated = true;
    return 0;  // stops the transfer; reported as a cut body, not an error
  }
  t->resp.body.append(data, len);
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->ctx->Done() ? 1 : 0;
}

rt::Error transferError(int code, const char* errbuf, const rt::Context& ctx, bool ctxLimit, const std::string& prefix,
                        const std::string& url);

}  // namespace

struct Client::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }
};

Client::Client(Options opts) : opts_(std::move(opts)), shared_(std::make_unique<Shared>()) {
  globalInit();
  shared_->share = curl_share_init();
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  if (opts_.cookies) curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

Client::~Client() { curl_share_cleanup(shared_->share); }

rt::Result<Response> Client::Do(const rt::Context& ctx, const Request& req) const {
  auto prefix = fmt::format("{} \"{}\"", opWord(req.method), req.url);
  if (auto err = ctx.Err()) return rt::Fail(rt::Wrap(*err, prefix));

  CURL* h = curl_easy_init();
  if (h == nullptr) return rt::Fail(prefix + ": cannot create a transfer");
  Transfer t{&opts_, &ctx, {}};
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);  // send the path exactly as given
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  if (opts_.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  }
  if (opts_.insecure) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  }
  if (opts_.no_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
  if (opts_.cookies) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");

  // Time limit: the earlier of the client's own and the context's deadline.
  std::optional<rt::Duration> limit = opts_.timeout;
  bool ctxLimit = false;
  if (auto rem = ctx.Remaining()) {
    if (!limit || *rem < *limit) {
      limit = *rem;
      ctxLimit = true;
    }
  }
  if (limit) {
    auto ms = std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(*limit).count());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
  }

  bool hasContentType = false;
  for (const auto& hd : req.headers) {
    if (iequals(hd.name, "Content-Type")) hasContentType = true;
    std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
    headers = curl_slist_append(headers, line.c_str());
  }
  headers = curl_slist_append(headers, "Expect:");
  if (!hasContentType) headers = curl_slist_append(headers, "Content-Type:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  if (req.basic_auth) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(h, CURLOPT_USERNAME, req.basic_auth->first.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, req.basic_auth->second.c_str());
  }

  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* eff = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &eff);
  if (eff != nullptr) t.resp.effective_url = eff;
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);

  if (rc == CURLE_WRITE_ERROR && t.resp.truncated) rc = CURLE_OK;
  if (rc != CURLE_OK && t.inBody) {
    auto err = transferError(rc, errbuf, ctx, ctxLimit, prefix, req.url);
    return rt::Fail(rt::Error::WrappingWithData(err.Text(), err, BodyError(t.lastStatus, t.resp.headers_elapsed)));
  }
  if (rc != CURLE_OK) return rt::Fail(transferError(rc, errbuf, ctx, ctxLimit, prefix, req.url));
  t.resp.status = static_cast<int>(status);
  // HTTP/2 has no reason phrase on the status line.
  if (t.resp.status_text.empty() || t.resp.status_text == std::to_string(status)) {
    t.resp.status_text = StatusText(t.resp.status);
  }
  return std::move(t.resp);
}

namespace {

rt::Error transferError(int code, const char* errbuf, const rt::Context& ctx, bool ctxLimit, const std::string& prefix,
                        const std::string& url) {
  auto rc = static_cast<CURLcode>(code);
  if (rc != CURLE_OK) {
    if (rc == CURLE_ABORTED_BY_CALLBACK || (rc == CURLE_OPERATION_TIMEDOUT && ctxLimit)) {
      auto err = ctx.Err().value_or(rc == CURLE_OPERATION_TIMEDOUT ? rt::ErrDeadlineExceeded : rt::ErrCanceled);
      return rt::Wrap(err, prefix);
    }
    std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
    auto hp = hostPortOf(url);
    switch (rc) {
      case CURLE_OPERATION_TIMEDOUT:
        return rt::Error::Wrapping(
            prefix + ": context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
            rt::ErrDeadlineExceeded);
      case CURLE_COULDNT_RESOLVE_HOST:
        return rt::Error(fmt::format("{}: dial tcp: lookup {}: no such host", prefix, hp.host));
      case CURLE_COULDNT_CONNECT:
        return rt::Error(fmt::format("{}: dial tcp {}:{}: connect: connection refused", prefix, hp.host, hp.port));
      case CURLE_PEER_FAILED_VERIFICATION:
        return rt::Error(fmt::format("{}: tls: failed to verify certificate: x509: {}", prefix, detail));
      case CURLE_UNSUPPORTED_PROTOCOL:
        return rt::Error(fmt::format("{}: unsupported protocol scheme", prefix));
      default:
        return rt::Error(fmt::format("{}: {}", prefix, detail));
    }
  }
  return rt::Error(prefix + ": transfer failed");
}

}  // namespace

std::vector<std::string> Response::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers) {
    if (iequals(h.name, name)) out.push_back(h.value);
  }
  return out;
}

std::string Response::Get(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return "";
}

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

std::string StatusText(int code) {
  auto phrase = ReasonPhrase(code);
  return phrase.empty() ? std::to_string(code) : fmt::format("{} {}", code, phrase);
}

namespace {

const char kHex[] = "0123456789ABCDEF";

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
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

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

}  // namespace httpc
