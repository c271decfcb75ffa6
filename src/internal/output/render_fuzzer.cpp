// Feeds arbitrary bytes through every output format and a spread of table
// settings: rendering must either succeed or fail cleanly, and a failed
// render must write nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/output/output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static const output::RenderOptions kOptions[] = {
      {},
      {.EnvelopeKey = "a"},
      {.EnvelopeKey = "a", .MapToRows = true},
      {.SingleRow = true, .FlattenFields = {"a", "b"}},
      {.Columns = {"a", "b"}, .MaxWidth = 30, .Mask = output::Mask{.Column = "b", .When = "a"}},
      {.Rows = output::RowOptions{.Limit = 2, .SortBy = "a", .SortDesc = true}, .MaxWidth = 12},
      {.Rows = output::RowOptions{.Filters = {{"a", "1"}}}},
  };
  for (std::string_view format : {"json", "yaml"}) {
    std::string out;
    if (!output::Render(out, in, format) && !out.empty()) std::abort();
  }
  for (const output::RenderOptions& o : kOptions) {
    std::string out;
    if (!output::Render(out, in, "table", &o) && !out.empty()) std::abort();
  }
  return 0;
}
