// Transit JSON decoding in one pass: a JSON reader that builds Values
// directly, applying the Transit rules (escapes, tags, the key cache) as each
// string is read. Containers are gathered on scratch stacks and moved into
// their final node in one allocation.
#include <charconv>
#include <limits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rt/strconv.hpp"
#include "transit/scalars_internal.hpp"
#include "transit/transit.hpp"
#include "transit/value_internal.hpp"

namespace transit {

namespace {

using internal::Cacheable;
using internal::kCacheBase;
using internal::kCacheDigits;
using internal::kCacheEntries;

// Deeper nesting than this is refused rather than risk the stack.
constexpr int kMaxDepth = 512;

// Messages from this size on are decoded into arena blocks (see ArenaScope).
constexpr std::size_t kArenaMessage = std::size_t{64} << 10;

// A decoded string is either a value or a tag ("~#name"), which is only
// meaningful as the first element of a two-element array or the sole key of
// an object.
struct Decoded {
  Value value;
  bool is_tag = false;
};

class Parser {
 public:
  explicit Parser(std::string_view in) : begin_(in.data()), p_(in.data()), end_(in.data() + in.size()) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() {
    for (CacheEntry& e : cache_) ValueAccess::Unreserve(e.d.value, e.reserved);
  }

  rt::Result<Value> Run() {
    Value out;
    SkipWs();
    if (!ParseValue(out, false)) return rt::Fail(*err_);
    SkipWs();
    if (p_ != end_) {
      Fail("unexpected text after the value");
      return rt::Fail(*err_);
    }
    return out;
  }

 private:
  // ---- errors ----

  bool Fail(std::string_view what) { return FailAt(what, p_); }
  bool FailAt(std::string_view what, const char* at) {
    if (!err_) err_ = rt::Errorf("{} at offset {}", what, at - begin_);
    return false;
  }
  bool FailUnexpected() {
    if (p_ >= end_) return Fail("unexpected end of input");
    return Fail(fmt::format("unexpected character {}", rt::Quote(std::string_view(p_, 1))));
  }

  void SkipWs() {
    // Compact writers emit no whitespace at all: test for that first.
    if (p_ < end_ && static_cast<unsigned char>(*p_) > ' ') return;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool Expect(char c) {
    SkipWs();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return FailUnexpected();
  }

  // ---- JSON tokens ----

  // Reads a JSON string whose opening quote is at p_. The view points into
  // the input, or into scratch_ when the text had escapes; it is valid until
  // the next string is read.
  bool ReadString(std::string_view& out) {
    ++p_;
    const char* s = p_;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(s, static_cast<std::size_t>(p_ - s));
        ++p_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    scratch_.assign(s, p_);
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        out = scratch_;
        return true;
      }
      if (c < 0x20) return Fail("control character in string");
      if (c >= 0x80) {
        std::size_t n = internal::Utf8SequenceLength(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
        if (n == 0) return Fail("invalid UTF-8 in string");
        scratch_.append(p_, n);
        p_ += n;
        continue;
      }
      if (c != '\\') {
        scratch_ += static_cast<char>(c);
        ++p_;
        continue;
      }
      if (++p_ >= end_) return Fail("unexpected end of input");
      switch (*p_++) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!ReadHex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t lo = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Fail("unpaired surrogate in \\u escape");
            p_ += 2;
            if (!ReadHex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return Fail("unpaired surrogate in \\u escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("unpaired surrogate in \\u escape");
          }
          AppendUtf8(cp);
          break;
        }
        default:
          --p_;
          return Fail("invalid escape in string");
      }
    }
    return Fail("unterminated string");
  }

  bool ReadHex4(std::uint32_t& cp) {
    if (end_ - p_ < 4) return Fail("short \\u escape");
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return Fail("invalid \\u escape");
      cp = cp << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
  }

  void AppendUtf8(std::uint32_t cp) {
    if (cp < 0x80) {
      scratch_ += static_cast<char>(cp);
    } else if (cp < 0x800) {
      scratch_ += static_cast<char>(0xC0 | (cp >> 6));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      scratch_ += static_cast<char>(0xE0 | (cp >> 12));
      scratch_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      scratch_ += static_cast<char>(0xF0 | (cp >> 18));
      scratch_ += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      scratch_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool ReadNumber(Value& out) {
    const char* s = p_;
    bool is_float = false;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    std::uint64_t mag = 0;
    const char* digits = p_;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') mag = mag * 10 + static_cast<std::uint64_t>(*p_++ - '0');
    } else {
      return FailUnexpected();
    }
    // Up to 18 digits cannot overflow: the common case needs no from_chars.
    if (p_ - digits <= 18 && (p_ >= end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E'))) {
      auto m = static_cast<std::int64_t>(mag);
      out = Value::Int(negative ? -m : m);
      return true;
    }
    if (p_ < end_ && *p_ == '.') {
      is_float = true;
      ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return FailUnexpected();
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      is_float = true;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return FailUnexpected();
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    std::string_view text(s, static_cast<std::size_t>(p_ - s));
    if (!is_float) {
      std::int64_t i;
      auto r = std::from_chars(text.data(), text.data() + text.size(), i);
      // Integers beyond 64 bits are kept whole as big integers.
      out = r.ec == std::errc() ? Value::Int(i) : Value::BigInt(text);
      return true;
    }
    double d;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // A float beyond the range of a double keeps its text as a big decimal.
    out = r.ec == std::errc() ? Value::Float(d) : Value::BigDecimal(text);
    return true;
  }

  bool ReadLiteral(std::string_view word, Value v, Value& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return FailUnexpected();
    }
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  // ---- the key cache ----

  // A cache entry hands out copies of its value from references taken in
  // batches (see ValueAccess::Lend): a key read back from the cache is most
  // of a large message's strings.
  static constexpr std::uint32_t kLendBatch = 256;
  struct CacheEntry {
    Decoded d;
    std::uint32_t reserved = 0;
  };

  void CacheWrite(const Decoded& d) {
    if (cache_idx_ == kCacheEntries) cache_idx_ = 0;  // the writer starts over too
    if (cache_idx_ == cache_.size()) {
      cache_.push_back(CacheEntry{d});
    } else {
      CacheEntry& e = cache_[cache_idx_];
      ValueAccess::Unreserve(e.d.value, e.reserved);
      e.d = d;
    }
    ++cache_idx_;
  }

  bool CacheRead(std::string_view code, const char* at, Decoded& out) {
    std::size_t idx = kCacheEntries;
    auto digit = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)) - kCacheBase; };
    if (code.size() == 2 && digit(code[1]) >= 0 && digit(code[1]) < kCacheDigits) {
      idx = static_cast<std::size_t>(digit(code[1]));
    } else if (code.size() == 3 && digit(code[1]) >= 0 && digit(code[1]) < kCacheDigits && digit(code[2]) >= 0 &&
               digit(code[2]) < kCacheDigits) {
      idx = static_cast<std::size_t>(digit(code[1]) * kCacheDigits + digit(code[2]));
    }
    if (idx >= cache_.size()) return FailAt(fmt::format("unknown cache code {}", rt::Quote(code)), at);
    CacheEntry& e = cache_[idx];
    out.value = ValueAccess::Lend(e.d.value, e.reserved, kLendBatch);
    out.is_tag = e.d.is_tag;
    return true;
  }

  // ---- Transit strings ----

  // Interprets a Transit string: a cache code, an escaped string, a tagged
  // scalar or a plain string. `key` tells whether it stands as a map key;
  // `cache` whether this position takes part in the cache.
  bool DecodeString(std::string_view s, bool key, bool cache, const char* at, Decoded& out) {
    if (cache && Cacheable(s, key)) {
      if (!Scalar(s, at, out)) return false;
      CacheWrite(out);
      return true;
    }
    if (!s.empty() && s[0] == '^' && !(s.size() > 1 && s[1] == ' ')) return CacheRead(s, at, out);
    return Scalar(s, at, out);
  }

  bool Scalar(std::string_view s, const char* at, Decoded& out) {
    out.is_tag = false;
    if (s.size() < 2 || s[0] != '~') {
      if (s == "~") return FailAt("lone escape character \"~\"", at);
      out.value = Value::String(s);
      return true;
    }
    std::string_view rep = s.substr(2);
    switch (s[1]) {
      case '~':
      case '^':
      case '`':
        out.value = Value::String(s.substr(1));
        return true;
      case '#':
        out.value = Value::String(rep);
        out.is_tag = true;
        return true;
      case ':': out.value = ValueAccess::MakeText(Kind::Keyword, rep); return true;
      default: break;
    }
    std::optional<Value> v = TaggedScalar(s[1], rep);
    if (!v) return FailAt(fmt::format("invalid {} value {}", rt::Quote(s.substr(0, 2)), rt::Quote(rep)), at);
    out.value = std::move(*v);
    return true;
  }

  // The value of "~<tag><rep>"; nullopt when the rep does not fit the tag.
  static std::optional<Value> TaggedScalar(char tag, std::string_view rep) {
    switch (tag) {
      case ':': return Value::Keyword(rep);
      case '$': return Value::Symbol(rep);
      case '_': return Value();
      case '?':
        if (rep == "t") return Value::Bool(true);
        if (rep == "f") return Value::Bool(false);
        return std::nullopt;
      case 'i': {
        std::int64_t i;
        auto r = std::from_chars(rep.data(), rep.data() + rep.size(), i);
        if (r.ec == std::errc() && r.ptr == rep.data() + rep.size()) return Value::Int(i);
        if (r.ec == std::errc::result_out_of_range && IsInteger(rep)) return Value::BigInt(rep);
        // transit-js writes every number map key with this tag, 2.5 as "~i2.5".
        double d;
        auto f = std::from_chars(rep.data(), rep.data() + rep.size(), d);
        if (f.ec == std::errc() && f.ptr == rep.data() + rep.size()) return Value::Float(d);
        return std::nullopt;
      }
      case 'n':
        if (!IsInteger(rep)) return std::nullopt;
        return Value::BigInt(rep);
      case 'd': {
        double d;
        auto r = std::from_chars(rep.data(), rep.data() + rep.size(), d);
        if (r.ec != std::errc() || r.ptr != rep.data() + rep.size()) return std::nullopt;
        return Value::Float(d);
      }
      case 'f': return Value::BigDecimal(rep);
      case 'z':
        if (rep == "NaN") return Value::Float(std::numeric_limits<double>::quiet_NaN());
        if (rep == "INF") return Value::Float(std::numeric_limits<double>::infinity());
        if (rep == "-INF") return Value::Float(-std::numeric_limits<double>::infinity());
        return std::nullopt;
      case 'm': {
        std::int64_t ms;
        auto r = std::from_chars(rep.data(), rep.data() + rep.size(), ms);
        if (r.ec != std::errc() || r.ptr != rep.data() + rep.size()) return std::nullopt;
        return Value::Time(ms);
      }
      case 't': {
        auto ms = internal::ParseRfc3339(rep);
        if (!ms) return std::nullopt;
        return Value::Time(*ms);
      }
      case 'u': {
        Value u = Value::ParseUuid(rep);
        if (u.IsNil()) return std::nullopt;
        return u;
      }
      case 'r': return Value::Uri(rep);
      case 'c': return Value::Char(rep);
      case 'b': {
        auto bytes = rt::Base64Decode(rep);
        if (!bytes) return std::nullopt;
        return Value::Bytes(*bytes);
      }
      default:
        return Value::Tagged(std::string_view(&tag, 1), Value::String(rep));
    }
  }

  static bool TaggedScalarLetter(char c) { return std::string_view(":$_?indfzmturcb").find(c) != std::string_view::npos; }

  static bool IsInteger(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  }

  // ---- values ----

  // `plain`: an array here is a tag's representation, taken as a plain
  // vector even when its first element is a tag (a map array still counts).
  bool ParseValue(Value& out, bool plain) {
    SkipWs();
    if (p_ >= end_) return FailUnexpected();
    switch (*p_) {
      case '"': {
        const char* at = p_;
        std::string_view s;
        if (!ReadString(s)) return false;
        Decoded d;
        if (!DecodeString(s, false, true, at, d)) return false;
        if (d.is_tag) return FailAt(fmt::format("tag {} outside a tagged value", rt::Quote(d.value.Text())), at);
        out = std::move(d.value);
        return true;
      }
      case '[': return ParseArray(out, plain, Kind::Vector);
      case '{': return ParseObject(out);
      case 't': return ReadLiteral("true", Value::Bool(true), out);
      case 'f': return ReadLiteral("false", Value::Bool(false), out);
      case 'n': return ReadLiteral("null", Value(), out);
      default: return ReadNumber(out);
    }
  }

  // A map key in an array map: strings are read as keys (cached when long).
  bool ParseKey(Value& out) {
    SkipWs();
    if (p_ < end_ && *p_ == '"') {
      const char* at = p_;
      std::string_view s;
      if (!ReadString(s)) return false;
      Decoded d;
      if (!DecodeString(s, true, true, at, d)) return false;
      if (d.is_tag) return FailAt(fmt::format("tag {} as a map key", rt::Quote(d.value.Text())), at);
      out = std::move(d.value);
      return true;
    }
    return ParseValue(out, false);
  }

  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  };

  // An array at p_: a map ("^ " first), a tagged value (a tag first, then its
  // representation) or a sequence of kind `kind`.
  bool ParseArray(Value& out, bool plain, Kind kind) {
    const char* open = p_;
    if (++depth_ > kMaxDepth) return Fail("nesting too deep");
    DepthGuard guard{depth_};
    ++p_;
    SkipWs();
    std::size_t base = items_.size();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = ValueAccess::MakeSeq(kind, nullptr, 0);
      return true;
    }
    if (p_ < end_ && *p_ == '"') {
      const char* at = p_;
      std::string_view s;
      if (!ReadString(s)) return false;
      if (s == "^ ") return ParseMapBody(out);
      Decoded d;
      if (!DecodeString(s, false, true, at, d)) return false;
      if (d.is_tag) {
        if (plain) return FailAt(fmt::format("tag {} outside a tagged value", rt::Quote(d.value.Text())), at);
        return ParseTagged(std::string(d.value.Text()), out, open);
      }
      items_.push_back(std::move(d.value));
    } else {
      // Parse into a local: nested containers grow items_ and may move it.
      Value v;
      if (!ParseValue(v, false)) return Unwind(base);
      items_.push_back(std::move(v));
    }
    for (;;) {
      SkipWs();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        Value v;
        if (!ParseValue(v, false)) return Unwind(base);
        items_.push_back(std::move(v));
        continue;
      }
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        break;
      }
      FailUnexpected();
      return Unwind(base);
    }
    out = ValueAccess::MakeSeq(kind, items_.data() + base, items_.size() - base);
    items_.resize(base);
    return true;
  }

  bool Unwind(std::size_t base) {
    items_.resize(base);
    return false;
  }
  bool UnwindEntries(std::size_t base) {
    entries_.resize(base);
    return false;
  }

  // The rest of an array map after its "^ " marker: keys and values.
  bool ParseMapBody(Value& out) {
    std::size_t base = entries_.size();
    for (;;) {
      SkipWs();
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        break;
      }
      if (!Expect(',')) return UnwindEntries(base);
      Entry e;
      if (!ParseKey(e.key)) return UnwindEntries(base);
      SkipWs();
      if (p_ < end_ && *p_ == ']') {
        Fail("map array with an odd number of elements");
        return UnwindEntries(base);
      }
      if (!Expect(',') || !ParseValue(e.value, false)) return UnwindEntries(base);
      entries_.push_back(std::move(e));
    }
    out = ValueAccess::MakeMap(Kind::Map, entries_.data() + base, entries_.size() - base);
    entries_.resize(base);
    return true;
  }

  // A tagged value's representation follows at p_ (after the tag's comma in
  // the array form, or after the colon in the object form).
  bool ParseRep(const std::string& tag, Value& out, const char* open) {
    if (tag == "set" || tag == "list" || tag == "cmap") {
      SkipWs();
      if (p_ >= end_ || *p_ != '[') return Fail(fmt::format("{} needs an array", rt::Quote(tag)));
      if (tag != "cmap") return ParseArray(out, true, tag == "set" ? Kind::Set : Kind::List);
      Value rep;
      if (!ParseArray(rep, true, Kind::Vector)) return false;
      if (!rep.IsVector()) return Fail("\"cmap\" needs an array");
      auto items = rep.Items();
      if (items.size() % 2 != 0) return Fail("cmap with an odd number of elements");
      std::size_t base = entries_.size();
      for (std::size_t i = 0; i < items.size(); i += 2) entries_.push_back(Entry{items[i], items[i + 1]});
      out = ValueAccess::MakeMap(Kind::CMap, entries_.data() + base, entries_.size() - base);
      entries_.resize(base);
      return true;
    }
    bool known = tag.size() == 1 || tag == "'";
    Value rep;
    if (!ParseValue(rep, known)) return false;
    if (tag == "'") {
      out = std::move(rep);
      return true;
    }
    if (tag.size() == 1) {
      if (rep.IsString() && (internal::ShortTagLetter(tag[0]) || TaggedScalarLetter(tag[0]))) {
        std::optional<Value> v = TaggedScalar(tag[0], rep.Text());
        if (!v) return FailAt(fmt::format("invalid {} value {}", rt::Quote(tag), rt::Quote(rep.Text())), open);
        out = std::move(*v);
        return true;
      }
      if (tag == "u" && rep.IsVector() && rep.size() == 2 && rep.Items()[0].IsInt() && rep.Items()[1].IsInt()) {
        out = Value::Uuid(static_cast<std::uint64_t>(rep.Items()[0].AsInt()),
                          static_cast<std::uint64_t>(rep.Items()[1].AsInt()));
        return true;
      }
      if (tag == "m" && rep.IsInt()) {
        out = Value::Time(rep.AsInt());
        return true;
      }
    }
    out = Value::Tagged(tag, std::move(rep));
    return true;
  }

  bool ParseTagged(const std::string& tag, Value& out, const char* open) {
    if (!Expect(',')) {
      err_.reset();
      return FailAt(fmt::format("tag {} without a value", rt::Quote(tag)), open);
    }
    if (!ParseRep(tag, out, open)) return false;
    SkipWs();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    if (p_ < end_ && *p_ == ',') return FailAt(fmt::format("tag {} with more than one value", rt::Quote(tag)), open);
    return FailUnexpected();
  }

  // A JSON object: a verbose map, or a tagged value {"~#tag": rep}.
  bool ParseObject(Value& out) {
    const char* open = p_;
    if (++depth_ > kMaxDepth) return Fail("nesting too deep");
    DepthGuard guard{depth_};
    ++p_;
    SkipWs();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = ValueAccess::MakeMap(Kind::Map, nullptr, 0);
      return true;
    }
    std::size_t base = entries_.size();
    for (bool first = true;; first = false) {
      SkipWs();
      if (p_ >= end_ || *p_ != '"') {
        FailUnexpected();
        return UnwindEntries(base);
      }
      const char* at = p_;
      std::string_view s;
      if (!ReadString(s)) return UnwindEntries(base);
      // Verbose writers do not cache, so keys here never enter the cache.
      Decoded d;
      if (!DecodeString(s, true, false, at, d)) return UnwindEntries(base);
      if (first && d.is_tag) {
        std::string tag(d.value.Text());
        if (!Expect(':')) return false;
        if (!ParseRep(tag, out, open)) return false;
        SkipWs();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          return true;
        }
        if (p_ < end_ && *p_ == ',') return FailAt(fmt::format("tag {} with more than one value", rt::Quote(tag)), open);
        return FailUnexpected();
      }
      if (d.is_tag) {
        FailAt("tag as a map key", at);
        return UnwindEntries(base);
      }
      Entry e{std::move(d.value), Value()};
      if (!Expect(':') || !ParseValue(e.value, false)) return UnwindEntries(base);
      entries_.push_back(std::move(e));
      SkipWs();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        break;
      }
      FailUnexpected();
      return UnwindEntries(base);
    }
    out = ValueAccess::MakeMap(Kind::Map, entries_.data() + base, entries_.size() - base);
    entries_.resize(base);
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  std::optional<rt::Error> err_;
  std::string scratch_;
  std::vector<Value> items_;
  std::vector<Entry> entries_;
  std::vector<CacheEntry> cache_;
  std::size_t cache_idx_ = 0;
};

}  // namespace

rt::Result<Value> Decode(std::string_view json) {
  // Node sizes are 32-bit; nothing near this size is a sane message.
  if (json.size() >= (std::size_t{1} << 32)) return rt::Fail("message too large");
  // A large message's tree is carved from arena blocks. Small ones are not:
  // a block outlives the message as long as any of its values is kept, and
  // a few values kept from many small messages would each hold a block.
  if (json.size() >= kArenaMessage) {
    // Blocks of about a sixteenth of the message (within the arena's bounds).
    ArenaScope arena(json.size() / 16);
    return Parser(json).Run();
  }
  return Parser(json).Run();
}

}  // namespace transit
