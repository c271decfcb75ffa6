/*
 * Turns a flag value into request-body bytes by one of three sources: a file named after a leading
 * "@", all of a given stream for "-", or the value itself. Failures are wrapped with a message
 * naming the source.
 */
#include "internal/payload/payload.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace payload {
namespace {

// This turns strerror's "No such file or directory" into the lower-case form used in the error
// text.
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

rt::Result<std::string> ReadRaw(const std::string& value, std::istream& in) {
  if (value.starts_with("@")) {
    std::string path = value.substr(1);
    std::string what = fmt::format("failed to read file {}", rt::Quote(path));
    std::error_code ec;
    // A directory is reported before opening, with its own message.
    if (std::filesystem::is_directory(path, ec)) {
      return rt::Fail(rt::Wrap(rt::Errorf("read {}: is a directory", path), what));
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      // errno is saved at once, before formatting can change it.
      int err = errno;
      return rt::Fail(rt::Wrap(rt::Errorf("open {}: {}", path, lowerFirst(std::strerror(err))), what));
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return rt::Fail(rt::Wrap(rt::Errorf("read {}: i/o error", path), what));
    return ss.str();
  }
  if (value == "-") {
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return rt::Fail(rt::Wrap(rt::Error("read /dev/stdin: i/o error"), "failed to read from stdin"));
    return out;
  }
  // This includes the empty string and any text not starting with "@".
  return value;
}

}  // namespace payload
