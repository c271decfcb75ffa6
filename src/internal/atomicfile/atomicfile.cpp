/*
 * Replaces files atomically and provides two helpers, all built directly on POSIX calls. Write
 * creates an exclusive temporary file beside the target, then writes, chmods, fsyncs and renames
 * it over the target, and finally fsyncs the folder. MkdirAll creates a path one component at a
 * time. ResolveLinks follows symbolic links by hand. Errors wrap the lower-cased system message
 * with the operation and the step, as in "rename into place: rename <tmp>: <reason>".
 */
#include "internal/atomicfile/atomicfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fmt/format.h>

namespace atomicfile {
namespace {

// The system's message in lower case, the way the rest of qv's errors read.
rt::Error sysError(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return rt::Error(std::move(s));
}

}  // namespace

rt::Status Write(const std::string& path, std::string_view data, mode_t mode) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string base = target.filename().string();

  // "." + base + "." + random digits, created exclusively.
  std::random_device rd;
  // Two 32-bit draws are combined to fill the 64-bit seed.
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  std::string tmp;
  int fd = -1;
  int lastErr = 0;
  // Up to 100 names are tried. Only a name clash (EEXIST) moves on to a new name; any other error
  // stops the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The modulo keeps the suffix to at most ten digits, as in ".config.yaml.4821".
    tmp = (dir / fmt::format(".{}.{}", base, gen() % 10000000000ULL)).string();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      lastErr = errno;
      if (lastErr != EEXIST) break;
    }
  }
  // lastErr holds the last failure, for example ENOENT when the folder does not exist.
  if (fd < 0) return rt::Fail(rt::Wrap(rt::Wrapf(sysError(lastErr), "open {}", tmp), "create temp file"));

  // Removes the temporary file on every later failure. closeFirst is false once close has already
  // been attempted, so the descriptor is not closed twice.
  auto fail = [&](const char* step, const char* op, int err, bool closeFirst) {
    if (closeFirst) ::close(fd);
    ::unlink(tmp.c_str());
    return rt::Fail(rt::Wrap(rt::Wrapf(sysError(err), "{} {}", op, tmp), step));
  };

  std::size_t off = 0;
  // write may store fewer bytes than asked, so the loop resumes at off. EINTR retries the same
  // chunk.
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write temp file", "write", errno, true);
    }
    off += static_cast<std::size_t>(n);
  }
  // The final mode is set only after the content is written, so the file stays 0600 while it is
  // being filled.
  if (::fchmod(fd, mode) != 0) return fail("chmod temp file", "chmod", errno, true);
  if (::fsync(fd) != 0) return fail("sync temp file", "sync", errno, true);
  if (::close(fd) != 0) return fail("close temp file", "close", errno, false);
  // The temporary file sits in the target's own folder, so this rename replaces the target in a
  // single step.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename into place", "rename", errno, false);

  // Make the rename itself durable; a failure here does not undo the write.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

rt::Status MkdirAll(const std::string& dir, mode_t mode) {
  std::filesystem::path cur;
  for (const auto& part : std::filesystem::path(dir)) {
    cur /= part;
    // EEXIST is ignored for each component, so an existing non-folder in the path is caught only
    // by the check below or by a later mkdir.
    if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
      return rt::Fail(rt::Wrapf(sysError(errno), "mkdir {}", cur.string()));
    }
  }
  struct stat st {};
  // Catches a final component that exists but is not a folder, and reports it as ENOTDIR.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return rt::Fail(rt::Wrapf(sysError(ENOTDIR), "mkdir {}", dir));
  }
  return {};
}

rt::Result<std::string> ResolveLinks(const std::string& path) {
  std::filesystem::path p(path);
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // Stops at the first path that is not a link, including a path that does not exist.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
    // st_size is the length of the link text. When it reports zero, 4096 is used; the extra byte
    // is spare room.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return rt::Fail(rt::Wrapf(sysError(errno), "readlink {}", p.string()));
    target.resize(static_cast<std::size_t>(n));
    std::filesystem::path t(target);
    // A relative target is resolved against the link's own folder, not the working directory.
    p = t.is_absolute() ? t : p.parent_path() / t;
  }
  // Reaching 40 hops is reported as ELOOP against the original path.
  return rt::Fail(rt::Wrapf(sysError(ELOOP), "readlink {}", path));
}

}  // namespace atomicfile
