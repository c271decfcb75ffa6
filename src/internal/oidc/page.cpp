/*
 * Builds the HTML page a browser shows when a sign-in redirect reaches the loopback server, and
 * also masks token values in token-endpoint replies. Each outcome function fills a callbackView
 * with its text, progress steps, request fields and accent colours. writeCallbackPage then checks
 * the colours and the error link, turns the view into mustache data with a boolean flag for each
 * optional section, and renders it with one cached template. Hints come from two fixed tables:
 * exact OAuth error codes from the redirect, and substrings of a failed code exchange's error
 * text. redactTokens stands apart and works by scanning the text.
 */
#include "internal/oidc/page.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include <kainjow/mustache.hpp>
#include <re2/re2.h>

#include "rt/strconv.hpp"

namespace oidc {
namespace {

// The failure pair fills --status in the light and dark schemes; a view that leaves its accents
// empty gets the OK pair in writeCallbackPage.
constexpr const char* kFailAccent = "#dc2626";
constexpr const char* kFailAccentDark = "#f87171";
constexpr const char* kOKAccent = "#16b364";
constexpr const char* kOKAccentDark = "#3dd68c";

// Keyed by the OAuth error code of the redirect. providerErrorHint matches a code exactly and
// case-sensitively, so an unlisted or differently cased code finds no entry.
const std::array<std::pair<const char*, const char*>, 10> kProviderErrorHints{{
    {"invalid_request", "The authorization request was malformed or missing a parameter the provider requires."},
    {"unauthorized_client",
     "This client id exists but is not allowed to run the authorization-code flow. Enable it on the app client, or "
     "check oidc_client_id."},
    {"access_denied", "You, or a provider policy, declined the sign-in. Nothing is wrong with the qv configuration."},
    {"unsupported_response_type",
     "The provider will not issue an authorization code to this client. Enable the code grant on the app client."},
    {"invalid_scope",
     "The provider rejected one of the requested scopes. They come from scopes_supported in the API's "
     "protected-resource metadata."},
    {"server_error", "The identity provider failed internally. Retrying usually works."},
    {"temporarily_unavailable", "The identity provider is overloaded or in maintenance. Try again shortly."},
    {"login_required", "The provider needed an interactive sign-in that did not complete."},
    {"consent_required", "The provider needs consent that was not granted."},
    {"invalid_client", "The provider does not recognise this client id. Check oidc_client_id against the app client."},
}};

// The "x509" and "certificate" entries below both use this text, so either wording of a TLS
// failure gets the same hint.
constexpr const char* kTLSHint =
    "TLS verification failed against the token endpoint. On a self-signed deployment, run qv with --insecure.";

// Each key is matched as a substring of the lower-cased error text, in this order, and the first
// hit wins: a text holding both "invalid_grant" and "x509" gets the invalid_grant hint. A key with
// an upper-case letter could never match.
const std::array<std::pair<const char*, const char*>, 10> kExchangeHints{{
    {"invalid_grant",
     "The code was rejected: it has already been used, it expired, or the redirect URI and PKCE verifier did not "
     "match the ones sent to the authorization endpoint."},
    {"invalid_client",
     "The token endpoint did not accept this client. A confidential client requires a secret, which qv does not "
     "hold — register the CLI as a public client."},
    {"unauthorized_client", "This client is not allowed to use the authorization-code grant at the token endpoint."},
    {"invalid_request", "The token request was missing or repeating a parameter the provider requires."},
    {"unsupported_grant_type", "The provider does not have the authorization-code grant enabled for this client."},
    {"x509", kTLSHint},
    {"certificate", kTLSHint},
    {"no such host", "The token endpoint hostname did not resolve from this machine."},
    {"connection refused", "Nothing answered at the token endpoint from this machine."},
    {"context deadline exceeded", "The token endpoint did not respond in time."},
}};

// Always four progress rows. The first three are always ok; only the last takes the caller's note
// and state. The state is passed on unchanged, and writeCallbackPage shows any value other than
// "ok" or "failed" as pending.
std::vector<callbackStep> steps(const std::string& lastState, const std::string& lastNote) {
  return {{"Found your identity provider", "", "ok"},
          {"Signed in at the provider", "", "ok"},
          {"Returned an authorization code to qv", "", "ok"},
          {"Exchanged the code for tokens", lastNote, lastState}};
}

// Colours go into the style sheet: only plain hex colours are let through.
bool safeColour(const std::string& c) {
  // FullMatch needs the whole string to be "#" followed by 3 to 8 hex digits. "#abc" and "#16b364"
  // pass; "16b364", "#12" and "#fff;x:y" fail.
  static const RE2 re("#[0-9A-Fa-f]{3,8}");
  return RE2::FullMatch(c, re);
}

// The engine HTML-escapes {{name}} values. {{#x}}...{{/x}} shows a block when x is true or a
// non-empty list, and {{^ok}} draws the warning icon when ok is false. The accents are placed
// inside the style block, where HTML escaping does not stop CSS from being injected, so
// writeCallbackPage checks the colours first.
const char* kTemplate = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}} — Trevisk</title>
<style>
:root{--bg:#ffffff;--card:#ffffff;--rule:rgba(10,14,13,.1);--ink:#0a0e0d;--muted:#64748b;--brand:#16b364;--status:{{accent}}}
@media (prefers-color-scheme: dark){:root{--bg:#0a0e0d;--card:#101513;--rule:rgba(255,255,255,.1);--ink:#ffffff;--muted:#94a3b8;--brand:#3dd68c;--status:{{accentDark}}}}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;background:var(--bg);color:var(--ink);font:15px/1.5 Aeonik,-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
.card{width:100%;max-width:440px;padding:44px 40px 36px;background:var(--card);border:1px solid var(--rule);border-radius:12px;box-shadow:0 8px 30px rgba(0,0,0,.08);text-align:center}
.logo{display:flex;align-items:center;justify-content:center;gap:11px;margin-bottom:28px}
.logo .mark{width:30px;height:30px;color:var(--brand)}
.logo .word{height:15px;color:var(--ink)}
.icon{width:56px;height:56px;color:var(--status);margin:0 auto 16px}
h1{font-size:22px;font-weight:500;margin:0 0 8px}
p{margin:0}
.mono{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,"Liberation Mono",monospace}
ol{list-style:none;padding:20px 0 0;margin:22px 0 0;border-top:1px solid var(--rule);text-align:left}
li{display:flex;gap:10px;margin:6px 0}
li .g{width:16px;flex:none}
li.ok .g{color:var(--brand)}
li.failed .g{color:var(--status)}
li.pending .g{color:var(--muted)}
li.failed .l,li.pending .l{color:var(--muted)}
li .n{display:block;font-size:12px;color:var(--muted);word-break:break-all}
.detail{margin-top:22px;padding:12px 14px;border:1px solid var(--rule);border-radius:8px;text-align:left;font-size:13px;word-break:break-all}
.hint{margin-top:20px;color:var(--muted)}
.link{margin-top:14px}
.link a{color:var(--status)}
dl{margin:22px 0 0;padding-top:20px;border-top:1px solid var(--rule);text-align:left;display:grid;grid-template-columns:auto 1fr;gap:6px 14px;font-size:13px}
dt{color:var(--muted)}
dd{margin:0;word-break:break-all}
</style>
</head>
<body>
<main class="card">
<div class="logo">
<svg class="mark" viewBox="0 0 30 30" aria-hidden="true"><path fill="currentColor" d="M4 5h22v5H17.5v16h-5V10H4z"/></svg>
<svg class="word" viewBox="0 0 86 15" role="img" aria-label="Trevisk"><text x="0" y="13" fill="currentColor" font-size="15" font-weight="600" font-family="inherit">Trevisk</text></svg>
</div>
<svg class="icon" viewBox="0 0 56 56" aria-hidden="true"><circle cx="28" cy="28" r="27" fill="currentColor" opacity=".12"/>{{#ok}}<path d="M17 29l7 7 15-16" fill="none" stroke="currentColor" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>{{/ok}}{{^ok}}<path d="M28 15v17" stroke="currentColor" stroke-width="4" stroke-linecap="round"/><circle cx="28" cy="40" r="2.6" fill="currentColor"/>{{/ok}}</svg>
<h1>{{title}}</h1>
<p>{{message}}</p>
{{#hasSteps}}<ol>{{#steps}}<li class="{{cls}}"><span class="g">{{glyph}}</span><span class="l">{{label}}{{#hasNote}}<span class="n mono">{{note}}</span>{{/hasNote}}</span></li>{{/steps}}</ol>{{/hasSteps}}
{{#hasDetail}}<p class="detail mono">{{detail}}</p>{{/hasDetail}}
{{#hasHint}}<p class="hint">{{hint}}</p>{{/hasHint}}
{{#hasErrorURI}}<p class="link"><a href="{{errorURI}}" rel="noreferrer noopener" target="_blank">What your identity provider says about this error</a></p>{{/hasErrorURI}}
{{#hasFields}}<dl>{{#fields}}<dt>{{key}}</dt><dd class="mono">{{value}}</dd>{{/fields}}</dl>{{/hasFields}}
</main>
</body>
</html>
)HTML";

// Parsed once, on the first call, and shared after that; since C++11 the first initialisation of a
// function-local static is thread-safe.
const kainjow::mustache::mustache& pageTemplate() {
  static const kainjow::mustache::mustache tmpl(kTemplate);
  return tmpl;
}

}  // namespace

// A linear scan of the table. An unknown code gives "", and providerErrorView replaces that with a
// generic hint.
std::string providerErrorHint(const std::string& code) {
  for (const auto& [c, h] : kProviderErrorHints) {
    if (code == c) return h;
  }
  return "";
}

// The text is lower-cased so fragments match in any case. For example, "Post ...: x509:
// certificate signed by unknown authority" matches "x509" and gets the TLS hint. Text that matches
// no fragment gets the generic fallback, never "".
std::string exchangeHint(const rt::Error& err) {
  std::string text = rt::ToLower(err.Text());
  for (const auto& [frag, hint] : kExchangeHints) {
    if (text.find(frag) != std::string::npos) return hint;
  }
  return "The authorization succeeded, so this is between qv and the token endpoint rather than your sign-in. The "
         "terminal has the full response.";
}

std::string safeErrorURI(const std::string& uri) {
  static const RE2 re(R"((?i)(https?)://([^/?#\s]+)([^\s]*))");
  std::string scheme, host, rest;
  if (!RE2::FullMatch(uri, re, &scheme, &host, &rest)) return "";
  return rt::ToLower(scheme) + "://" + host + rest;
}

// Client ID, Redirect URI and Issuer always appear, even when empty; Scopes and Resource appear
// only when set.
std::vector<callbackField> requestFields(const std::string& redirectURI, const Config& cfg) {
  std::vector<callbackField> f{{"Client ID", cfg.ClientID}, {"Redirect URI", redirectURI}, {"Issuer", cfg.Issuer}};
  if (!cfg.Scopes.empty()) {
    std::string joined;
    // Joined with single spaces and no trailing space: {"openid", "email"} gives "openid email".
    for (const auto& s : cfg.Scopes) joined += (joined.empty() ? "" : " ") + s;
    f.push_back({"Scopes", joined});
  }
  if (!cfg.Resource.empty()) f.push_back({"Resource", cfg.Resource});
  return f;
}

callbackView stateMismatchView(const std::vector<callbackField>& fields) {
  return {.Title = "Sign-in could not be completed",
          .Message = "The response did not match the request that started it.",
          .Hint = "This happens when an older sign-in tab finishes after a newer one, or when the redirect is "
                  "replayed. Close this tab and run `qv auth login` again.",
          .Fields = fields,
          .Accent = kFailAccent,
          .AccentDark = kFailAccentDark,
          .OK = false};
}

callbackView providerErrorView(const std::string& error, const std::string& description, const std::string& errorURI,
                               const std::vector<callbackField>& fields) {
  // An unlisted code still gets a generic hint, so the hint section always shows on this page.
  std::string hint = providerErrorHint(error);
  if (hint.empty()) hint = "The provider rejected the authorization request. The terminal has the full response.";
  // Detail is "error: description", or just the code when the description is empty:
  // ("access_denied", "") gives "access_denied". The error link is cleaned here and cleaned again
  // at render time.
  return {.Title = "Sign-in was not completed",
          .Message = "Your identity provider rejected the request.",
          .Detail = description.empty() ? error : error + ": " + description,
          .Hint = hint,
          .ErrorURI = safeErrorURI(errorURI),
          .Fields = fields,
          .Accent = kFailAccent,
          .AccentDark = kFailAccentDark,
          .OK = false};
}

// The last step is marked failed with the token endpoint as its note. Detail is the raw error
// text, and exchangeHint supplies the hint.
callbackView exchangeFailedView(const rt::Error& err, const std::string& tokenEndpoint,
                                const std::vector<callbackField>& fields) {
  return {.Title = "Signed in, but qv could not collect your tokens",
          .Message = "Your identity provider accepted the sign-in and issued an authorization code. Exchanging that "
                     "code for a token failed.",
          .Detail = err.Text(),
          .Steps = steps("failed", tokenEndpoint),
          .Hint = exchangeHint(err),
          .Fields = fields,
          .Accent = kFailAccent,
          .AccentDark = kFailAccentDark,
          .OK = false};
}

// The accents are left empty, so writeCallbackPage fills in the OK pair.
callbackView signedInView(const std::string& tokenEndpoint) {
  return {.Title = "You're signed in",
          .Message = "Return to your terminal — qv has what it needs. You can close this tab.",
          .Steps = steps("ok", tokenEndpoint),
          .OK = true};
}

// The last step is pending and has no note; OK is true, so the page shows the check icon.
callbackView stillWorkingView() {
  return {.Title = "Authorization complete",
          .Message = "Return to your terminal — qv is finishing the sign-in there.",
          .Steps = steps("pending", ""),
          .OK = true};
}

// Works on a copy, so defaulting and checking the colours never changes the caller's view.
pageReply writeCallbackPage(int status, const callbackView& in) {
  callbackView v = in;
  // Empty accents take the OK pair first. A non-empty but invalid accent is then replaced by the
  // pair that matches OK, so "red" on a failure view becomes kFailAccent.
  if (v.Accent.empty()) v.Accent = kOKAccent;
  if (v.AccentDark.empty()) v.AccentDark = kOKAccentDark;
  // A colour that is not a plain hex value would land raw in the style sheet.
  if (!safeColour(v.Accent)) v.Accent = v.OK ? kOKAccent : kFailAccent;
  if (!safeColour(v.AccentDark)) v.AccentDark = v.OK ? kOKAccentDark : kFailAccentDark;

  using kainjow::mustache::data;
  data d;
  d.set("title", v.Title);
  d.set("message", v.Message);
  d.set("accent", v.Accent);
  d.set("accentDark", v.AccentDark);
  // ok is a real boolean because it picks between the {{#ok}} check icon and the {{^ok}} warning
  // icon.
  d.set("ok", v.OK ? data(data::type::bool_true) : data(data::type::bool_false));
  d.set("detail", v.Detail);
  d.set("hint", v.Hint);
  // Cleaned again here so that a view built without providerErrorView can still only link to
  // http(s). The cleaned value both fills the href and decides hasErrorURI.
  std::string errorURI = safeErrorURI(v.ErrorURI);
  d.set("errorURI", errorURI);
  // Sections are shown by flags: the template engine treats any text, even
  // an empty one, as present.
  auto flag = [](bool b) { return kainjow::mustache::data(b ? data::type::bool_true : data::type::bool_false); };
  d.set("hasDetail", flag(!v.Detail.empty()));
  d.set("hasHint", flag(!v.Hint.empty()));
  d.set("hasErrorURI", flag(!errorURI.empty()));
  data stepList{data::type::list};
  for (const auto& s : v.Steps) {
    data item;
    // Any state other than "ok" or "failed", including "" and "pending", renders as pending with a
    // dot glyph; the class also picks the row's CSS colour.
    std::string cls = s.State == "ok" || s.State == "failed" ? s.State : "pending";
    item.set("cls", cls);
    item.set("glyph", cls == "ok" ? "✓" : cls == "failed" ? "✕" : "•");
    item.set("label", s.Label);
    item.set("note", s.Note);
    item.set("hasNote", flag(!s.Note.empty()));
    stepList.push_back(item);
  }
  // hasSteps and hasFields hide the ol and dl wrappers when empty; without them an empty list
  // would still draw its top rule.
  d.set("hasSteps", v.Steps.empty() ? data(data::type::bool_false) : data(data::type::bool_true));
  d.set("steps", stepList);
  data fieldList{data::type::list};
  for (const auto& f : v.Fields) {
    data item;
    item.set("key", f.Key);
    item.set("value", f.Value);
    fieldList.push_back(item);
  }
  d.set("hasFields", v.Fields.empty() ? data(data::type::bool_false) : data(data::type::bool_true));
  d.set("fields", fieldList);

  // Renders a copy of the cached template. If the copy then reports itself invalid, the reply
  // becomes plain text holding only the title, and the caller's status is kept.
  kainjow::mustache::mustache tmpl = pageTemplate();
  std::string html = tmpl.render(d);
  if (!tmpl.is_valid()) return {status, "text/plain; charset=utf-8", v.Title + "\n"};
  return {status, "text/html; charset=utf-8", std::move(html)};
}

std::string redactTokens(const std::string& body) {
  // A scan, not a parse: the body may be malformed, cut short at the reply
  // limit, form-encoded or JSON quoted inside JSON, and a token must not
  // show in any of them. Whatever follows a key and a ":" or "=" is masked:
  // a quoted value up to its closing quote (or the end), else a bare word.
  static constexpr std::string_view kKeys[] = {"access_token", "refresh_token", "id_token"};
  // Keys are searched in a per-byte lower-cased copy of the same length, so offsets found in it
  // index body directly and the original case is kept in the output.
  std::string lower = body;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t n = body.size();
  auto skipBlanks = [&](std::size_t k) {
    while (k < n && (body[k] == ' ' || body[k] == '\t' || body[k] == '\r' || body[k] == '\n')) ++k;
    return k;
  };
  // The quote at k: `"`, `'`, or a backslash-escaped `\"`; its length, or 0.
  auto quoteAt = [&](std::size_t k) -> std::size_t {
    if (k < n && (body[k] == '"' || body[k] == '\'')) return 1;
    if (k + 1 < n && body[k] == '\\' && body[k + 1] == '"') return 2;
    return 0;
  };
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  // Each round finds the earliest key at or after i and copies the text before it, then either
  // masks the key's value or steps past the key.
  while (i < n) {
    std::size_t at = std::string::npos, keyLen = 0;
    for (auto key : kKeys) {
      // find's npos is never below the starting value of at, so a key that is absent is skipped
      // and the earliest match wins.
      if (auto p = lower.find(key, i); p < at) {
        at = p;
        keyLen = key.size();
      }
    }
    if (at == std::string::npos) {
      out.append(body, i);
      break;
    }
    std::size_t k = at + keyLen;
    // A closing quote right after the key is skipped, so both access_token= and "access_token":
    // reach the separator.
    k += quoteAt(k);
    k = skipBlanks(k);
    // When no ":" or "=" follows, as in "access_token_type", the key is copied unchanged and the
    // scan resumes after it.
    if (k >= n || (body[k] != ':' && body[k] != '=')) {
      out.append(body, i, at + keyLen - i);
      i = at + keyLen;
      continue;
    }
    k = skipBlanks(k + 1);
    // Everything up to the value, including the separator and blanks, is kept as it is.
    out.append(body, i, k - i);
    // Trace: {"access_token": "abc"} copies up to the opening quote, then writes "[redacted]" and
    // the closing quote, giving {"access_token": "[redacted]"}.
    if (std::size_t q = quoteAt(k); q != 0) {
      std::string_view quote(body.data() + k, q);
      std::size_t e = k + q;
      while (e < n && std::string_view(body).substr(e, q) != quote) e += (q == 1 && body[e] == '\\') ? 2 : 1;
      out.append(quote);
      out += "[redacted]";
      // An unterminated value, such as in a body cut short, is masked to the end and no closing
      // quote is added.
      if (e < n) out.append(quote);
      i = std::min(n, e + q);
      continue;
    }
    std::size_t e = k;
    while (e < n && std::string_view(",;&}]<\"' \t\r\n").find(body[e]) == std::string_view::npos) ++e;
    if (e > k) out += "[redacted]";
    i = e;
  }
  return out;
}

}  // namespace oidc
