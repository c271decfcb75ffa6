// Feeds arbitrary bytes to the configuration reader: it must never crash, and
// whatever it reads must save and read back to the same contexts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto f = config::Parse(in);
  if (!f) return 0;
  auto back = config::Parse(config::Encode(*f));
  if (!back) std::abort();
  if (back->Contexts != f->Contexts || back->CurrentContext != f->CurrentContext || back->Theme != f->Theme) {
    std::abort();
  }
  return 0;
}
