// Feeds arbitrary bytes to the parser: whatever parses must write and read
// back to the same value, and the raw-text writers must agree with the
// writers over the parsed value byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jsonv/parse.hpp"
#include "jsonv/raw.hpp"
#include "jsonv/write.hpp"

namespace {

std::string collect(const auto& write) {
  std::string out;
  write([&](std::string_view s) { out += s; });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = jsonv::Parse(in);
  auto checked = jsonv::Validate(in);
  if (v.has_value() != checked.has_value()) std::abort();
  if (!v) {
    if (v.error().Text() != checked.error().Text()) std::abort();
    return 0;
  }
  jsonv::JSONOptions raw{.indent = 0, .sort_keys = false, .escape_html = true, .normalize_numbers = false};
  std::string once = jsonv::ToJSON(*v, raw);
  auto back = jsonv::Parse(once, {.allow_trailing = false});
  if (!back || !(*back == *v)) std::abort();

  for (bool sorted : {true, false}) {
    jsonv::JSONOptions jo{.sort_keys = sorted};
    jsonv::YAMLOptions yo{.sort_keys = sorted};
    std::string viaValue = collect([&](const jsonv::Sink& s) { jsonv::WriteJSON(s, *v, jo); });
    std::string viaText = collect([&](const jsonv::Sink& s) {
      if (!jsonv::ReformatJSON(in, s, jo)) std::abort();
    });
    if (viaValue != viaText) std::abort();
    viaValue = collect([&](const jsonv::Sink& s) { jsonv::WriteYAML(s, *v, yo); });
    viaText = collect([&](const jsonv::Sink& s) {
      if (!jsonv::ReformatYAML(in, s, yo)) std::abort();
    });
    if (viaValue != viaText) std::abort();
  }
  return 0;
}
