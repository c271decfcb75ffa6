// `qv skills install`: copies the bundle's skill folders into an agent's
// skills folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "cmd/skills/skills.hpp"
#include "rt/strconv.hpp"

namespace skillscmd {

namespace {

namespace fs = std::filesystem;

// "op path: reason", the reason in lower case like other qv messages.
rt::Error sysError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason.size() > 1 && std::isupper(reason[1]))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return rt::Errorf("{} {}: {}", op, path, reason);
}

// Creates `path` and its missing parents, each with `mode` (before umask).
rt::Status mkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return rt::Fail(sysError("mkdir", path, ENOTDIR));
  }
  fs::path p(path);
  if (p.has_parent_path() && p.parent_path() != p) {
    if (auto st2 = mkdirAll(p.parent_path().string(), mode); !st2) return st2;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return rt::Fail(sysError("mkdir", path, errno));
  return {};
}

rt::Status writeFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return rt::Fail(sysError("open", path, errno));
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return rt::Fail(sysError("write", path, err));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return rt::Fail(sysError("close", path, errno));
  return {};
}

rt::Status removeAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return rt::Fail(sysError("unlinkat", path, ec.value()));
  return {};
}

// Copies folder `rel` of the bundle into the existing folder `dest`, in name
// order: folders 0750, scripts 0755, other files 0644 (the umask applies).
rt::Status copyTree(const FileTree& tree, const std::string& rel, const fs::path& dest) {
  auto entries = tree.ReadDir(rel);
  if (!entries) return rt::Fail(entries.error());
  for (const auto& e : *entries) {
    std::string from = rel + "/" + e.Name;
    fs::path to = dest / e.Name;
    if (e.Dir) {
      if (auto st = mkdirAll(to.string(), 0750); !st) return st;
      if (auto st = copyTree(tree, from, to); !st) return st;
      continue;
    }
    auto data = tree.ReadFile(from);
    if (!data) return rt::Fail(data.error());
    mode_t mode = from.ends_with(".sh") ? 0755 : 0644;
    if (auto st = writeFile(to.string(), *data, mode); !st) return st;
  }
  return {};
}

// A new empty folder beside `dest`, hidden so that no agent loads it.
rt::Result<std::string> makeStaging(const fs::path& dest) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = dest.parent_path() / fmt::format(".{}.qv-{:08x}", dest.filename().string(), rd());
    if (::mkdir(p.c_str(), 0750) == 0) return p.string();
    if (errno != EEXIST) return rt::Fail(sysError("mkdir", p.string(), errno));
  }
  return rt::Fail(rt::Errorf("mkdir {}: could not pick a free temporary name", dest.parent_path().string()));
}

// Whether this process can empty and remove the folder tree at `p` (links
// are not followed): each folder in it must be readable, writable and
// searchable. Checked before an installed skill is swapped out, so that a
// folder qv cannot clear (made by another user, or read-only) is left alone
// instead of half removed.
rt::Status checkRemovable(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return rt::Fail(sysError("lstat", p.string(), errno));
  if (!S_ISDIR(st.st_mode)) return {};
  if (::faccessat(AT_FDCWD, p.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
    return rt::Fail(sysError("cannot empty", p.string(), errno));
  }
  std::error_code ec;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto sub = checkRemovable(it->path()); !sub) return sub;
  }
  if (ec) return rt::Fail(sysError("read folder", p.string(), ec.value()));
  return {};
}

// Exchanges two paths atomically; false with errno set when the file system
// cannot (EINVAL, ENOSYS) or the exchange fails.
bool exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Puts the finished copy `staging` in place of `dest` and removes `staging`
// in every outcome. An existing `dest` is exchanged atomically where the file
// system allows it, else moved aside; when the old copy then cannot be
// removed, the swap is undone, so a failure leaves `dest` where it was and
// nothing hidden behind.
rt::Status swapIn(const std::string& staging, const std::string& dest, bool existed) {
  auto failWith = [&](rt::Error err) {
    (void)removeAll(staging);
    return rt::Fail(std::move(err));
  };
  if (!existed) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return failWith(sysError("rename", staging, errno));
    if (::rename(staging.c_str(), dest.c_str()) != 0) return failWith(sysError("rename", staging, errno));
    return {};
  }
  if (auto st = checkRemovable(dest); !st) return failWith(rt::Wrapf(st.error(), "replace {}", dest));
  auto oldCopyStays = [&](const rt::Error& err) {
    return rt::Wrapf(err, "replace {}: the installed copy cannot be removed", dest);
  };
  if (exchange(staging, dest)) {
    // `staging` now holds the old copy.
    if (auto st = removeAll(staging); !st) {
      if (exchange(staging, dest)) return failWith(oldCopyStays(st.error()));
      return rt::Fail(oldCopyStays(st.error()));
    }
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return failWith(sysError("rename", staging, errno));
  std::string aside = staging + ".old";
  if (::rename(dest.c_str(), aside.c_str()) != 0) return failWith(sysError("rename", dest, errno));
  if (::rename(staging.c_str(), dest.c_str()) != 0) {
    int err = errno;
    (void)::rename(aside.c_str(), dest.c_str());
    return failWith(sysError("rename", staging, err));
  }
  if (auto st = removeAll(aside); !st) {
    // Back to the old copy; the new one goes.
    if (::rename(dest.c_str(), staging.c_str()) == 0 && ::rename(aside.c_str(), dest.c_str()) == 0) {
      return failWith(oldCopyStays(st.error()));
    }
    return rt::Fail(oldCopyStays(st.error()));
  }
  return {};
}

// Builds one skill beside `dest` and swaps it in; on failure `dest` is as it
// was and nothing is left beside it.
rt::Status installOne(const FileTree& tree, const Skill& skill, const fs::path& dest, bool existed) {
  auto staging = makeStaging(dest);
  if (!staging) return rt::Fail(staging.error());
  if (auto copied = copyTree(tree, skill.Dir, *staging); !copied) {
    (void)removeAll(*staging);
    return copied;
  }
  return swapIn(*staging, dest.string(), existed);
}

}  // namespace

rt::Result<std::string> InstallCmd::target() const {
  std::string t = Dir;
  if (t.empty()) {
    for (const auto& [name, dir] : agentDirs()) {
      if (name == Agent) t = dir;
    }
    if (t.empty()) return rt::Fail(rt::Errorf("unknown agent {}", rt::Quote(Agent)));
  }
  if (t.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return rt::Fail(rt::Error("$HOME is not defined"));
    t = (fs::path(home) / t.substr(2)).string();
  }
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(t), ec);
  if (ec) return rt::Fail(sysError("getwd", t, ec.value()));
  std::string out = abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

rt::Status InstallCmd::Run(const Bundle& bundle, const std::function<void(const std::string&)>& say) const {
  auto dir = target();
  if (!dir) return rt::Fail(dir.error());
  auto found = Skills(bundle.FS);
  if (!found) return rt::Fail(found.error());
  if (found->empty()) return rt::Fail(rt::Error("no skills are bundled with this build"));
  if (auto st = mkdirAll(*dir, 0750); !st) return st;

  int installed = 0;
  int skipped = 0;
  int failed = 0;
  for (const auto& skill : *found) {
    fs::path dest = fs::path(*dir) / skill.Dir;
    struct stat st {};
    bool existed = ::lstat(dest.c_str(), &st) == 0;
    if (existed && !Force) {
      say(fmt::format("skipped   {:<24} already installed (--force to replace)\n", skill.Name));
      ++skipped;
      continue;
    }
    // One skill that cannot be installed does not stop the others.
    if (auto done = installOne(bundle.FS, skill, dest, existed); !done) {
      say(fmt::format("failed    {:<24} {}\n", skill.Name, done.error().Text()));
      ++failed;
      continue;
    }
    say(fmt::format("installed {:<24} {}\n", skill.Name, dest.string()));
    ++installed;
  }
  say(fmt::format("{} installed, {} skipped, in {}\n", installed, skipped, *dir));
  if (failed > 0) return rt::Fail(rt::Errorf("{} {} not installed", failed, failed == 1 ? "skill was" : "skills were"));
  return {};
}

}  // namespace skillscmd
