/*
 * Reads, checks and writes the configuration file that holds named contexts, the current context's
 * name and a file-wide theme. Parse refuses invalid UTF-8 and loads YAML with yaml-cpp. It decodes
 * each context through contextFile into a Config, falls back to the flat single-context layout
 * when no contexts were found, and then settles which context is current. Encode renders a File as
 * YAML with contexts in YAMLKeyLess order, and Save creates the directory, follows links and
 * writes the text atomically. The write helpers are load-modify-save cycles: Load, File::Set,
 * optionally switch the current context, then Save the whole file.
 */
#include "internal/config/config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "internal/atomicfile/atomicfile.hpp"
#include "internal/config/key_order.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"

namespace config {
namespace {

// A context mapping as stored.
struct contextFile {
  // Fields mirror the YAML keys. Both tenant and tenant_id, and both cluster and cluster_id, are
  // read, and toConfig picks one of each pair.
  std::string base_url, username, password;
  bool insecure = false;
  std::string tenant, cluster, tenant_id, cluster_id, oidc_client_id;
  int oidc_callback_port = 0;

  // True when no key supplied a non-default value; Parse uses this to decide whether top-level
  // keys form a flat context. A file whose only such key is "insecure: false" counts as empty.
  bool empty() const {
    return base_url.empty() && username.empty() && password.empty() && !insecure && tenant.empty() &&
           cluster.empty() && tenant_id.empty() && cluster_id.empty() && oidc_client_id.empty() &&
           oidc_callback_port == 0;
  }

  Config toConfig() const {
    Config c;
    c.BaseURL = base_url;
    c.Username = username;
    c.Password = password;
    c.Insecure = insecure;
    // A non-empty tenant wins: tenant "t1" with tenant_id "t0" gives TenantID "t1". Encode writes
    // only "tenant", so tenant_id is gone after the next save.
    c.TenantID = tenant.empty() ? tenant_id : tenant;
    c.ClusterID = cluster.empty() ? cluster_id : cluster;
    c.OIDCClientID = oidc_client_id;
    c.OIDCCallbackPort = oidc_callback_port;
    return c;
  }
};

// Thrown by the read helpers with a message that already names the line; Parse catches it,
// prefixes "yaml: " and wraps it with "parse config".
struct decodeError {
  std::string msg;
};

// yaml-cpp marks count lines from zero, so one is added to match what an editor shows.
std::string where(const YAML::Node& n) { return fmt::format("line {}", n.Mark().line + 1); }

// Names what was found, for error messages: the scalar's own text, or the node's kind when it has
// none.
std::string scalarText(const YAML::Node& n) {
  return n.IsScalar() ? n.Scalar() : (n.IsMap() ? "mapping" : n.IsSequence() ? "sequence" : "value");
}

// A missing or null key leaves *out untouched, so the default stays. Any scalar is accepted as
// text, so "base_url: 123" gives "123"; a mapping or sequence is an error.
void readString(const YAML::Node& n, const char* key, std::string* out) {
  if (!n || n.IsNull()) return;
  if (!n.IsScalar()) throw decodeError{fmt::format("{}: cannot read a {} as the text of {}", where(n), scalarText(n), key)};
  *out = n.Scalar();
}

void readBool(const YAML::Node& n, const char* key, bool* out) {
  if (!n || n.IsNull()) return;
  bool v = false;
  // Accepts whatever boolean spellings yaml-cpp's convert<bool> decodes; anything else, such as
  // "maybe", is an error naming the value and the key.
  if (!n.IsScalar() || !YAML::convert<bool>::decode(n, v)) {
    throw decodeError{fmt::format("{}: cannot read {} as a boolean for {}", where(n), rt::Quote(scalarText(n)), key)};
  }
  *out = v;
}

void readInt(const YAML::Node& n, const char* key, int* out) {
  if (!n || n.IsNull()) return;
  if (n.IsScalar()) {
    // A value that does not parse, or parses outside the 32-bit range, falls through to the same
    // error as non-numeric text.
    auto v = rt::ParseInt(n.Scalar());
    if (v && *v >= INT32_MIN && *v <= INT32_MAX) {
      *out = static_cast<int>(*v);
      return;
    }
  }
  throw decodeError{fmt::format("{}: cannot read {} as a number for {}", where(n), rt::Quote(scalarText(n)), key)};
}

// Reads the context keys of a mapping; unknown keys are ignored.
contextFile readContext(const YAML::Node& m) {
  contextFile c;
  if (!m || m.IsNull()) return c;  // "name:" with nothing after it: an empty context
  if (!m.IsMap()) throw decodeError{fmt::format("{}: a context must be a mapping", where(m))};
  readString(m["base_url"], "base_url", &c.base_url);
  readString(m["username"], "username", &c.username);
  readString(m["password"], "password", &c.password);
  readBool(m["insecure"], "insecure", &c.insecure);
  readString(m["tenant"], "tenant", &c.tenant);
  readString(m["cluster"], "cluster", &c.cluster);
  readString(m["tenant_id"], "tenant_id", &c.tenant_id);
  readString(m["cluster_id"], "cluster_id", &c.cluster_id);
  readString(m["oidc_client_id"], "oidc_client_id", &c.oidc_client_id);
  readInt(m["oidc_callback_port"], "oidc_callback_port", &c.oidc_callback_port);
  return c;
}

// The offset of the first byte that is not part of valid UTF-8, if any.
std::optional<std::size_t> invalidUTF8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3 and 11110xxx gives 4. A continuation byte, or 0xf8 and above, gives 0, which is invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // A sequence cut off by the end of the text is reported at its lead byte.
    if (len == 0 || i + len > s.size()) return i;
    // Keeps the payload bits of the lead byte; each continuation byte below shifts in six more.
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      // Every continuation byte must have the form 10xxxxxx.
      if ((cc >> 6) != 0x2) return i;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // An overlong form encodes a value that would fit in fewer bytes: C0 80 decodes to 0, which is
    // below 0x80, so it is refused.
    bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    // Values beyond U+10FFFF and UTF-16 surrogates are refused too: ED A0 80 decodes to 0xD800.
    if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return i;
    i += len;
  }
  return std::nullopt;
}

// Lowercases only an ASCII first letter, turning strerror text such as "Permission denied" into
// "permission denied" to fit inside the surrounding message.
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<std::string> File::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : Contexts) out.push_back(name);
  return out;
}

// With no contexts the message points to the configure command; otherwise it lists the configured
// names in map order.
rt::Error File::unknown(std::string_view name) const {
  if (Contexts.empty()) {
    return rt::Errorf("no context {}: none are configured — run `qv config configure`", rt::Quote(name));
  }
  return rt::Errorf("no context {}: configured contexts are {}", rt::Quote(name), fmt::join(Names(), ", "));
}

// An empty name means the current context. If that is empty too, the result is a default Config
// carrying only the theme, not an error. A found context is copied and the theme added, since Set
// stores contexts without one.
rt::Result<Config> File::Resolve(std::string_view name) const {
  std::string n(name.empty() ? std::string_view(CurrentContext) : name);
  if (n.empty()) {
    Config c;
    c.Theme = Theme;
    return c;
  }
  auto it = Contexts.find(n);
  if (it == Contexts.end()) return rt::Fail(unknown(n));
  Config c = it->second;
  c.Theme = Theme;
  return c;
}

rt::Status File::Use(std::string_view name) {
  if (Contexts.find(std::string(name)) == Contexts.end()) return rt::Fail(unknown(name));
  CurrentContext = std::string(name);
  return {};
}

// The stored copy has its Theme cleared, and the argument's Theme replaces the file's even when
// empty, so writing a context with no theme removes the file's theme. An existing context of the
// same name is overwritten.
void File::Set(std::string_view name, const Config& cfg) {
  Config c = cfg;
  c.Theme.clear();
  Contexts[std::string(name)] = c;
  Theme = cfg.Theme;
}

rt::Status File::Rename(std::string_view oldName, std::string_view newName) {
  auto it = Contexts.find(std::string(oldName));
  if (it == Contexts.end()) return rt::Fail(unknown(oldName));
  // Checked against the new name, so renaming a context to itself fails as "already exists".
  if (Contexts.count(std::string(newName)) != 0) {
    return rt::Fail(rt::Errorf("context {} already exists", rt::Quote(newName)));
  }
  // Copied before erase, because erase invalidates the iterator.
  Config c = it->second;
  Contexts.erase(it);
  Contexts[std::string(newName)] = c;
  // The current context follows its rename.
  if (CurrentContext == oldName) CurrentContext = std::string(newName);
  return {};
}

rt::Status File::Delete(std::string_view name) {
  auto it = Contexts.find(std::string(name));
  if (it == Contexts.end()) return rt::Fail(unknown(name));
  Contexts.erase(it);
  // Deleting the current context leaves none current unless exactly one context remains, and that
  // one becomes current. Deleting any other context leaves CurrentContext unchanged.
  if (CurrentContext == name) {
    CurrentContext.clear();
    if (Contexts.size() == 1) CurrentContext = Contexts.begin()->first;
  }
  return {};
}

rt::Result<File> Parse(std::string_view text) {
  File f;
  // A YAML file is UTF-8; a stray byte would not survive the next save, so
  // it is refused here rather than silently changed.
  if (auto bad = invalidUTF8(text)) {
    std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*bad), '\n'));
    return rt::Fail(rt::Wrap(rt::Errorf("yaml: line {}: invalid UTF-8", line), "parse config"));
  }
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    // Syntax errors from YAML::Load carry a zero-based mark, reported one-based like the others.
    return rt::Fail(rt::Wrap(rt::Errorf("yaml: line {}: {}", e.mark.line + 1, e.msg), "parse config"));
  }
  try {
    // Empty or all-null text is an empty File, not an error.
    if (!root || root.IsNull()) return f;
    if (!root.IsMap()) return rt::Fail(rt::Errorf("parse config: yaml: {}: the document must be a mapping", where(root)));
    readString(root["current_context"], "current_context", &f.CurrentContext);
    readString(root["theme"], "theme", &f.Theme);
    YAML::Node contexts = root["contexts"];
    if (contexts && !contexts.IsNull()) {
      if (!contexts.IsMap()) throw decodeError{fmt::format("{}: contexts must be a mapping", where(contexts))};
      for (const auto& kv : contexts) {
        // A context name must be a scalar; mapping or sequence keys are refused.
        if (!kv.first.IsScalar()) throw decodeError{fmt::format("{}: a context name must be text", where(kv.first))};
        f.Contexts[kv.first.Scalar()] = readContext(kv.second).toConfig();
      }
    }
    // The flat layout of a single unnamed context, written by old versions.
    if (f.Contexts.empty()) {
      // Reached only when contexts is absent, null or an empty mapping. The root itself is then
      // read as one context, so its top-level base_url and other keys count. When contexts has
      // entries, top-level context keys are ignored.
      contextFile legacy = readContext(root);
      if (!legacy.empty()) {
        std::string name = ContextNameFor(legacy.base_url);
        f.Contexts[name] = legacy.toConfig();
        // This overrides any current_context read above: a flat file with "current_context: other"
        // still ends up with the host name.
        f.CurrentContext = name;
      }
    }
  } catch (const decodeError& e) {
    return rt::Fail(rt::Wrap(rt::Error("yaml: " + e.msg), "parse config"));
  } catch (const YAML::Exception& e) {
    return rt::Fail(rt::Wrap(rt::Errorf("yaml: line {}: {}", e.mark.line + 1, e.msg), "parse config"));
  }
  // A current name that matches no context is dropped, and then a lone context becomes current.
  // "gone" with contexts a and b gives "", and with only a gives "a".
  if (!f.CurrentContext.empty() && f.Contexts.count(f.CurrentContext) == 0) f.CurrentContext.clear();
  if (f.CurrentContext.empty() && f.Contexts.size() == 1) f.CurrentContext = f.Contexts.begin()->first;
  return f;
}

rt::Result<File> Load(const std::string& path) {
  std::error_code ec;
  // Tested before opening, so a directory gets its own "is a directory" message. If the test
  // itself fails, ec is ignored and the open below decides.
  if (std::filesystem::is_directory(path, ec)) {
    return rt::Fail(rt::Wrap(rt::Errorf("read {}: is a directory", path), "read config"));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno;
    // A missing file reads as an empty File, so a first write has nothing to merge with.
    if (err == ENOENT) return File{};
    return rt::Fail(rt::Wrap(rt::Errorf("open {}: {}", path, lowerFirst(std::strerror(err))), "read config"));
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  // Only badbit counts as a read failure; an empty file is parsed as empty text.
  if (in.bad()) return rt::Fail(rt::Wrap(rt::Errorf("read {}: i/o error", path), "read config"));
  return Parse(ss.str());
}

rt::Result<Config> LoadFile(const std::string& path) {
  auto f = Load(path);
  if (!f) return rt::Fail(f.error());
  return f->Resolve("");
}

std::string Encode(const File& f) {
  jsonv::Value root = jsonv::Value::Object();
  // Empty strings are left out and read back as the same empty defaults, so the text round-trips.
  if (!f.CurrentContext.empty()) root.Set("current_context", f.CurrentContext);
  if (!f.Theme.empty()) root.Set("theme", f.Theme);
  if (!f.Contexts.empty()) {
    // Pointers into the map are sorted by YAMLKeyLess instead of the map's byte order, so host9
    // comes before host10. stable_sort keeps map order among keys it ranks equal.
    std::vector<const std::pair<const std::string, Config>*> sorted;
    for (const auto& e : f.Contexts) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return YAMLKeyLess(a->first, b->first); });
    jsonv::Value& ctxs = root.Set("contexts", jsonv::Value::Object());
    for (const auto* e : sorted) {
      const Config& c = e->second;
      jsonv::Value m = jsonv::Value::Object();
      auto str = [&m](const char* key, const std::string& v) {
        if (!v.empty()) m.Set(key, v);
      };
      str("base_url", c.BaseURL);
      str("username", c.Username);
      str("password", c.Password);
      if (c.Insecure) m.Set("insecure", true);
      // TenantID and ClusterID are written under tenant and cluster; the *_id keys are only ever
      // read.
      str("tenant", c.TenantID);
      str("cluster", c.ClusterID);
      str("oidc_client_id", c.OIDCClientID);
      // Port 0 is the default and is omitted, like the false and empty values above.
      if (c.OIDCCallbackPort != 0) m.Set("oidc_callback_port", c.OIDCCallbackPort);
      ctxs.Set(e->first, std::move(m));
    }
  }
  // Turning sort_keys off keeps the key order built above. An empty File encodes as "{}\n".
  return jsonv::ToYAML(root, {.indent = 4, .sort_keys = false});
}

rt::Status Save(const std::string& path, const File& f) {
  // A bare file name has no parent, so no directory is created.
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) {
    // Missing directories are created private to the user; existing ones keep
    // their mode.
    if (auto st = atomicfile::MkdirAll(dir.string(), 0700); !st) {
      return rt::Fail(rt::Wrap(st.error(), "create config directory"));
    }
  }
  std::string text = Encode(f);
  // A config file kept elsewhere (a dotfiles folder) and linked here is
  // rewritten where it lives; replacing the link would quietly fork it.
  auto target = atomicfile::ResolveLinks(path);
  // A failure resolving the link stops before any write, leaving the existing file as it was.
  if (!target) return rt::Fail(rt::Wrap(target.error(), "write config file"));
  // The file is written with mode 0600 even when the old one had looser bits. The tests expect a
  // failed write to keep the old contents and leave no temporary file.
  if (auto st = atomicfile::Write(*target, text, 0600); !st) {
    return rt::Fail(rt::Wrap(st.error(), "write config file"));
  }
  return {};
}

std::string ContextNameFor(std::string_view baseURL) {
  std::string_view v = rt::TrimSpace(baseURL);
  // Blank or whitespace-only input gives "default".
  if (v.empty()) return "default";
  std::string s(v);
  // Text without "//" is treated as a bare authority: "zarvo.internal:8080/x" becomes
  // "//zarvo.internal:8080/x", whose host is "zarvo.internal".
  if (s.find("//") == std::string::npos) s = "//" + s;
  // scheme "://" authority, or "//" authority at the very start; a "//" that
  // only appears later (inside a path) leaves no authority.
  std::size_t start;
  if (s.starts_with("//")) {
    start = 2;
  } else {
    auto p = s.find("://");
    // A scheme must start with a letter and hold only letters, digits, '+', '-' or '.'.
    // "relative/path//x" has no "://" and gives "default".
    if (p == std::string::npos || p == 0) return "default";
    for (std::size_t i = 0; i < p; ++i) {
      char c = s[i];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
      if (!ok) return "default";
    }
    start = p + 3;
  }
  // The authority runs to the first '/', '?' or '#', or to the end of the text.
  std::size_t end = s.find_first_of("/?#", start);
  std::string authority = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  // A bracketed IPv6 host is taken without its brackets, so "[::1]:8080" gives "::1". An unclosed
  // bracket gives "default".
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string::npos) return "default";
    host = authority.substr(1, close - 1);
  } else {
    // Any other host ends at the first ':', which drops the port.
    host = authority.substr(0, authority.find(':'));
  }
  return host.empty() ? "default" : host;
}

namespace {

rt::Result<std::string> writeContext(const std::string& path, std::string_view name, const Config& cfg, bool use) {
  auto f = Load(path);
  if (!f) return rt::Fail(f.error());
  std::string n(name);
  // The name falls back to the current context, then to one derived from the base URL.
  if (n.empty()) n = f->CurrentContext;
  if (n.empty()) n = ContextNameFor(cfg.BaseURL);
  f->Set(n, cfg);
  // With use false, a context becomes current only when the file had none, so the first context
  // ever written becomes current.
  if (use || f->CurrentContext.empty()) f->CurrentContext = n;
  // The whole file is reloaded and rewritten on each call; a failed Save returns its error and no
  // name.
  if (auto st = Save(path, *f); !st) return rt::Fail(st.error());
  return n;
}

}  // namespace

rt::Status WriteContext(const std::string& path, std::string_view name, const Config& cfg) {
  auto r = writeContext(path, name, cfg, false);
  if (!r) return rt::Fail(r.error());
  return {};
}

rt::Status Write(const std::string& path, const Config& cfg) { return WriteContext(path, "", cfg); }

rt::Result<std::string> WriteAndUse(const std::string& path, std::string_view name, const Config& cfg) {
  return writeContext(path, name, cfg, true);
}

}  // namespace config
