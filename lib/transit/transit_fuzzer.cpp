// Decodes arbitrary bytes; whatever decodes must encode and decode back to an
// equal value, and its encoding must be stable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "transit/transit.hpp"

namespace {
[[noreturn]] void Die(const char* what, std::string_view in) {
  std::fprintf(stderr, "transit_fuzzer: %s on input: %.*s\n", what, static_cast<int>(in.size()), in.data());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = transit::Decode(in);
  if (!v) return 0;
  auto text = transit::Encode(*v);
  if (!text) Die("encoding failed", in);  // decoded strings are valid UTF-8
  auto again = transit::Decode(*text);
  if (!again || !(*again == *v)) Die("round trip changed the value", in);
  auto text2 = transit::Encode(*again);
  if (!text2 || *text2 != *text) Die("unstable encoding", in);
  return 0;
}
