// Transit JSON encoding, compact form: maps as "^ " arrays (composite keys
// force the "~#cmap" form), tagged kinds as two-element arrays, and the
// per-message cache of keys, keywords, symbols and tags.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "rt/strconv.hpp"
#include "transit/scalars_internal.hpp"
#include "transit/transit.hpp"

namespace transit {

namespace {

using internal::Cacheable;
using internal::kCacheBase;
using internal::kCacheDigits;
using internal::kCacheEntries;

// Integers at or beyond 2^53 are written as "~i" strings so that readers
// whose numbers are doubles keep every digit.
constexpr std::int64_t kMaxJsonInt = (std::int64_t{1} << 53) - 1;

// Transparent hashing, together with std::equal_to<> on the cache map, lets Emit look up a
// string_view without first building a std::string.
struct SvHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A tagged value whose tag is a single short-tag letter and whose representation is a string; it
// is written as one "~<letter><rep>" string, so it can also stand as a map key.
bool ShortTagged(const Value& v) {
  return v.Text().size() == 1 && internal::ShortTagLetter(v.Text()[0]) && v.Rep().IsString();
}

// Whether a value can stand as a key of an array map (written as a string).
bool Stringable(const Value& v) {
  // Collections are never stringable, tagged values only in the short form, and every other kind
  // writes as a single JSON string in key position.
  switch (v.kind()) {
    case Kind::Vector: case Kind::List: case Kind::Set: case Kind::Map: case Kind::CMap:
      return false;
    case Kind::Tagged:
      return ShortTagged(v);
    default:
      return true;
  }
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // A top-level scalar is wrapped in the quote tag: Int 5 becomes ["~#'",5]. On failure, out_
  // keeps whatever text was already appended.
  bool Top(const Value& v) {
    if (Stringable(v)) {
      // A bare scalar is not a valid top-level JSON text for every reader.
      out_ += "[\"~#'\",";
      if (!Write(v, false)) return false;
      out_ += ']';
      return true;
    }
    return Write(v, false);
  }

  bool bad_utf8() const { return bad_utf8_; }

 private:
  // `key` is true only for the keys of an array map; it forces scalars into their string form (nil
  // as "~_", true as "~?t") and lets the cache take part.
  bool Write(const Value& v, bool key) {
    switch (v.kind()) {
      case Kind::Nil:
        if (key) return Emit("~_", true);
        out_ += "null";
        return true;
      case Kind::Bool:
        if (key) return Emit(v.AsBool() ? "~?t" : "~?f", true);
        out_ += v.AsBool() ? "true" : "false";
        return true;
      case Kind::Int: {
        std::int64_t i = v.AsInt();
        // Outside key position, only integers within plus or minus 2^53-1 are bare numbers: 2^53 =
        // 9007199254740992 becomes "~i9007199254740992". A key is always the "~i" string.
        if (!key && i <= kMaxJsonInt && i >= -kMaxJsonInt) {
          char buf[24];
          auto r = std::to_chars(buf, buf + sizeof buf, i);
          out_.append(buf, r.ptr);
          return true;
        }
        return Prefixed("~i", IntText(i), key);
      }
      case Kind::Float: {
        double d = v.AsFloat();
        if (std::isnan(d)) return Emit("~zNaN", key);
        if (std::isinf(d)) return Emit(d > 0 ? "~zINF" : "~z-INF", key);
        char buf[40];
        // to_chars without a format gives the shortest text that reads back to the same double.
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
        std::string with_point;
        // For example, 3.0 prints as "3" and is written 3.0, while 1e+20 already has an 'e' and is
        // kept as it is. NaN and the infinities were handled above.
        if (text.find_first_of(".e") == std::string_view::npos) {
          // Keep it a float for the reader: 3.0, not 3.
          with_point = std::string(text) + ".0";
          text = with_point;
        }
        if (key) return Prefixed("~d", text, true);
        out_ += text;
        return true;
      }
      case Kind::String: {
        std::string_view s = v.Text();
        // A leading '~', '^' or '`' gets one more '~', so "~foo" is written "~~foo". The decoder's
        // Scalar strips it back off.
        bool esc = !s.empty() && (s[0] == '~' || s[0] == '^' || s[0] == '`');
        if (!key) {
          // Plain strings are never cached outside key position.
          if (!esc) return Quote(s);
          return Prefixed("~", s, false);
        }
        // Key strings go through Emit with key set, so Cacheable may replace repeated ones with a
        // cache code.
        return esc ? Prefixed("~", s, true) : Emit(s, true);
      }
      case Kind::Keyword: return Prefixed("~:", v.Text(), key);
      case Kind::Symbol: return Prefixed("~$", v.Text(), key);
      case Kind::BigInt: return Prefixed("~n", v.Text(), key);
      case Kind::BigDecimal: return Prefixed("~f", v.Text(), key);
      case Kind::Uuid: return Prefixed("~u", v.UuidText(), key);
      case Kind::Uri: return Prefixed("~r", v.Text(), key);
      case Kind::Time: return Prefixed("~m", IntText(v.TimeMillis()), key);
      case Kind::Char: return Prefixed("~c", v.Text(), key);
      case Kind::Bytes: return Prefixed("~b", rt::Base64Encode(v.Text()), key);
      case Kind::Vector: return Array(v.Items());
      case Kind::List: return TaggedArray("~#list", v.Items());
      case Kind::Set: return TaggedArray("~#set", v.Items());
      // A single key that is not stringable turns the whole map into a cmap. Otherwise the output
      // is ["^ ",k1,v1,k2,v2,...].
      case Kind::Map: {
        bool simple = true;
        for (const Entry& e : v.Entries()) {
          if (!Stringable(e.key)) {
            simple = false;
            break;
          }
        }
        if (!simple) return CMap(v);
        out_ += "[\"^ \"";
        for (const Entry& e : v.Entries()) {
          out_ += ',';
          if (!Write(e.key, true)) return false;
          out_ += ',';
          if (!Write(e.value, false)) return false;
        }
        out_ += ']';
        return true;
      }
      case Kind::CMap: return CMap(v);
      case Kind::Tagged: {
        std::string_view tag = v.Text();
        if (ShortTagged(v)) {
          // `key` is passed through, so a short-tagged key is cached like any other key string.
          return Prefixed(std::string("~") + std::string(tag), v.Rep().Text(), key);
        }
        out_ += '[';
        if (!Prefixed("~#", tag, false)) return false;
        out_ += ',';
        if (!Write(v.Rep(), false)) return false;
        out_ += ']';
        return true;
      }
    }
    return true;
  }

  static std::string IntText(std::int64_t i) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    return std::string(buf, r.ptr);
  }

  // Elements are never in key position, so only strings that Cacheable accepts with key false are
  // cached here.
  bool Array(std::span<const Value> items) {
    out_ += '[';
    bool first = true;
    for (const Value& x : items) {
      if (!first) out_ += ',';
      first = false;
      if (!Write(x, false)) return false;
    }
    out_ += ']';
    return true;
  }

  bool TaggedArray(std::string_view tag, std::span<const Value> items) {
    out_ += '[';
    if (!Emit(tag, false)) return false;
    out_ += ',';
    if (!Array(items)) return false;
    out_ += ']';
    return true;
  }

  // Keys and values alternate in one flat array after the tag, and keys are written as ordinary
  // values, so composite keys are allowed: a map from [1] to 2 becomes ["~#cmap",[[1],2]].
  bool CMap(const Value& v) {
    out_ += '[';
    if (!Emit("~#cmap", false)) return false;
    out_ += ",[";
    bool first = true;
    for (const Entry& e : v.Entries()) {
      if (!first) out_ += ',';
      first = false;
      if (!Write(e.key, false)) return false;
      out_ += ',';
      if (!Write(e.value, false)) return false;
    }
    out_ += "]]";
    return true;
  }

  // prefix + text as one Transit string.
  bool Prefixed(std::string_view prefix, std::string_view text, bool key) {
    // The memcpy for an empty text is skipped because its data() may be null.
    buf_.resize(prefix.size() + text.size());
    std::memcpy(buf_.data(), prefix.data(), prefix.size());
    if (!text.empty()) std::memcpy(buf_.data() + prefix.size(), text.data(), text.size());
    return Emit(buf_, key);
  }

  // Writes an encoded Transit string, or its cache code when it was written
  // before in this message.
  bool Emit(std::string_view s, bool key) {
    // Once kCacheEntries codes have been handed out, the table is cleared and numbering restarts
    // at 0. This matches the decoder's CacheWrite, which wraps its index at the same count. A
    // string's first occurrence is written in full and takes the next code; later occurrences
    // write only the code.
    if (Cacheable(s, key)) {
      if (next_ == kCacheEntries) {
        cache_.clear();
        next_ = 0;
      }
      auto it = cache_.find(s);
      if (it != cache_.end()) {
        WriteCode(it->second);
        return true;
      }
      cache_.emplace(std::string(s), next_++);
    }
    return Quote(s);
  }

  void WriteCode(std::size_t idx) {
    out_ += "\"^";
    // The code is one digit below kCacheDigits, otherwise two digits: high is idx / kCacheDigits,
    // low is idx % kCacheDigits, each offset by kCacheBase. For example, idx = kCacheDigits + 3
    // writes kCacheBase+1, then kCacheBase+3, which the decoder's CacheRead turns back into the
    // same index.
    if (idx >= static_cast<std::size_t>(kCacheDigits)) out_ += static_cast<char>(kCacheBase + idx / kCacheDigits);
    out_ += static_cast<char>(kCacheBase + idx % kCacheDigits);
    out_ += '"';
  }

  // A JSON string literal; non-ASCII text is kept as UTF-8.
  bool Quote(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out_ += '"';
    std::size_t run = 0;
    // `run` marks the start of the pending bytes that need no escape. They are appended in one
    // piece when an escape, a non-ASCII sequence or the end is reached.
    for (std::size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
        ++i;
        continue;
      }
      out_.append(s.data() + run, i - run);
      // A valid UTF-8 sequence is copied as it is. An invalid one sets bad_utf8_ and returns
      // false, leaving the literal unterminated in out_.
      if (c >= 0x80) {
        std::size_t n = internal::Utf8SequenceLength(s.substr(i));
        if (n == 0) {
          bad_utf8_ = true;
          return false;
        }
        out_.append(s.data() + i, n);
        i += n;
        run = i;
        continue;
      }
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        default:
          out_ += "\\u00";
          out_ += hex[c >> 4];
          out_ += hex[c & 15];
      }
      ++i;
      run = i;
    }
    out_.append(s.data() + run, s.size() - run);
    out_ += '"';
    return true;
  }

  std::string& out_;
  std::unordered_map<std::string, std::size_t, SvHash, std::equal_to<>> cache_;
  std::size_t next_ = 0;
  std::string buf_;  // scratch for Prefixed; Emit never re-enters it
  bool bad_utf8_ = false;
};

}  // namespace

// Output is appended to `out`. In this writer every false result starts in Quote on invalid UTF-8,
// so that is the only error reported.
rt::Status EncodeTo(const Value& v, std::string& out) {
  Writer w(out);
  if (!w.Top(v)) return rt::Fail("string is not valid UTF-8");
  return {};
}

// Encodes into a fresh string and passes on EncodeTo's error unchanged.
rt::Result<std::string> Encode(const Value& v) {
  std::string out;
  if (auto st = EncodeTo(v, out); !st) return rt::Fail(st.error());
  return out;
}

}  // namespace transit
