/*
 * Turns the body of a table view's reply into rows of cell texts. parseRows parses the whole JSON
 * and finds the array under the envelope member. For each object in that array, it looks up every
 * column's Field and passes the member, or null when absent, to cellString. cellString chooses the
 * text by JSON kind. Numbers go through numberCell, so integer literals keep their digits and
 * other values print as integers only when they are whole and within 64 bits.
 */
#include "internal/shell/rows.hpp"

#include <charconv>
#include <cmath>

#include "jsonv/parse.hpp"
#include "jsonv/write.hpp"
#include "rt/strconv.hpp"

namespace shell {

namespace {

// An integer literal (no fraction, no exponent): its digits are the value.
bool integerText(std::string_view t) {
  // One leading minus is allowed; "-" alone leaves an empty text, which is rejected below.
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Example: "3.0" is not integer text, so it parses to 3.0, which is whole and in range and gives
// "3"; "2.5" falls through to FormatFloat.
std::string numberCell(std::string_view text) {
  if (integerText(text)) {
    if (auto i = jsonv::NumberAsInt64(text)) return std::to_string(*i);
    return std::string(text);  // beyond 64 bits: every digit as sent
  }
  const double d = jsonv::NumberAsDouble(text).value_or(0);
  // Non-finite values, such as the test's "1e400", keep their text as sent.
  if (!std::isfinite(d)) return std::string(text);
  // A cast of a double outside the 64-bit range is undefined: check first.
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return std::to_string(static_cast<std::int64_t>(d));
  }
  // Fractions and whole values outside 64 bits land here, e.g. 1234567.5 gives "1.2345675e+06" and
  // -9.3e18 gives "-9.3e+18".
  return jsonv::FormatFloat(d, 6);
}

}  // namespace

std::string cellString(const jsonv::Value* v) {
  if (v == nullptr) return {};
  switch (v->kind()) {
    case jsonv::Value::Kind::Null: return {};
    case jsonv::Value::Kind::Bool: return v->AsBool() ? "true" : "false";
    case jsonv::Value::Kind::Number: return numberCell(v->Text());
    case jsonv::Value::Kind::String: return std::string(v->Text());
    case jsonv::Value::Kind::Array:
    case jsonv::Value::Kind::Object: return jsonv::ToJSON(*v, {.indent = 0});
  }
  return {};
}

rt::Result<std::vector<Row>> parseRows(std::string_view bytes, const std::string& envelope,
                                       const std::vector<Column>& columns) {
  auto doc = jsonv::Parse(bytes);
  // Parse errors are passed up unchanged.
  if (!doc) return rt::Fail(doc.error());
  if (!doc->IsObject()) {
    return rt::Fail(rt::Error("response is not a JSON object"));
  }
  const jsonv::Value* list = doc->Find(envelope);
  if (list == nullptr) return rt::Fail(rt::Errorf("response has no {} field", rt::Quote(envelope)));
  std::vector<Row> rows;
  // A null envelope is an empty table, not an error.
  if (list->IsNull()) return rows;
  if (!list->IsArray()) {
    return rt::Fail(rt::Errorf("response field {} is not an array of objects", rt::Quote(envelope)));
  }
  rows.reserve(list->Size());
  for (const jsonv::Value& item : list->Items()) {
    if (!item.IsObject()) {
      return rt::Fail(rt::Errorf("response field {} is not an array of objects", rt::Quote(envelope)));
    }
    Row row;
    row.reserve(columns.size());
    // Find yields null for an absent member, and cellString turns that into "", so every row has
    // exactly one cell per column, in column order.
    for (const Column& c : columns) row.push_back(cellString(item.Find(c.Field)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace shell
