// transit-roundtrip: reads one Transit JSON message on standard input and
// writes it re-encoded (compact form) on standard output. Invalid input:
// the error on standard error and exit status 1.
#include <cstdio>
#include <string>

#include "transit/transit.hpp"

int main() {
  std::string in;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, n);
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "transit-roundtrip: cannot read standard input\n");
    return 1;
  }
  auto v = transit::Decode(in);
  if (!v) {
    std::fprintf(stderr, "transit-roundtrip: %s\n", v.error().what());
    return 1;
  }
  auto out = transit::Encode(*v);
  if (!out) {
    std::fprintf(stderr, "transit-roundtrip: %s\n", out.error().what());
    return 1;
  }
  std::fwrite(out->data(), 1, out->size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
