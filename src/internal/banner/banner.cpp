/*
 * Builds the wordmark text from a fixed table of art lines and prints it only to terminals, so
 * redirected output and files never contain it.
 */
#include "internal/banner/banner.hpp"

#include <unistd.h>

namespace banner {
namespace {

constexpr std::string_view kArt[] = {
    R"( _______                   _        _    )",
    R"(|__   __|                 (_)      | |   )",
    R"(   | |  _ __  ___ __   __  _  ___  | | __)",
    R"(   | | | '__|/ _ \ \ / / | |/ __| | |/ /)",
    R"(   | | | |  |  __/ \ V /  | |\__ \ |   < )",
    R"(   |_| |_|   \___|  \_/   |_||___/ |_|\_\)",
};

}  // namespace

std::string Render(std::string_view subtitle) {
  std::string out;
  for (auto line : kArt) {
    out += line;
    out += '\n';
  }
  if (!subtitle.empty()) {
    out += subtitle;
    out += '\n';
  }
  return out;
}

void WriteIfTerminal(std::FILE* f, std::string_view subtitle) {
  // A null stream or a stream that is not a terminal gets nothing.
  if (f == nullptr || ::isatty(::fileno(f)) == 0) return;
  // The extra newline leaves an empty line below the banner.
  std::string s = Render(subtitle) + "\n";
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

}  // namespace banner
