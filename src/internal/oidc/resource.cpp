/*
 * Discovers OAuth protected-resource metadata and OpenID provider configuration over HTTP.
 * DiscoverResource probes the base URL and extra paths without following redirects, looking for a
 * WWW-Authenticate header that names a resource_metadata document. It fetches that document, or
 * falls back to the well-known path, then rejects metadata that names a different resource.
 * Discover fetches the openid-configuration document, requires both endpoints and checks its
 * issuer. The internal helpers parse JSON, read optional string fields and derive clients with a
 * capped body size.
 */
#include <re2/re2.h>

#include "internal/oidc/oidc_internal.hpp"
#include "internal/oidc/oidc.hpp"
#include "rt/strconv.hpp"

namespace oidc {

// DiscoverResource returns this whenever its well-known fallback fails, and the underlying cause
// is dropped.
const rt::Error ErrNoAuthorizationServer("oidc: server does not advertise an authorization server");

namespace internal {

// Parse errors come back as a failed Result carrying the library's message instead of as an
// exception.
rt::Result<nlohmann::json> parseJSON(std::string_view body) {
  try {
    return nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::exception& e) {
    return rt::Fail(e.what());
  }
}

// A missing or null key leaves out unchanged and succeeds; a value of another type fails and names
// the key.
rt::Status readString(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return rt::Fail(fmt::format("field {} is not a string", key));
  out = it->get<std::string>();
  return {};
}

// out is cleared only when an array is present; a non-string element fails midway and leaves out
// partly filled.
rt::Status readStrings(const nlohmann::json& obj, const char* key, std::vector<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_array()) return rt::Fail(fmt::format("field {} is not a list", key));
  out.clear();
  for (const auto& v : *it) {
    if (!v.is_string()) return rt::Fail(fmt::format("field {} holds a value that is not a string", key));
    out.push_back(v.get<std::string>());
  }
  return {};
}

std::string trimTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

bool isHTTPURL(std::string_view u) {
  auto lower = rt::ToLower(u.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

const httpc::Client& defaultClient() {
  static httpc::Client c;
  return c;
}

// Copies the base client's options and overrides only the body cap and the redirect policy.
httpc::Options limitedOptions(const httpc::Client& base, std::size_t maxBody, bool followRedirects) {
  httpc::Options o = base.options();
  o.max_body = maxBody;
  o.follow_redirects = followRedirects;
  return o;
}

}  // namespace internal

namespace {

using internal::trimTrailingSlashes;

// Body caps: probe replies are read only for their headers, while metadata documents get up to 1
// MiB.
constexpr std::size_t kProbeDrain = 64 * 1024;
constexpr std::size_t kDocumentLimit = 1024 * 1024;

const RE2& resourceMetadataPattern() {
  static const RE2 re(R"re((?i)resource_metadata\s*=\s*"([^"]+)")re");
  return re;
}

using internal::defaultClient;
using internal::isHTTPURL;

rt::Result<ResourceMetadata> decodeMetadata(const nlohmann::json& j) {
  if (!j.is_object()) return rt::Fail("expected a JSON object");
  ResourceMetadata md;
  // Every read in the list runs before the loop starts, so all fields are read and the first
  // failure in list order is reported.
  for (auto st : {internal::readString(j, "resource", md.Resource),
                  internal::readStrings(j, "authorization_servers", md.AuthorizationServers),
                  internal::readStrings(j, "scopes_supported", md.ScopesSupported),
                  internal::readStrings(j, "bearer_methods_supported", md.BearerMethodsSupported),
                  internal::readString(j, "jwks_uri", md.JWKSURI), internal::readString(j, "client_id", md.ClientID),
                  internal::readString(j, "audience", md.Audience)}) {
    if (!st) return rt::Fail(st.error());
  }
  return md;
}

rt::Result<ResourceMetadata> fetchResourceMetadata(const rt::Context& ctx, const std::string& url,
                                                   const httpc::Client& client) {
  // The URL may come from a response header, so only http and https are fetched.
  if (!isHTTPURL(url)) return rt::Fail(rt::Errorf("oidc discovery: refusing metadata URL {}: not http or https", rt::Quote(url)));
  httpc::Client limited(internal::limitedOptions(client, kDocumentLimit));
  auto resp = limited.Do(ctx, {.url = url, .headers = {{"Accept", "application/json"}}});
  if (!resp) return rt::Fail(rt::Wrap(resp.error(), "oidc discovery"));
  if (resp->status != 200) return rt::Fail(rt::Errorf("oidc discovery: {} returned {}", url, resp->status_text));
  auto j = internal::parseJSON(resp->body);
  if (!j) return rt::Fail(rt::Wrapf(j.error(), "oidc discovery: {}", url));
  auto md = decodeMetadata(*j);
  if (!md) return rt::Fail(rt::Wrapf(md.error(), "oidc discovery: {}", url));
  // Metadata whose Issuer() is empty is reported as having no authorization_servers.
  if (md->Issuer().empty()) return rt::Fail(rt::Errorf("oidc discovery: {} has no authorization_servers", url));
  return md;
}

}  // namespace

std::string ResourceMetadataURL(const std::vector<httpc::Header>& headers) {
  for (const auto& h : headers) {
    // Header names are compared case-insensitively. The first www-authenticate header that yields
    // a non-empty capture wins.
    if (rt::ToLower(h.name) != "www-authenticate") continue;
    std::string url;
    if (RE2::PartialMatch(h.value, resourceMetadataPattern(), &url) && !url.empty()) return url;
  }
  return "";
}

rt::Result<ResourceMetadata> DiscoverResource(const rt::Context& ctx, const std::string& baseURL,
                                              const httpc::Client* client, const std::vector<std::string>& probes) {
  std::unique_ptr<httpc::Client> own;
  if (client == nullptr) {
    // With no client given, an owned one with a 15 s timeout is used; own keeps it alive until the
    // function returns.
    own = std::make_unique<httpc::Client>(httpc::Options{.timeout = std::chrono::seconds(15)});
    client = own.get();
  }
  // The probes look at the reply itself, a redirect included.
  httpc::Client noRedirect(internal::limitedOptions(*client, kProbeDrain, false));
  std::string base = trimTrailingSlashes(baseURL);
  std::vector<std::string> paths{"/"};
  paths.insert(paths.end(), probes.begin(), probes.end());

  auto checked = [&](rt::Result<ResourceMetadata> md) -> rt::Result<ResourceMetadata> {
    // Metadata that names another resource describes another deployment:
    // tokens obtained for it must not be sent here.
    if (md && !md->Resource.empty() && trimTrailingSlashes(md->Resource) != base) {
      return rt::Fail(rt::Errorf("oidc discovery: the metadata names resource {}, which is not {}",
                                 rt::Quote(md->Resource), rt::Quote(base)));
    }
    return md;
  };

  for (const auto& p : paths) {
    std::string url = base + p;
    auto resp = noRedirect.Do(ctx, {.url = url});
    // A transport failure on any probe ends discovery; a reply with any status just moves on to
    // the next probe.
    if (!resp) return rt::Fail(rt::Wrapf(resp.error(), "oidc discovery: probe {}", url));
    if (auto mdURL = ResourceMetadataURL(resp->headers); !mdURL.empty()) {
      // The metadata fetch uses the caller's client, not the probe client, so its own redirect
      // setting applies.
      return checked(fetchResourceMetadata(ctx, mdURL, *client));
    }
  }
  // Fallback when no probe advertised metadata; any failure here becomes ErrNoAuthorizationServer.
  auto md = fetchResourceMetadata(ctx, base + "/.well-known/oauth-protected-resource", *client);
  if (!md) return rt::Fail(ErrNoAuthorizationServer);
  return checked(std::move(md));
}

rt::Result<Provider> Discover(const rt::Context& ctx, const std::string& issuer, const httpc::Client* client) {
  const httpc::Client& base = client != nullptr ? *client : defaultClient();
  httpc::Client limited(internal::limitedOptions(base, kDocumentLimit));
  std::string url = trimTrailingSlashes(issuer) + "/.well-known/openid-configuration";
  auto resp = limited.Do(ctx, {.url = url});
  if (!resp) return rt::Fail(rt::Wrap(resp.error(), "oidc discovery"));
  if (resp->status != 200) return rt::Fail(rt::Errorf("oidc discovery: {} returned {}", url, resp->status_text));
  auto j = internal::parseJSON(resp->body);
  if (!j) return rt::Fail(rt::Wrap(j.error(), "oidc discovery"));
  if (!j->is_object()) return rt::Fail("oidc discovery: expected a JSON object");
  Provider p;
  // As in decodeMetadata, all four reads run first and the first failure is then returned;
  // jwks_uri may be absent.
  for (auto st : {internal::readString(*j, "issuer", p.Issuer),
                  internal::readString(*j, "authorization_endpoint", p.AuthorizationEndpoint),
                  internal::readString(*j, "token_endpoint", p.TokenEndpoint),
                  internal::readString(*j, "jwks_uri", p.JWKSURI)}) {
    if (!st) return rt::Fail(rt::Wrap(st.error(), "oidc discovery"));
  }
  if (p.AuthorizationEndpoint.empty() || p.TokenEndpoint.empty()) {
    return rt::Fail(rt::Errorf("oidc discovery: {} is missing authorization/token endpoints", url));
  }
  if (trimTrailingSlashes(p.Issuer) != trimTrailingSlashes(issuer)) {
    return rt::Fail(rt::Errorf("oidc discovery: document issuer {} does not match {}", rt::Quote(p.Issuer),
                               rt::Quote(issuer)));
  }
  return p;
}

}  // namespace oidc
