/*
 * Turns a Value into JSON or YAML text. Each format has a small recursive writer that appends to
 * one string. When a sink is given, the writer hands the string over and clears it once it passes
 * 64 KiB, checking only after a whole element or member, so nothing is split inside a scalar. Both
 * writers sort object keys through one shared stack of member pointers. Numbers are classified
 * once: exact 64-bit integers, longer digit strings, finite floats, and text that can't be written
 * as a number.
 */
#include "jsonv/write.hpp"

#include "jsonv/write_internal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include <fmt/format.h>

namespace jsonv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Picks how a number text is written. For example, "12345678901234567891" is not an int64 but is
// all digits, so it is kept verbatim as Digits. "1.50" reads as a finite double and becomes Float.
// "NaN", "+Inf" and "-Inf" are unreadable or non-finite and become Text, which the writers quote
// as strings.
NumberForm classify(std::string_view text) {
  if (auto i = NumberAsInt64(text)) return {NumberForm::Kind::Int, *i, 0};
  // An integer too large for 64 bits would come back rounded from a double
  // (12345678901234567891 as 12345678901234567168): keep what was sent.
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // Leading zeros, as in "012", fall through to the double path instead of being kept verbatim.
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
      (digits[0] != '0' || digits.size() == 1)) {
    return {NumberForm::Kind::Digits, 0, 0};
  }
  std::optional<double> d = NumberAsDouble(text);
  if (!d || !std::isfinite(*d)) return {NumberForm::Kind::Text, 0, 0};
  return {NumberForm::Kind::Float, 0, *d};
}

namespace {

void appendInt(std::string& out, std::int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

// Length of the valid UTF-8 sequence at s[i] (s[i] >= 0x80), or 0; the code
// point goes to cp.
std::size_t decodeUTF8(std::string_view s, std::size_t i, char32_t& cp) {
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  std::size_t n = s.size();
  unsigned char c = u(0);
  auto cont = [&](std::size_t k) { return i + k < n && (u(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = ((c & 0x1Fu) << 6) | (u(1) & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    if ((c == 0xE0 && u(1) < 0xA0) || (c == 0xED && u(1) >= 0xA0)) return 0;
    cp = ((c & 0x0Fu) << 12) | ((u(1) & 0x3Fu) << 6) | (u(2) & 0x3Fu);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    if ((c == 0xF0 && u(1) < 0x90) || (c == 0xF4 && u(1) >= 0x90)) return 0;
    cp = ((c & 0x07u) << 18) | ((u(1) & 0x3Fu) << 12) | ((u(2) & 0x3Fu) << 6) | (u(3) & 0x3Fu);
    return 4;
  }
  return 0;
}

// ---------------------------------------------------------------- JSON

void appendJSONStringImpl(std::string& out, std::string_view s, bool escapeHTML) {
  out += '"';
  // run marks the start of the plain bytes not yet copied; they go out in one append just before
  // each escape and once at the end.
  std::size_t i = 0, n = s.size(), run = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' &&
        !(escapeHTML && (c == '<' || c == '>' || c == '&'))) {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
    } else {
      char32_t cp = 0;
      std::size_t len = decodeUTF8(s, i, cp);
      if (len == 0) {
        // Each invalid byte becomes its own replacement escape and the scan moves on by one byte,
        // so output is always valid UTF-8.
        out += "\\ufffd";
        ++i;
      } else if (cp == 0x2028 || cp == 0x2029) {
        // Valid JSON, but not valid inside JavaScript string literals.
        out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        i += len;
      } else if (cp < 0xA0) {
        // C1 controls: some terminals act on them (U+009B starts a control
        // sequence), so they never go out raw.
        out += "\\u00";
        out += kHex[cp >> 4];
        out += kHex[cp & 15];
        i += len;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
    }
    run = i;
  }
  out.append(s.data() + run, n - run);
  out += '"';
}


constexpr std::size_t kWriteChunk = 64 * 1024;

struct JSONWriter {
  std::string& out;
  const JSONOptions& opts;
  // Each object pushes its member pointers above the current top, sorts only that slice and pops
  // back to base when done, so nested objects share one allocation. They are read by index, not
  // iterator, because nested pushes may reallocate.
  std::vector<const Member*> scratch;  // shared stack for sorting keys
  const Sink* sink = nullptr;

  void maybeFlush() {
    // Called only after a complete element or member, so a chunk can run past 64 KiB by the size
    // of that element.
    if (sink != nullptr && out.size() >= kWriteChunk) {
      (*sink)(out);
      out.clear();
    }
  }

  void newline(int depth) {
    // An indent of zero or less gives compact output with no newlines at all.
    if (opts.indent <= 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(opts.indent), ' ');
  }

  void string(std::string_view s) { appendJSONString(out, s, opts.escape_html); }

  void number(const Value& v) { appendJSONNumber(out, v.Text(), opts); }

  void write(const Value& v, int depth) {
    switch (v.kind()) {
      case Value::Kind::Null: out += "null"; return;
      case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; return;
      case Value::Kind::Number: number(v); return;
      case Value::Kind::String: string(v.Text()); return;
      case Value::Kind::Array: {
        auto items = v.Items();
        if (items.empty()) {
          out += "[]";
          return;
        }
        out += '[';
        bool first = true;
        for (const Value& item : items) {
          if (!first) out += ',';
          first = false;
          newline(depth + 1);
          write(item, depth + 1);
          maybeFlush();
        }
        newline(depth);
        out += ']';
        return;
      }
      case Value::Kind::Object: {
        auto members = v.Members();
        if (members.empty()) {
          out += "{}";
          return;
        }
        std::size_t base = scratch.size();
        for (const Member& m : members) scratch.push_back(&m);
        if (opts.sort_keys) {
          // Byte-order comparison; being stable, repeated keys keep their input order.
          std::stable_sort(scratch.begin() + static_cast<std::ptrdiff_t>(base), scratch.end(),
                           [](const Member* a, const Member* b) { return a->key < b->key; });
        }
        out += '{';
        for (std::size_t k = base; k < base + members.size(); ++k) {
          if (k != base) out += ',';
          newline(depth + 1);
          const Member* m = scratch[k];
          string(m->key);
          out += opts.indent > 0 ? ": " : ":";
          write(m->value, depth + 1);
          maybeFlush();
        }
        scratch.resize(base);
        newline(depth);
        out += '}';
        return;
      }
    }
  }
};

// ---------------------------------------------------------------- YAML

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether s is an RFC 3339 date-time: 2006-01-02T15:04:05[.frac](Z|±hh:mm).
bool isRFC3339(std::string_view s) {
  // Checks n digits at position at, failing if they would run past the end.
  auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > s.size()) return false;
    for (std::size_t k = at; k < at + n; ++k) {
      if (!isDigit(s[k])) return false;
    }
    return true;
  };
  // Twenty characters is the shortest form, "2006-01-02T15:04:05Z"; the fixed prefix is checked
  // position by position.
  if (s.size() < 20 || !digits(0, 4) || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2) ||
      (s[10] != 'T' && s[10] != 't') || !digits(11, 2) || s[13] != ':' || !digits(14, 2) || s[16] != ':' ||
      !digits(17, 2)) {
    return false;
  }
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits(i, 1)) return false;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) return i + 1 == s.size();
  // A numeric offset must be exactly six characters and end the text, as in "+02:00".
  return i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && digits(i + 1, 2) && s[i + 3] == ':' &&
         digits(i + 4, 2);
}

// Plain scalars a YAML 1.1 or 1.2 reader would take for null, a boolean or a
// special float.
bool isReservedWord(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "~",     "null",  "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
      "y",     "Y",     "yes",  "Yes",  "YES",  "n",    "N",    "no",    "No",    "NO",
      "on",    "On",    "ON",   "off",  "Off",  "OFF",  ".inf", ".Inf",  ".INF",  "+.inf",
      "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", ".nan", ".NaN", ".NAN", "<<",   "="};
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}

// Whether s could read back as a number, a sexagesimal number or a time.
// Deliberately broad: quoting a string that needed no quotes costs nothing.
bool looksNumeric(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  // Covers digits, signs, exponents, hex, octal and binary prefixes, sexagesimal colons and time
  // separators, so "1:30", "0x1F" and "1e5" are all quoted while "1st" is not.
  static constexpr std::string_view kChars = "0123456789+-._:eEoOxXbBaAcCdDfFtTzZ ";
  return s.find_first_not_of(kChars) == std::string_view::npos;
}

bool needsQuotes(std::string_view s, bool plainTimes) {
  // An empty plain scalar would read back as null.
  if (s.empty()) return true;
  // Checked first so that timestamps stay plain when asked for, even though they would also look
  // numeric.
  if (plainTimes && isRFC3339(s)) return false;
  if (isReservedWord(s) || looksNumeric(s)) return true;
  if (s.front() == ' ' || s.back() == ' ') return true;
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(s.front()) != std::string_view::npos) return true;
  if (s.back() == ':') return true;
  // A colon followed by a space would start a mapping, and a space followed by "#" would start a
  // comment.
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return true;
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = decodeUTF8(s, i, cp);
    // Invalid UTF-8, C1 controls, the line and paragraph separators and the byte order mark can't
    // appear in a plain scalar.
    if (len == 0 || cp < 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return true;
    i += len;
  }
  return false;
}

void appendDoubleQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = decodeUTF8(s, i, cp);
    if (len == 0) {
      // Each invalid byte becomes U+FFFD and the scan moves on by one byte.
      out += "\\uFFFD";
      ++i;
      continue;
    }
    if (cp < 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out += '"';
}

struct YAMLWriter {
  std::string& out;
  const YAMLOptions& opts;
  std::vector<const Member*> scratch;
  const Sink* sink = nullptr;

  void maybeFlush() {
    if (sink != nullptr && out.size() >= kWriteChunk) {
      (*sink)(out);
      out.clear();
    }
  }

  void pad(int n) { out.append(static_cast<std::size_t>(n), ' '); }

  void scalarString(std::string_view s) { appendYAMLString(out, s, opts.plain_times); }

  // A scalar or an empty collection on the current line.
  bool inline_(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null: out += "null"; return true;
      case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; return true;
      case Value::Kind::Number: appendYAMLNumber(out, v.Text()); return true;
      case Value::Kind::String: scalarString(v.Text()); return true;
      case Value::Kind::Array:
        if (v.Size() != 0) return false;
        out += "[]";
        return true;
      case Value::Kind::Object:
        if (v.Size() != 0) return false;
        out += "{}";
        return true;
    }
    return true;
  }

  // A block collection whose first line continues the current line (after
  // "- ") when `firstInline`, else starts with padding.
  void block(const Value& v, int indent, bool firstInline) {
    if (v.IsArray()) {
      bool first = true;
      for (const Value& item : v.Items()) {
        if (!(first && firstInline)) pad(indent);
        first = false;
        out += "- ";
        if (inline_(item)) {
          out += '\n';
        } else {
          block(item, indent + 2, true);
        }
        maybeFlush();
      }
      return;
    }
    auto members = v.Members();
    std::size_t base = scratch.size();
    for (const Member& m : members) scratch.push_back(&m);
    if (opts.sort_keys) {
      std::stable_sort(scratch.begin() + static_cast<std::ptrdiff_t>(base), scratch.end(),
                       [](const Member* a, const Member* b) { return YAMLKeyLess(a->key, b->key); });
    }
    for (std::size_t k = base; k < base + members.size(); ++k) {
      const Member* m = scratch[k];
      if (!(k == base && firstInline)) pad(indent);
      scalarString(m->key);
      out += ':';
      // The space after the colon is written on the assumption that the value fits on this line.
      // If it doesn't, the space is cut back so "key:" ends without trailing whitespace before the
      // block starts on the next line.
      std::size_t mark = out.size();
      out += ' ';
      if (inline_(m->value)) {
        out += '\n';
      } else {
        out.resize(mark);
        out += '\n';
        block(m->value, indent + opts.indent, false);
      }
      maybeFlush();
    }
    scratch.resize(base);
  }
};

}  // namespace

void appendJSONString(std::string& out, std::string_view s, bool escapeHTML) { appendJSONStringImpl(out, s, escapeHTML); }

void appendJSONNumber(std::string& out, std::string_view text, const JSONOptions& opts) {
  if (!opts.normalize_numbers) {
    out += text;
    return;
  }
  NumberForm f = classify(text);
  switch (f.kind) {
    case NumberForm::Kind::Int: appendInt(out, f.i); break;
    case NumberForm::Kind::Digits: out += text; break;
    // Exponent from 1e21 up, matching the JSON style of FormatFloat.
    case NumberForm::Kind::Float: out += FormatFloat(f.d, 21); break;
    case NumberForm::Kind::Text: appendJSONString(out, text, opts.escape_html); break;
  }
}

void appendYAMLString(std::string& out, std::string_view s, bool plainTimes) {
  if (needsQuotes(s, plainTimes)) {
    appendDoubleQuoted(out, s);
  } else {
    out += s;
  }
}

void appendYAMLNumber(std::string& out, std::string_view text) {
  NumberForm f = classify(text);
  if (f.kind == NumberForm::Kind::Int) {
    appendInt(out, f.i);
  } else if (f.kind == NumberForm::Kind::Digits) {
    out += text;
  } else if (f.kind == NumberForm::Kind::Float) {
    out += FormatFloat(f.d, 6);
  } else {
    appendDoubleQuoted(out, text);
  }
}

// Orders keys naturally. Digit runs compare by value, with leading zeros ignored: first by
// significant length, then by digits. At equal value the run with fewer leading zeros comes first.
// So "a2" < "a10" (length 1 vs 2), "a1" < "a01", and a proper prefix sorts before the longer key.
bool YAMLKeyLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      std::size_t la = ie - is, lb = je - js;
      if (la != lb) return la < lb;
      int c = a.substr(is, la).compare(b.substr(js, lb));
      if (c != 0) return c < 0;
      if (ie - i != je - j) return ie - i < je - j;
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // Once one key is used up, the one with fewer characters left is smaller.
  return a.size() - i < b.size() - j;
}

std::string FormatFloat(double v, int exp_from) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[400];
  double a = std::fabs(v);
  // The decimal exponent of the shortest form decides the notation.
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
  std::size_t e = s.find('e');
  int exp10 = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp10);
  // The JSON style switches to exponents below 1e-6 rather than 1e-4.
  bool small = exp_from >= 21 ? a < 1e-6 : exp10 < -4;
  if (a != 0 && (small || exp10 >= exp_from)) {
    std::string out(s);
    if (exp_from >= 21) {
      // JSON style: e-07 becomes e-7.
      std::size_t n = out.size();
      // Only a two-digit negative exponent with a leading zero is trimmed: "1e-07" becomes "1e-7",
      // while "e-100" and "e+22" stay as they are.
      if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') out.erase(n - 2, 1);
    }
    return out;
  }
  auto fix = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fix.ptr);
}

void AppendJSON(std::string& out, const Value& v, const JSONOptions& opts) {
  JSONWriter w{out, opts, {}};
  w.write(v, 0);
}

void WriteJSON(const Sink& sink, const Value& v, const JSONOptions& opts) {
  std::string buf;
  // The extra 4096 bytes leave room for the overshoot past one chunk before maybeFlush sends it.
  buf.reserve(kWriteChunk + 4096);
  JSONWriter w{buf, opts, {}, &sink};
  w.write(v, 0);
  // maybeFlush only sends full chunks, so the remainder goes out here.
  if (!buf.empty()) sink(buf);
}

std::string ToJSON(const Value& v, const JSONOptions& opts) {
  std::string out;
  AppendJSON(out, v, opts);
  return out;
}

void AppendYAML(std::string& out, const Value& v, const YAMLOptions& opts) {
  YAMLWriter w{out, opts, {}};
  if (!w.inline_(v)) {
    w.block(v, 0, false);
    return;
  }
  // A root scalar or empty collection needs its line ended; block output ends each line itself.
  out += '\n';
}

void WriteYAML(const Sink& sink, const Value& v, const YAMLOptions& opts) {
  std::string buf;
  buf.reserve(kWriteChunk + 4096);
  YAMLWriter w{buf, opts, {}, &sink};
  if (!w.inline_(v)) {
    w.block(v, 0, false);
  } else {
    buf += '\n';
  }
  if (!buf.empty()) sink(buf);
}

std::string ToYAML(const Value& v, const YAMLOptions& opts) {
  std::string out;
  AppendYAML(out, v, opts);
  return out;
}

std::string FormatTime(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
  long frac = static_cast<long>(ns % 1'000'000'000);
  // Before the epoch the remainder is negative, so a second is borrowed: -1.5 s gives secs -2 and
  // frac 500000000.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac != 0) {
    // Nine digits with trailing zeros dropped, so 500000000 ns prints as ".5".
    std::string f = fmt::format("{:09}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  // The local zone's offset from UTC in seconds; zero prints as "Z", and -18000 prints as
  // "-05:00", a form isRFC3339 accepts.
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    char sign = off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    out += fmt::format("{}{:02}:{:02}", sign, off / 3600, (off / 60) % 60);
  }
  return out;
}

}  // namespace jsonv
