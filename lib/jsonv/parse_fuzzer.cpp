// Feeds arbitrary bytes to the parser; whatever parses must write and read
// back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = jsonv::Parse(in);
  if (!v) return 0;
  jsonv::JSONOptions raw{.indent = 0, .sort_keys = false, .escape_html = true, .normalize_numbers = false};
  std::string once = jsonv::ToJSON(*v, raw);
  auto back = jsonv::Parse(once, {.allow_trailing = false});
  if (!back || !(*back == *v)) std::abort();
  (void)jsonv::ToJSON(*v);
  (void)jsonv::ToYAML(*v);
  return 0;
}
