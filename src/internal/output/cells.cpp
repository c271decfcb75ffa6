// The text of table cells, from decoded values or straight from JSON text.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "internal/output/output_internal.hpp"
#include "jsonv/raw.hpp"
#include "jsonv/write.hpp"

namespace output {

// The cell text of a number: integers without a fraction, others in the
// shortest %g form; a number beyond double range shows as it was written.
std::string numberCell(std::string_view text) {
  double d = jsonv::NumberAsDouble(text).value_or(0);
  if (!std::isfinite(d)) return std::string(text);
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(d));
    return std::string(buf, r.ptr);
  }
  return jsonv::FormatFloat(d, 6);
}

namespace {

// "0", or up to 15 digits without a leading zero, after an optional "-".
bool plainInteger(std::string_view v) {
  std::string_view d = v.starts_with('-') ? v.substr(1) : v;
  if (d.empty() || d.size() > 15 || (d[0] == '0' && (d.size() > 1 || v.size() > 1))) return false;
  return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compact JSON with sorted keys of valid JSON text, as jsonString writes a
// decoded value.
std::string compactJSON(std::string_view v) {
  std::string out;
  (void)jsonv::ReformatJSON(v, [&](std::string_view s) { out += s; }, {.indent = 0});
  return out;
}

}  // namespace

// The cell text of a raw value (empty for an absent one): a view into the
// value itself or into `scratch`.
std::string_view rawCell(std::string_view v, std::string& scratch) {
  if (v.empty()) return {};
  switch (v.front()) {
    case '"': return jsonv::raw::Text(v, scratch);
    case 't': return "true";
    case 'f': return "false";
    case 'n': return {};
    case '{': scratch = compactJSON(v); return scratch;
    case '[': {
      // As cellString does for a decoded list, without decoding it.
      std::vector<std::string_view> items = jsonv::raw::Items(v);
      if (items.empty()) return {};
      using Kind = jsonv::Value::Kind;
      auto kind = [](std::string_view e) { return jsonv::raw::KindOf(e); };
      if (std::all_of(items.begin(), items.end(), [&](std::string_view e) { return kind(e) == Kind::Object; })) {
        std::string lines;
        for (std::string_view e : items) {
          if (!lines.empty()) lines += '\n';
          lines += compactJSON(e);
        }
        scratch = std::move(lines);
        return scratch;
      }
      if (std::any_of(items.begin(), items.end(),
                      [&](std::string_view e) { return kind(e) == Kind::Object || kind(e) == Kind::Array; })) {
        scratch = compactJSON(v);
        return scratch;
      }
      std::string joined, item;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (k != 0) joined += ", ";
        joined += rawCell(items[k], item);
      }
      scratch = std::move(joined);
      return scratch;
    }
    default:
      // An integer of up to 15 digits is exact as a double and shows as
      // written (the common case: counts, sizes, ids).
      if (plainInteger(v)) return v;
      scratch = numberCell(v);
      return scratch;
  }
}

}  // namespace output
