/*
 * Renders a Transit value as one bounded line for the log by a recursive walk that appends to a
 * single output string. Each scalar's text is charged against a shared budget, and containers
 * check that budget before each element and write "…" once it is spent. A value already begun is
 * always finished, so the budget may end negative. Strings are cut to 48 bytes and quoted, sets
 * show only a count, and kinds without a case fall back to transit::ToString.
 */
#include "internal/ws/preview.hpp"

#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace ws {

namespace {

using transit::Kind;
using transit::Value;

constexpr std::size_t kMaxStringBytes = 48;
constexpr std::string_view kEllipsis = "…";

// The full length is charged even when it exceeds what is left; in the tests a 16-byte quoted
// string takes the budget from 1 to -15.
void Scalar(std::string& out, std::string text, std::int64_t& budget) {
  budget -= static_cast<std::int64_t>(text.size());
  out += text;
}

void Append(std::string& out, const Value& v, std::int64_t& budget) {
  // Every call tests the budget, map keys and values included, so a cmap with budget 1 prints its
  // first key, which spends the budget, and then "…" for that key's value.
  if (budget <= 0) {
    out += kEllipsis;
    return;
  }
  switch (v.kind()) {
    case Kind::Nil: Scalar(out, "nil", budget); return;
    case Kind::Bool: Scalar(out, v.AsBool() ? "true" : "false", budget); return;
    case Kind::Int: Scalar(out, fmt::format("{}", v.AsInt()), budget); return;
    case Kind::Float: Scalar(out, rt::FormatFloat(v.AsFloat(), 'g', -1, 6), budget); return;
    case Kind::Keyword: {
      // A name with control characters is shown quoted, as strings are.
      std::string_view name = v.Text();
      Scalar(out, ":" + (rt::IsPrintable(name) ? std::string(name) : rt::Quote(name)), budget);
      return;
    }
    case Kind::String: {
      // Only the part shown is copied: a string may be megabytes long.
      const std::string_view text = v.Text();
      // The cut counts bytes, so a 49-byte string becomes 48 bytes plus the ellipsis inside the
      // quotes, and its three bytes are charged: 48 + 3 + 2 quotes = 53.
      std::string s(text.substr(0, kMaxStringBytes));
      // The cut may split a character; Quote shows the stray bytes escaped.
      if (text.size() > kMaxStringBytes) s += kEllipsis;
      Scalar(out, rt::Quote(s), budget);
      return;
    }
    case Kind::Set: Scalar(out, fmt::format("#set[{}]", v.size()), budget); return;
    case Kind::Vector: {
      out += '[';
      bool first = true;
      for (const Value& x : v.Items()) {
        if (!first) out += ' ';
        first = false;
        if (budget <= 0) {
          out += kEllipsis;
          break;
        }
        Append(out, x, budget);
      }
      out += ']';
      return;
    }
    case Kind::Map:
    case Kind::CMap: {
      bool cmap = v.IsCMap();
      out += cmap ? "cmap{" : "{";
      bool first = true;
      for (const transit::Entry& e : v.Entries()) {
        if (!first) out += ", ";
        first = false;
        if (budget <= 0) {
          out += kEllipsis;
          break;
        }
        Append(out, e.key, budget);
        // A cmap entry puts an arrow between key and value, a plain map a space.
        out += cmap ? "→" : " ";
        Append(out, e.value, budget);
      }
      out += '}';
      return;
    }
    // Text that is not printable as it stands is quoted, so control characters appear escaped.
    default: {
      std::string text = transit::ToString(v);
      Scalar(out, rt::IsPrintable(text) ? std::move(text) : rt::Quote(text), budget);
      return;
    }
  }
}

}  // namespace

std::string preview(const Value& v, std::int64_t& budget) {
  std::string out;
  Append(out, v, budget);
  return out;
}

}  // namespace ws
