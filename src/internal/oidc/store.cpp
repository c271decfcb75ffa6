#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "internal/atomicfile/atomicfile.hpp"
#include "internal/config/yaml_writer.hpp"
#include "internal/oidc/oidc.hpp"

namespace oidc {
namespace {

rt::Error sysError(int err) { return rt::Error(std::strerror(err)); }

// RFC 3339 with the local zone's offset and nanoseconds, trailing zeros dropped.
std::string formatTime(Time t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
  long frac = static_cast<long>(ns % 1'000'000'000);
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09ld", frac);
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += "Z";
  } else {
    long a = std::labs(off);
    out += fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  }
  return out;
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
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::map<std::string, Token>{};
    return rt::Fail(rt::Wrap(sysError(errno), "read token store"));
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return rt::Fail(rt::Wrap(sysError(errno), "read token store"));
  std::map<std::string, Token> out;
  try {
    YAML::Node doc = YAML::Load(ss.str());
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

rt::Status Store::Write(const std::map<std::string, Token>& tokens) const {
  std::error_code ec;
  auto dir = std::filesystem::path(Path).parent_path();
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return rt::Fail(rt::Wrap(rt::Error(ec.message()), "create token store directory"));
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  auto root = config::YAMLNode::Map();
  auto& entries = root.Add("tokens", config::YAMLNode::SortedMap());
  for (const auto& [key, t] : tokens) {
    auto& e = entries.Add(key, config::YAMLNode::Map());
    e.Add("access_token", config::YAMLNode::String(t.AccessToken));
    if (!t.RefreshToken.empty()) e.Add("refresh_token", config::YAMLNode::String(t.RefreshToken));
    if (!t.IDToken.empty()) e.Add("id_token", config::YAMLNode::String(t.IDToken));
    e.Add("expiry", config::YAMLNode::Plain(formatTime(t.Expiry)));
    e.Add("issuer", config::YAMLNode::String(t.Issuer));
    e.Add("client_id", config::YAMLNode::String(t.ClientID));
    if (!t.TokenEndpoint.empty()) e.Add("token_endpoint", config::YAMLNode::String(t.TokenEndpoint));
  }
  if (auto st = atomicfile::Write(Path, config::WriteYAML(root), 0600); !st) {
    return rt::Fail(rt::Wrap(st.error(), "write token store"));
  }
  return {};
}

rt::Status Store::Save(const std::string& key, const Token& tok) const {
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
