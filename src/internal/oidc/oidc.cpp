/*
 * Runs the command-line OpenID Connect sign-in and keeps its tokens usable. Login discovers the
 * provider, opens a loopback callback server, builds a PKCE and state-protected authorization URL,
 * and starts the browser on another thread. It then waits for the callback handler to pass the
 * code over a channel and trades the code through tokenRequest. Refresh reuses tokenRequest for
 * the refresh-token grant. The signIn object is shared by Login and the handler: it carries the
 * code one way and the result page the other, so the browser learns the outcome of the exchange.
 */
#include "internal/oidc/oidc.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "internal/oidc/callback_server.hpp"
#include "internal/oidc/oidc_internal.hpp"
#include "internal/oidc/page.hpp"
#include "rt/chan.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"

extern char** environ;

namespace oidc {

// Returned for an invalid_grant reply and for a refresh attempt with no refresh token, so callers
// can tell a dead session from other failures.
const rt::Error ErrRefreshRejected("oidc: refresh token rejected (invalid_grant)");

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultCallbackPort = 49876;
constexpr std::size_t kTokenReplyLimit = 1024 * 1024;

using internal::defaultClient;
using internal::isHTTPURL;

// Encodes with the base64url alphabet and no padding: 32 bytes give 10 full groups (40 characters)
// plus 2 leftover bytes (3 characters), 43 in all.
std::string base64url(const unsigned char* data, std::size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < n; i += 3) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte yields two characters and two leftover bytes yield three; no '=' is
  // appended.
  if (n - i == 1) {
    unsigned v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (n - i == 2) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Strict unpadded base64url: padding or any other character is refused.
std::optional<std::string> decodeBase64url(std::string_view s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // A length of 1 mod 4 leaves a lone 6-bit character that cannot form a byte, so it is refused
  // before decoding.
  if (s.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  // Each character adds 6 bits; a byte is emitted once 8 are held, so 4 characters yield 3 bytes.
  // Only the low bits of acc are read, so its growth past 32 bits does not matter.
  for (char c : s) {
    int v = val(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Leftover bits must be zero, as a strict decoder requires.
  if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// 32 random bytes give a 43-character token, used both for the state value and for the PKCE
// verifier.
rt::Result<std::string> randomToken() {
  unsigned char buf[32];
  if (RAND_bytes(buf, sizeof buf) != 1) return rt::Fail("read random bytes: the system's random source failed");
  return base64url(buf, sizeof buf);
}

struct pkcePair {
  std::string verifier, challenge;
};

// The challenge is the SHA-256 of the verifier's text, base64url-encoded, which matches the S256
// method that Login advertises.
rt::Result<pkcePair> pkce() {
  auto v = randomToken();
  if (!v) return rt::Fail(v.error());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(v->data()), v->size(), digest);
  return pkcePair{*v, base64url(digest, sizeof digest)};
}

// Starts the desktop's URL opener without a shell and without waiting for it.
rt::Status openBrowser(const std::string& url) {
  // Only http and https URLs reach the opener, so no other scheme is handed to the desktop.
  if (!isHTTPURL(url)) return rt::Fail(rt::Errorf("refusing to open {}: not an http or https URL", rt::Quote(url)));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // All three standard streams go to /dev/null so the opener's output cannot mix with the terminal
  // prompt.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return rt::Fail(fmt::format("exec: \"{}\": {}", prog, std::strerror(rc)));
  try {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it whenever it ends
  } catch (const std::system_error&) {
    // Left unreaped until qv exits.
  }
  return {};
}

struct listener {
  std::unique_ptr<callbackServer> server;
  std::string redirectURI;
};

// Port 0 means the default; the redirect URI always names localhost and the chosen port, and Login
// sends that same URI in both the authorization query and the code exchange.
rt::Result<listener> listen(int port) {
  if (port == 0) port = kDefaultCallbackPort;
  if (port < 1 || port > 65535) return rt::Fail(rt::Errorf("oidc login: callback port {} is out of range", port));
  auto srv = callbackServer::listen(port);
  if (!srv) {
    return rt::Fail(rt::Error::Wrapping(
        fmt::format("callback port {} is in use ({}) — close whatever is listening, or set a different "
                    "`oidc_callback_port`",
                    port, srv.error().Text()),
        srv.error()));
  }
  return listener{std::move(*srv), fmt::format("http://localhost:{}/callback", port)};
}

std::string pathOf(const std::string& url) {
  auto scheme = url.find("://");
  auto start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (start == std::string::npos) return "/";
  auto end = url.find_first_of("?#", start);
  std::string p = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return p.empty() ? "/" : p;
}

// An endpoint may carry a query of its own (a tenant, a policy): ours joins
// it with "&".
std::string withQuery(const std::string& endpoint, const std::string& query) {
  if (endpoint.find('?') == std::string::npos) return endpoint + "?" + query;
  if (endpoint.ends_with('?') || endpoint.ends_with('&')) return endpoint + query;
  return endpoint + "&" + query;
}

// Returns the first value for the key, or "" when the key is absent, so a missing state or code
// compares as the empty string.
std::string firstValue(const std::vector<std::pair<std::string, std::string>>& q, std::string_view key) {
  for (const auto& [k, v] : q) {
    if (k == key) return v;
  }
  return "";
}

rt::Result<Token> tokenRequest(const rt::Context& ctx, const std::string& endpoint,
                               std::vector<std::pair<std::string, std::string>> form, const httpc::Client* client) {
  const httpc::Client& base = client != nullptr ? *client : defaultClient();
  // The reply body is capped at 1 MiB on a per-request copy of the caller's client settings.
  httpc::Client limited(internal::limitedOptions(base, kTokenReplyLimit));
  auto resp = limited.Do(ctx, {.method = "POST",
                               .url = endpoint,
                               .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                               .body = httpc::EncodeForm(std::move(form))});
  if (!resp) return rt::Fail(rt::Wrap(resp.error(), "oidc token request"));
  // A reply body is shown in errors only with its secrets removed.
  auto shown = [&] { return redactTokens(std::string(rt::TrimSpace(resp->body))); };
  auto badShape = [&] { return rt::Fail(rt::Errorf("oidc token request: {}: {}", resp->status_text, shown())); };

  auto j = internal::parseJSON(resp->body);
  // A body that is not JSON, or is JSON but not an object, is reported with its status text and
  // redacted body.
  if (!j || !j->is_object()) return badShape();
  Token tok;
  std::string error, description;
  for (auto st : {internal::readString(*j, "access_token", tok.AccessToken),
                  internal::readString(*j, "refresh_token", tok.RefreshToken),
                  internal::readString(*j, "id_token", tok.IDToken), internal::readString(*j, "error", error),
                  internal::readString(*j, "error_description", description)}) {
    if (!st) return badShape();
  }
  // An absent or null expires_in leaves the lifetime at zero, which makes Expiry equal to the time
  // of the reply.
  std::int64_t expiresIn = 0;
  if (auto it = j->find("expires_in"); it != j->end() && !it->is_null()) {
    if (!it->is_number_integer()) return badShape();
    expiresIn = it->get<std::int64_t>();
  }
  // invalid_grant is checked before the HTTP status and maps to ErrRefreshRejected for both the
  // code exchange and the refresh grant.
  if (error == "invalid_grant") return rt::Fail(ErrRefreshRejected);
  if (!error.empty()) return rt::Fail(rt::Errorf("oidc token request: {}: {}", error, description));
  // Tokens travel in header lines (and the refresh token in a form); a line
  // break would let the provider add headers of its own to every request.
  for (const auto& [name, value] : {std::pair{"access_token", &tok.AccessToken}, {"refresh_token", &tok.RefreshToken}}) {
    if (value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return rt::Fail(rt::Errorf("oidc token request: the {} in the reply holds a CR, LF or NUL character", name));
    }
  }
  // Success needs both status 200 and a non-empty access token; a 200 reply with no token still
  // fails as a bad shape.
  if (resp->status == 200 && !tok.AccessToken.empty()) {
    tok.Expiry = std::chrono::system_clock::now() + std::chrono::seconds(expiresIn);
    return tok;
  }
  return badShape();
}

// Hand-over between the sign-in and the callback handler.
struct signIn {
  std::string state;
  std::vector<callbackField> fields;
  // Carries the code, or the state or provider error, from the handler to Login.
  rt::Chan<rt::Result<std::string>> callbacks{1};
  // Carries the HTTP status and page from Login to the waiting handler once the exchange is done.
  rt::Chan<std::pair<int, callbackView>> results{1};
  // Signalled once a success page is delivered, so Login waits before the closer shuts the server.
  rt::Chan<bool> pageServed{1};
  // exchange(true) lets only the first delivered page signal pageServed.
  std::atomic<bool> served{false};
};

}  // namespace

bool Token::Valid() const {
  // The 30-second margin means a token that expires within half a minute counts as invalid, so it
  // is replaced before a request can carry it past its expiry.
  return !AccessToken.empty() && std::chrono::system_clock::now() + 30s < Expiry;
}

rt::Result<Token> Login(const rt::Context& ctx, const Opener& opener, std::ostream* out, const httpc::Client* client,
                        const Config& cfg) {
  if (cfg.Issuer.empty() || cfg.ClientID.empty()) return rt::Fail("oidc login: issuer and client id are required");
  // Discovery and binding the port come first, so a busy port or an unreachable issuer fails
  // before any secrets are made.
  auto provider = Discover(ctx, cfg.Issuer, client);
  if (!provider) return rt::Fail(provider.error());
  auto ln = listen(cfg.CallbackPort);
  if (!ln) return rt::Fail(ln.error());
  // Leaving by any path closes the server and its listeners.
  struct closer {
    callbackServer* s;
    ~closer() { s->close(); }
  } closeOnExit{ln->server.get()};

  auto codes = pkce();
  if (!codes) return rt::Fail(codes.error());
  auto state = randomToken();
  if (!state) return rt::Fail(state.error());
  if (!isHTTPURL(provider->AuthorizationEndpoint)) {
    return rt::Fail(rt::Errorf("oidc login: authorization endpoint {} is not an http or https URL",
                               rt::Quote(provider->AuthorizationEndpoint)));
  }

  std::vector<std::string> scopes = cfg.Scopes;
  // The default scopes join into "openid profile email"; the scopes are separated by single spaces
  // with no trailing space.
  if (scopes.empty()) scopes = {"openid", "profile", "email"};
  std::string scope;
  for (const auto& s : scopes) scope += (scope.empty() ? "" : " ") + s;
  std::vector<std::pair<std::string, std::string>> query{{"response_type", "code"},
                                                         {"client_id", cfg.ClientID},
                                                         {"redirect_uri", ln->redirectURI},
                                                         {"scope", scope},
                                                         {"state", *state},
                                                         {"code_challenge", codes->challenge},
                                                         {"code_challenge_method", "S256"}};
  if (!cfg.Audience.empty()) query.emplace_back("audience", cfg.Audience);
  if (!cfg.Resource.empty()) query.emplace_back("resource", cfg.Resource);
  std::string authURL = withQuery(provider->AuthorizationEndpoint, httpc::EncodeForm(query));

  auto si = std::make_shared<signIn>();
  si->state = *state;
  si->fields = requestFields(ln->redirectURI, cfg);
  // The handler runs on the server's side. It checks state first, so a redirect with a wrong or
  // missing state never reaches the token exchange.
  auto served = ln->server->serve(pathOf(ln->redirectURI), [si](const std::string& rawQuery) -> callbackServer::Answer {
    auto q = httpc::ParseQuery(rawQuery);
    if (firstValue(q, "state") != si->state) {
      return {writeCallbackPage(400, stateMismatchView(si->fields)),
              [si] { si->callbacks.TrySend(rt::Fail("oidc login: state mismatch on redirect")); }};
    }
    if (auto err = firstValue(q, "error"); !err.empty()) {
      auto desc = firstValue(q, "error_description");
      return {writeCallbackPage(400, providerErrorView(err, desc, firstValue(q, "error_uri"), si->fields)),
              [si, err, desc] { si->callbacks.TrySend(rt::Fail(rt::Errorf("oidc login: {}: {}", err, desc))); }};
    }
    // The code, or "" if the redirect has none, is sent to Login; the handler then holds the
    // browser request open for up to 20 seconds for the exchange result.
    si->callbacks.TrySend(firstValue(q, "code"));
    pageReply page;
    if (auto r = si->results.RecvFor(20s)) {
      page = writeCallbackPage(r->first, r->second);
    } else {
      // If Login has not answered within 20 seconds, the browser gets a neutral page instead of
      // waiting for ever.
      page = writeCallbackPage(200, stillWorkingView());
    }
    return {std::move(page), [si] {
              if (!si->served.exchange(true)) si->pageServed.TrySend(true);
            }};
  });
  if (!served) return rt::Fail(served.error());

  // Shared with the launch thread, which writes its failure notice under this lock.
  auto outMu = std::make_shared<std::mutex>();
  if (out != nullptr) {
    *out << "Attempting to open your default browser.\nIf the browser does not open, or you are signing in from "
            "another device, open the following URL:\n\n  "
         << style::Sanitize(authURL) << "\n\n";
    out->flush();
  }
  // An empty opener falls back to openBrowser.
  Opener open = opener ? opener : Opener(openBrowser);
  auto launch = [open, authURL, out, outMu] {
    if (auto st = open(authURL); !st && out != nullptr) {
      std::lock_guard lk(*outMu);
      *out << "(could not launch a browser automatically: " << style::Sanitize(st.error().Text()) << ")\n";
      out->flush();
    }
  };
  try {
    std::thread(launch).detach();
  } catch (const std::system_error&) {
    // If no thread can be made, the opener runs inline; this only delays the wait for the callback
    // briefly, since the opener does not wait for the browser.
    launch();  // no task to spare: the opener does not wait for the browser
  }

  auto cb = si->callbacks.RecvCtx(ctx);
  // An empty receive means the context ended first; its error is reported, or ErrCanceled if it
  // names none.
  if (!cb) return rt::Fail(rt::Wrap(ctx.Err().value_or(rt::ErrCanceled), "oidc login"));
  if (!*cb) return rt::Fail(cb->error());

  // The redirect URI must match the one in the authorization request, and the verifier proves this
  // client made the challenge.
  std::vector<std::pair<std::string, std::string>> form{{"grant_type", "authorization_code"},
                                                        {"code", **cb},
                                                        {"redirect_uri", ln->redirectURI},
                                                        {"client_id", cfg.ClientID},
                                                        {"code_verifier", codes->verifier}};
  if (!cfg.Resource.empty()) form.emplace_back("resource", cfg.Resource);
  auto tok = tokenRequest(ctx, provider->TokenEndpoint, std::move(form), client);
  if (!tok) {
    si->results.TrySend({502, exchangeFailedView(tok.error(), provider->TokenEndpoint, si->fields)});
    // Waits up to 2 seconds so the handler can deliver the failure page before the closer shuts
    // the server.
    si->pageServed.RecvFor(2s);
    return rt::Fail(tok.error());
  }
  si->results.TrySend({200, signedInView(provider->TokenEndpoint)});
  si->pageServed.RecvFor(2s);
  // The reply carries no issuer or client id, so they come from the config for later refreshes.
  tok->Issuer = cfg.Issuer;
  tok->ClientID = cfg.ClientID;
  tok->TokenEndpoint = provider->TokenEndpoint;
  return tok;
}

rt::Result<Token> Refresh(const rt::Context& ctx, const Token& old, const httpc::Client* client) {
  // With no refresh token the grant cannot be tried, so this fails as a rejection without any
  // request.
  if (old.RefreshToken.empty()) return rt::Fail(ErrRefreshRejected);
  std::string endpoint = old.TokenEndpoint;
  // A token saved without its endpoint gets it from discovery of the stored issuer.
  if (endpoint.empty()) {
    auto p = Discover(ctx, old.Issuer, client);
    if (!p) return rt::Fail(p.error());
    endpoint = p->TokenEndpoint;
  }
  auto tok = tokenRequest(
      ctx, endpoint, {{"grant_type", "refresh_token"}, {"refresh_token", old.RefreshToken}, {"client_id", old.ClientID}},
      client);
  if (!tok) return rt::Fail(tok.error());
  tok->Issuer = old.Issuer;
  tok->ClientID = old.ClientID;
  tok->TokenEndpoint = endpoint;
  // A provider may omit the refresh or ID token on refresh; the old ones are then kept.
  if (tok->RefreshToken.empty()) tok->RefreshToken = old.RefreshToken;
  if (tok->IDToken.empty()) tok->IDToken = old.IDToken;
  return tok;
}

std::optional<std::map<std::string, Claim>> Claims(const std::string& idToken) {
  auto first = idToken.find('.');
  if (first == std::string::npos) return std::nullopt;
  auto second = idToken.find('.', first + 1);
  // Needs exactly three dot-separated parts; only the middle one, the payload, is decoded, and the
  // signature is not checked.
  if (second == std::string::npos || idToken.find('.', second + 1) != std::string::npos) return std::nullopt;
  auto payload = decodeBase64url(std::string_view(idToken).substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  auto j = internal::parseJSON(*payload);
  if (!j || !j->is_object()) return std::nullopt;
  auto plain = [](const nlohmann::json& v) -> std::string {
    if (v.is_string()) return v.get<std::string>();
    // Numbers go through double, so 7 gives "7" and 1e21 gives "1e+21".
    if (v.is_number()) return rt::FormatFloat(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "<nil>";
    return v.dump();
  };
  std::map<std::string, Claim> out;
  for (const auto& [k, v] : j->items()) {
    Claim c;
    if (v.is_string()) {
      c.kind = Claim::Kind::String;
      c.text = v.get<std::string>();
    } else if (v.is_array()) {
      c.kind = Claim::Kind::List;
      for (const auto& item : v) c.items.push_back(plain(item));
    } else {
      // Numbers, booleans, null and objects keep Kind::Other with their plain text.
      c.text = plain(v);
    }
    out.emplace(k, std::move(c));
  }
  return out;
}

std::string ExpiryString(Time expiry, Time now) {
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(expiry - now);
  // Round to the nearest minute, halves away from zero.
  double minutes = std::round(static_cast<double>(left.count()) / 60e9);
  // Anything that rounds to zero minutes or below counts as expired, so a token with under 30
  // seconds left reads "expired".
  if (minutes <= 0) return "expired";
  std::time_t t = std::chrono::system_clock::to_time_t(expiry);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Eight bytes fit "HH:MM" and its terminating NUL.
  char clock[8];
  std::strftime(clock, sizeof clock, "%H:%M", &tm);
  return fmt::format("expires in {} ({})",
                     rt::FormatDuration(std::chrono::minutes(static_cast<std::int64_t>(minutes))), clock);
}

}  // namespace oidc
