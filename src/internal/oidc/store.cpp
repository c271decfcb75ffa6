#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "internal/atomicfile/atomicfile.hpp"
#include "internal/config/key_order.hpp"
#include "jsonv/write.hpp"
#include "internal/oidc/oidc.hpp"

namespace oidc {
namespace {

// "op path: reason", the reason in lower case like qv's other messages.
rt::Error sysError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return rt::Errorf("{} {}: {}", op, path, reason);
}

// The whole file; nothing (and no error) when it does not exist.
rt::Result<std::optional<std::string>> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return rt::Fail(sysError("open", path, errno));
  }
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;  // EISDIR for a folder, EIO for a failing disk
      ::close(fd);
      return rt::Fail(sysError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(data)};
}

rt::Result<Time> parseTime(const std::string& s) {
  auto bad = [&] { return rt::Fail(rt::Errorf("parsing time \"{}\" as RFC 3339", s)); };
  std::tm tm{};
  int frac_digits = 0;
  long long frac = 0;
  const char* p = s.c_str();
  int n = 0;
  if (std::sscanf(p, "%4d-%2d-%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &n) != 3 || n != 10) return bad();
  p += n;
  if (*p != 'T' && *p != 't' && *p != ' ') return bad();
  ++p;
  if (std::sscanf(p, "%2d:%2d:%2d%n", &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &n) != 3 || n != 8) return bad();
  p += n;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      if (frac_digits < 9) {
        frac = frac * 10 + (*p - '0');
        ++frac_digits;
      }
      ++p;
    }
    for (int i = frac_digits; i < 9; ++i) frac *= 10;
  }
  long offset = 0;
  if (*p == 'Z' || *p == 'z') {
    ++p;
  } else if (*p == '+' || *p == '-') {
    int hh = 0, mm = 0;
    char sign = *p++;
    if (std::sscanf(p, "%2d:%2d%n", &hh, &mm, &n) != 2 || n != 5) return bad();
    p += n;
    offset = (hh * 3600L + mm * 60L) * (sign == '-' ? -1 : 1);
  } else {
    return bad();
  }
  if (*p != '\0') return bad();
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::time_t secs = timegm(&tm) - offset;
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(secs) + std::chrono::nanoseconds(frac)));
}

std::string textOf(const YAML::Node& n, const char* key) {
  auto v = n[key];
  if (!v || v.IsNull()) return "";
  if (!v.IsScalar()) throw YAML::Exception(v.Mark(), std::string("field ") + key + " is not a string");
  return v.Scalar();
}

// Serialises read-modify-write cycles of the token file across processes.
class fileLock {
 public:
  explicit fileLock(const std::string& tokenPath) {
    auto p = std::filesystem::path(tokenPath);
    std::string lockPath = (p.parent_path() / ("." + p.filename().string() + ".lock")).string();
    // Never through a link: one planted here would have qv create or lock a
    // file elsewhere. Without the lock the save still goes ahead.
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~fileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  int fd_ = -1;
};

}  // namespace

rt::Result<std::map<std::string, Token>> Store::Read() const {
  // Only a missing file is an empty store: one that cannot be read must not
  // pass for "no token" and send the user to sign in again.
  auto text = readFile(Path);
  if (!text) return rt::Fail(rt::Wrap(text.error(), "read token store"));
  std::map<std::string, Token> out;
  if (!*text) return out;
  try {
    YAML::Node doc = YAML::Load(**text);
    if (!doc || doc.IsNull()) return out;
    if (!doc.IsMap()) return rt::Fail("parse token store: the document is not a mapping");
    YAML::Node tokens = doc["tokens"];
    if (!tokens || tokens.IsNull()) return out;
    if (!tokens.IsMap()) return rt::Fail("parse token store: tokens is not a mapping");
    for (const auto& kv : tokens) {
      const YAML::Node& n = kv.second;
      if (!n.IsMap()) return rt::Fail(rt::Errorf("parse token store: entry {} is not a mapping", kv.first.Scalar()));
      Token t;
      t.AccessToken = textOf(n, "access_token");
      t.RefreshToken = textOf(n, "refresh_token");
      t.IDToken = textOf(n, "id_token");
      t.Issuer = textOf(n, "issuer");
      t.ClientID = textOf(n, "client_id");
      t.TokenEndpoint = textOf(n, "token_endpoint");
      if (auto e = textOf(n, "expiry"); !e.empty()) {
        auto tm = parseTime(e);
        if (!tm) return rt::Fail(rt::Wrap(tm.error(), "parse token store"));
        t.Expiry = *tm;
      }
      out[kv.first.Scalar()] = std::move(t);
    }
  } catch (const YAML::Exception& e) {
    return rt::Fail(rt::Wrap(rt::Error(e.what()), "parse token store"));
  }
  return out;
}

namespace {

// The token file's folder and any missing parents, private to the user.
rt::Status makeStoreDir(const std::string& path) {
  auto dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) return {};
  if (auto st = atomicfile::MkdirAll(dir.string(), 0700); !st) {
    return rt::Fail(rt::Wrap(st.error(), "create token store directory"));
  }
  return {};
}

}  // namespace

rt::Status Store::Write(const std::map<std::string, Token>& tokens) const {
  if (auto st = makeStoreDir(Path); !st) return st;
  // Entries in the order every saved file uses: digits compare as numbers.
  std::vector<const std::pair<const std::string, Token>*> sorted;
  for (const auto& e : tokens) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return config::YAMLKeyLess(a->first, b->first); });
  auto entries = jsonv::Value::Object();
  for (const auto* e : sorted) {
    const Token& t = e->second;
    auto rec = jsonv::Value::Object();
    rec.Set("access_token", t.AccessToken);
    if (!t.RefreshToken.empty()) rec.Set("refresh_token", t.RefreshToken);
    if (!t.IDToken.empty()) rec.Set("id_token", t.IDToken);
    rec.Set("expiry", jsonv::FormatTime(t.Expiry));
    rec.Set("issuer", t.Issuer);
    rec.Set("client_id", t.ClientID);
    if (!t.TokenEndpoint.empty()) rec.Set("token_endpoint", t.TokenEndpoint);
    entries.Set(e->first, std::move(rec));
  }
  auto root = jsonv::Value::Object();
  root.Set("tokens", std::move(entries));
  std::string text = jsonv::ToYAML(root, {.indent = 4, .sort_keys = false, .plain_times = true});
  // A token file linked from elsewhere is rewritten where it lives, as the
  // config file is: replacing the link would leave the spent refresh token in
  // the target, and the next run would read it and find its session expired.
  auto target = atomicfile::ResolveLinks(Path);
  if (!target) return rt::Fail(rt::Wrap(target.error(), "write token store"));
  if (auto st = atomicfile::Write(*target, text, 0600); !st) {
    return rt::Fail(rt::Wrap(st.error(), "write token store"));
  }
  return {};
}

rt::Status Store::Save(const std::string& key, const Token& tok) const {
  // The folder first: the lock file lives in it.
  if (auto st = makeStoreDir(Path); !st) return st;
  fileLock lock(Path);
  auto tokens = Read();
  if (!tokens) return rt::Fail(tokens.error());
  (*tokens)[key] = tok;
  return Write(*tokens);
}

rt::Result<std::optional<Token>> Store::Load(const std::string& key) const {
  auto tokens = Read();
  if (!tokens) return rt::Fail(tokens.error());
  auto it = tokens->find(key);
  if (it == tokens->end()) return std::optional<Token>{};
  return std::optional<Token>{it->second};
}

}  // namespace oidc
