/*
 * Runs each HTTP request as a chain of hops, one fresh libcurl easy handle per hop, driven by
 * perform through a multi handle so that a cancelled context can wake a waiting transfer. The
 * header, body and progress callbacks record into a Transfer on Do's stack, which sees the result
 * once the transfer ends. Redirects are followed in Do's own loop, not by libcurl, so method, body
 * and credential rules apply per hop. Client keeps a libcurl share handle, guarded by one mutex
 * per kind of shared data, so DNS, TLS sessions, connections and optionally cookies carry over
 * between calls. transferError turns libcurl result codes into messages that name their cause.
 */
#include "httpc/httpc.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "httpc/proxy.hpp"
#include "rt/memory.hpp"
#include "rt/strconv.hpp"

namespace httpc {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Compares byte by byte with ASCII case folding, after checking the lengths first.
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

// The parts of a URL that decide where it goes.
struct Origin {
  std::string scheme, host, port;
  // The port is compared exactly. It is filled with the scheme's default, so an explicit default
  // port and an omitted one match.
  bool same(const Origin& o) const { return iequals(scheme, o.scheme) && iequals(host, o.host) && port == o.port; }
};

Origin originOf(const std::string& url) {
  Origin o;
  CURLU* u = curl_url();
  // A URL that libcurl cannot parse leaves all three parts empty.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    // Copies libcurl's string and frees it. A part that libcurl does not report stays empty, and
    // CURLU_DEFAULT_PORT makes an omitted port explicit.
    auto get = [&](CURLUPart part, unsigned flags, std::string& into) {
      char* text = nullptr;
      if (curl_url_get(u, part, &text, flags) == CURLUE_OK) {
        into = text;
        curl_free(text);
      }
    };
    get(CURLUPART_SCHEME, 0, o.scheme);
    get(CURLUPART_HOST, 0, o.host);
    get(CURLUPART_PORT, CURLU_DEFAULT_PORT, o.port);
  }
  curl_url_cleanup(u);
  // Only the scheme is lower-cased here, because `same` compares hosts without regard to case
  // anyway.
  o.scheme = rt::ToLower(o.scheme);
  return o;
}

// The request of one hop of a redirect chain.
struct Hop {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  // These point into the caller's Request, which outlives Do. They are null when absent or when a
  // redirect drops them.
  const std::string* body = nullptr;
  const std::pair<std::string, std::string>* basic = nullptr;
};

// State for one hop, reached by all three callbacks through their user pointer. It must stay alive
// until perform returns.
struct Transfer {
  const Options* opts;
  const rt::Context* ctx;
  std::size_t bodyLimit = 0;
  bool head = false;  // a HEAD request: the announced length has no body behind it
  rt::Clock::time_point start;
  Response resp;
  // The code of the latest status line, 1xx included.
  int lastStatus = 0;
  // Set once the headers of the final reply have arrived (no redirect
  // follows inside curl, but interim 1xx replies come first).
  bool inBody = false;
  // Makes Do report the body limit instead of libcurl's write error.
  bool overLimit = false;
};

// libcurl calls this once per header line, including each status line and the blank line that ends
// each block. Any return other than size * n aborts the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim 1xx): start over.
    t->resp.headers.clear();
    auto sp = line.find(' ');
    t->resp.status_text = sp == std::string_view::npos ? "" : std::string(line.substr(sp + 1));
    // Example: "HTTP/1.1 200 OK" gives status_text "200 OK" and lastStatus 200. Non-digits after
    // the space give 0.
    t->lastStatus = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  if (line.empty()) {
    // The blank line after a 1xx block leaves inBody false, so the next block starts over.
    if (t->lastStatus >= 200) {
      t->inBody = true;
      t->resp.headers_elapsed = rt::Clock::now() - t->start;
      // Room for the whole body at once when its size is announced (an
      // encoded body grows past it, but rarely needs more than one more
      // step), never beyond what the limits allow.
      std::string len = t->resp.Get("Content-Length");
      std::size_t want = 0;
      auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), want);
      // Content-Length must parse as a whole decimal number. A missing header (Get returns "") or
      // a value like "12a" reserves nothing, and so does a HEAD reply.
      if (!t->head && ec == std::errc() && p == len.data() + len.size()) {
        // The early failure applies only to an unencoded body. An encoded body's decoded size is
        // unknown, so onBody checks it instead. Example: limit 1000 and Content-Length 5000 fail
        // here.
        if (t->bodyLimit != 0 && want > t->bodyLimit && t->resp.Get("Content-Encoding").empty()) {
          t->overLimit = true;
          return 0;  // fails the transfer at once: the body cannot fit
        }
        // Without a body limit, the cap is 64 MiB. Example: with no limits, Content-Length 10 MiB
        // reserves 10 MiB and 1 GiB reserves 64 MiB.
        std::size_t cap = t->bodyLimit != 0 ? t->bodyLimit : std::size_t{64} << 20;
        if (t->opts->max_body != 0) cap = std::min(cap, t->opts->max_body);
        t->resp.body.reserve(std::min(want, cap));
        // Written once, front to back.
        rt::PreferHugePages(t->resp.body.data(), t->resp.body.capacity());
      }
    }
    return size * n;
  }
  auto colon = line.find(':');
  // Lines without a colon are ignored. The name is kept as sent, and leading blanks and tabs are
  // cut from the value.
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->resp.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * n;
}

// Receives the decoded bytes, since Do asks libcurl to decode content encodings, so both limits
// count decoded size.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  std::size_t cut = t->opts->max_body;
  // Example: max_body 10, 8 bytes held, a 5-byte chunk arrives; 2 bytes are appended and the body
  // is marked truncated. Returning 0 makes libcurl report CURLE_WRITE_ERROR, which Do turns back
  // into success.
  if (cut != 0 && t->resp.body.size() + len > cut) {
    t->resp.body.append(data, cut - t->resp.body.size());
    t->resp.truncated = true;
    return 0;  // stops the transfer; reported as a cut body, not an error
  }
  // The max_body cut is checked first, so a body that reaches both limits ends as truncated, not
  // as an error.
  if (t->bodyLimit != 0 && t->resp.body.size() + len > t->bodyLimit) {
    t->overLimit = true;
    return 0;
  }
  t->resp.body.append(data, len);
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Any nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
  return t->ctx->Done() ? 1 : 0;
}

// Lets a context's cancellation wake a transfer that waits in
// curl_multi_poll. The cancel callback may still run after its registration
// is dropped, so it reaches the multi handle only under the lock, and only
// while the handle lives.
struct Waker {
  std::mutex mu;
  CURLM* multi = nullptr;
  void wake() {
    std::lock_guard lk(mu);
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  void detach() {
    std::lock_guard lk(mu);
    multi = nullptr;
  }
};

// Runs one transfer to its end; returns curl's result. Cancelling `ctx`
// ends it at once with CURLE_ABORTED_BY_CALLBACK.
CURLcode perform(CURL* h, const rt::Context& ctx) {
  // Driving the single easy handle through a multi handle lets curl_multi_wakeup interrupt the
  // wait in curl_multi_poll.
  CURLM* m = curl_multi_init();
  if (m == nullptr) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(m, h);
  // The callback holds the Waker by shared_ptr, so a late call still finds a live mutex after
  // perform has returned.
  auto waker = std::make_shared<Waker>();
  waker->multi = m;
  auto reg = ctx.OnDone([waker] { waker->wake(); });
  CURLcode rc = CURLE_OK;
  bool finished = false;
  while (!finished) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // Drains every queued message. A DONE message carries the easy handle's result.
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        rc = msg->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (running == 0) {  // ended without a result: never wait on nothing
      rc = CURLE_FAILED_INIT;
      break;
    }
    // Checked before each wait, so a cancel that came just after the last wait is not slept
    // through.
    if (ctx.Done()) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // libcurl shortens the wait to its own next timer; a cancel wakes it.
    mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  // Detaching comes before cleanup, so a late wake never touches a freed multi handle.
  waker->detach();
  reg.Reset();
  curl_multi_remove_handle(m, h);
  curl_multi_cleanup(m);
  return rc;
}

rt::Error transferError(CURLcode rc, const char* errbuf, const rt::Context& ctx, bool ctxLimit,
                        const std::string& prefix, const std::string& url);

bool isRedirect(int status) {
  // Only these codes are followed; 300 and 304, for example, come back as plain responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int kMaxRedirects = 10;

}  // namespace

struct Client::Shared {
  // Every easy handle of this client points at this share.
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  // The access mode is ignored, so shared and exclusive access both take the same mutex.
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
  // The address passed as user data stays fixed because Shared lives behind a unique_ptr and
  // Client cannot be copied.
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  // Cookies are shared between calls only when the cookie jar is on.
  if (opts_.cookies) curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

Client::~Client() { curl_share_cleanup(shared_->share); }

rt::Result<Response> Client::Do(const rt::Context& ctx, const Request& req) const {
  // opWord followed by the quoted URL, rebuilt for each hop.
  auto prefix = fmt::format("{} \"{}\"", opWord(req.method), req.url);
  // A context that is already done fails before anything is sent.
  if (auto err = ctx.Err()) return rt::Fail(rt::Wrap(*err, prefix));
  for (const auto& hd : req.headers) {
    // Every header is checked once, before the first hop; redirects only remove headers.
    if (auto st = CheckHeader(hd.name, hd.value); !st) return rt::Fail(rt::Wrap(st.error(), prefix));
  }

  // Time limit of the whole chain: the earlier of the client's own and the
  // context's deadline.
  auto start = rt::Clock::now();
  std::optional<rt::Clock::time_point> end;
  bool ctxLimit = false;
  if (opts_.timeout) end = start + *opts_.timeout;
  // Example: a 30 s client timeout and a context deadline 10 s away give the context's deadline.
  // ctxLimit then makes a libcurl timeout report the context's own error.
  if (auto dl = ctx.Deadline(); dl && (!end || *dl < *end)) {
    end = *dl;
    ctxLimit = true;
  }

  Hop hop{.method = req.method,
          .url = req.url,
          .headers = req.headers,
          .body = req.body ? &*req.body : nullptr,
          .basic = req.basic_auth ? &*req.basic_auth : nullptr};
  // Fixed for the whole chain, so credentials are compared with the first request, not with the
  // previous hop.
  const Origin first = originOf(req.url);
  for (int redirects = 0;; ++redirects) {
    // Each hop gets a new Transfer, but start stays the chain's start, so headers_elapsed counts
    // from the first request.
    Transfer t{.opts = &opts_, .ctx = &ctx, .bodyLimit = req.body_limit, .head = hop.method == "HEAD", .start = start};
    CURL* h = curl_easy_init();
    if (h == nullptr) return rt::Fail(prefix + ": cannot create a transfer");
    // Zeroed, so an empty message falls back to curl_easy_strerror.
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);  // send the path exactly as given
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // An empty string makes libcurl offer the encodings it supports and decode the reply body.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Without this, libcurl never calls onProgress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (opts_.insecure) {
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    }
    // The proxy is decided here for every hop, so libcurl's own reading of
    // the environment (lower-case http_proxy only, loopback included) never
    // applies.
    Origin here = originOf(hop.url);
    // An empty proxy string makes libcurl use no proxy, even if the environment names one.
    std::string proxy = opts_.no_proxy ? "" : ProxyFor(here.scheme, here.host, here.port, [](const char* k) {
      return std::getenv(k);
    });
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // An empty file name turns on the cookie engine without reading any file.
    if (opts_.cookies) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    if (end) {
      // Each hop gets only what is left of the chain's time. At least 1 ms is set because libcurl
      // treats 0 as no timeout. Example: a deadline already past gives 1 ms, which times out at
      // once.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - rt::Clock::now()).count();
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left)));
    }

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    for (const auto& hd : hop.headers) {
      if (iequals(hd.name, "Content-Type")) hasContentType = true;
      // libcurl sends "Name;" as a header with an empty value, while "Name:" would only remove a
      // header of its own.
      std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
      headers = curl_slist_append(headers, line.c_str());
    }
    // An empty value removes the header libcurl would add itself: Expect always, and the default
    // form Content-Type unless the caller set one.
    headers = curl_slist_append(headers, "Expect:");
    if (!hasContentType) headers = curl_slist_append(headers, "Content-Type:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    if (hop.basic != nullptr) {
      curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(h, CURLOPT_USERNAME, hop.basic->first.c_str());
      curl_easy_setopt(h, CURLOPT_PASSWORD, hop.basic->second.c_str());
    }
    if (hop.body != nullptr) {
      // The size is set explicitly so a body holding NUL bytes is sent whole. CUSTOMREQUEST keeps
      // the caller's method, since POSTFIELDS would otherwise make it a POST.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body->data());
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    } else if (hop.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }

    CURLcode rc = perform(h, ctx);
    long status = 0;
    // The URLs are copied before cleanup because their strings belong to the handle. REDIRECT_URL
    // gives the Location libcurl would follow, which this loop follows itself.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* info = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &info);
    if (info != nullptr) t.resp.effective_url = info;
    std::string location;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &info) == CURLE_OK && info != nullptr) location = info;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);

    // The write error that onBody causes to cut the body counts as success.
    if (rc == CURLE_WRITE_ERROR && t.resp.truncated) rc = CURLE_OK;
    // Checked before rc because exceeding the limit also ends in a write error. The error carries
    // BodyError with the status and header time.
    if (t.overLimit) {
      auto err = rt::Errorf("{}: reply body is larger than the limit of {}", prefix, FormatSize(req.body_limit));
      return rt::Fail(rt::Error::WrappingWithData(err.Text(), err, BodyError(t.lastStatus, t.resp.headers_elapsed)));
    }
    // A failure after the final headers carries BodyError, so the caller still sees the status.
    if (rc != CURLE_OK && t.inBody) {
      auto err = transferError(rc, errbuf, ctx, ctxLimit, prefix, hop.url);
      return rt::Fail(rt::Error::WrappingWithData(err.Text(), err, BodyError(t.lastStatus, t.resp.headers_elapsed)));
    }
    if (rc != CURLE_OK) return rt::Fail(transferError(rc, errbuf, ctx, ctxLimit, prefix, hop.url));
    t.resp.status = static_cast<int>(status);
    // HTTP/2 has no reason phrase on the status line.
    if (t.resp.status_text.empty() || t.resp.status_text == std::to_string(status)) {
      t.resp.status_text = StatusText(t.resp.status);
    }
    // The reply is returned as is when redirects are off, the status is not a redirect, or there
    // is no Location.
    if (!opts_.follow_redirects || !isRedirect(t.resp.status) || location.empty()) return std::move(t.resp);

    // The next hop.
    if (redirects == kMaxRedirects) {
      return rt::Fail(fmt::format("{}: stopped after {} redirects", prefix, kMaxRedirects));
    }
    Origin next = originOf(location);
    if (next.scheme != "http" && next.scheme != "https") {
      // The error names the rejected location and the method of the hop that received it.
      return rt::Fail(fmt::format("{} \"{}\": unsupported protocol scheme", opWord(hop.method), location));
    }
    // 301, 302 and 303 continue as GET (HEAD stays HEAD) without body or Content-Type; 307 and 308
    // keep everything.
    if (t.resp.status <= 303) {
      // The body answered a POST (or the like); what follows is fetched.
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body = nullptr;
      std::erase_if(hop.headers, [](const Header& hd) { return iequals(hd.name, "Content-Type"); });
    }
    if (!next.same(first)) {
      hop.basic = nullptr;
      // Header names are compared without regard to case, so any spelling of Authorization is
      // removed.
      std::erase_if(hop.headers, [](const Header& hd) { return iequals(hd.name, "Authorization"); });
    }
    hop.url = std::move(location);
    // Later errors name the new method and URL.
    prefix = fmt::format("{} \"{}\"", opWord(hop.method), hop.url);
  }
}

namespace {

rt::Error transferError(CURLcode rc, const char* errbuf, const rt::Context& ctx, bool ctxLimit,
                        const std::string& prefix, const std::string& url) {
  if (rc == CURLE_ABORTED_BY_CALLBACK || (rc == CURLE_OPERATION_TIMEDOUT && ctxLimit)) {
    // A cancel, or a timeout set by the context's deadline, reports the context's own error. If
    // the context has none yet, the matching sentinel is used.
    auto err = ctx.Err().value_or(rc == CURLE_OPERATION_TIMEDOUT ? rt::ErrDeadlineExceeded : rt::ErrCanceled);
    return rt::Wrap(err, prefix);
  }
  // libcurl's specific message is preferred over the generic text for the code.
  std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
  auto hp = originOf(url);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      // Reached only when the timeout came from the client's own limit, not from the context.
      return rt::Error::Wrapping(prefix + ": context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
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

}  // namespace

std::vector<std::string> Response::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers) {
    // Every match is kept, in the order received.
    if (iequals(h.name, name)) out.push_back(h.value);
  }
  return out;
}

std::string Response::Get(std::string_view name) const {
  for (const auto& h : headers) {
    // An absent header and one with an empty value both give "".
    if (iequals(h.name, name)) return h.value;
  }
  return "";
}

}  // namespace httpc
