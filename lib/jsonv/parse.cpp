/*
 * A recursive-descent JSON parser that either builds a Value tree (Parse) or only checks the
 * grammar, reporting the span and nesting depth of the top-level value (Validate). One Parser
 * moves a byte cursor i_ through the input. On failure a method stores err_ and returns false, and
 * Run or Check turns that into rt::Fail. Arrays and objects collect their children on the shared
 * stacks items_ and members_, then move out their own slice and shrink the stack back. Invalid
 * UTF-8 and unpaired surrogates in strings become replacement characters, not errors, and repeated
 * object keys are merged.
 */
#include "jsonv/parse.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

namespace jsonv {
namespace {

// Shared by every place that runs out of input.
const rt::Error kUnexpectedEnd("unexpected end of JSON input");

// The character in an error message: 'x' for printable ASCII, else its code.
std::string quoteChar(unsigned char c) {
  // An apostrophe gets a backslash so the quoting stays readable.
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
  // Bytes outside printable ASCII show in hex: 0x01 prints as '\x01'.
  return fmt::format("'\\x{:02x}'", c);
}

// Writes one code point as 1 to 4 bytes; callers pass at most 0x10FFFF and no surrogates. For
// example, 0xE9 gives 0xC3 0xA9.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Inserted in place of each invalid byte or unpaired surrogate.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i] (which is >= 0x80), or 0.
std::size_t validUTF8(const unsigned char* s, std::size_t i, std::size_t n) {
  unsigned char c = s[i];
  auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && s[i + 1] < 0xA0) return 0;  // overlong
    if (c == 0xED && s[i + 1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // After 0xF0 a second byte below 0x90 is overlong. After 0xF4 one at 0x90 or above would go
    // past 0x10FFFF.
    if (c == 0xF0 && s[i + 1] < 0x90) return 0;
    if (c == 0xF4 && s[i + 1] >= 0x90) return 0;
    return 4;
  }
  // A stray continuation byte or a lead byte of 0xF5 or above is invalid.
  return 0;
}

}  // namespace

// One instance per input, since i_, err_, maxDepth_ and the stacks are never reset. opts_ is a
// reference, so the options must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& opts, bool build = true)
      : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), opts_(opts), build_(build) {}

  // Checks the grammar without building anything.
  rt::Result<Validated> Check() {
    Value v;
    skipSpace();
    // begin and end exclude surrounding whitespace, so Validated marks just the value's bytes.
    std::size_t begin = i_;
    if (!parseValue(v, 0)) return rt::Fail(*err_);
    std::size_t end = i_;
    // With allow_trailing, anything after the value, even garbage, is left unread and accepted.
    if (!opts_.allow_trailing) {
      skipSpace();
      if (i_ < n_) return rt::Fail(fmt::format("invalid character {} after top-level value", quoteChar(s_[i_])));
    }
    return Validated{begin, end, maxDepth_};
  }

  rt::Result<Value> Run() {
    Value v;
    skipSpace();
    if (!parseValue(v, 0)) return rt::Fail(*err_);
    if (!opts_.allow_trailing) {
      skipSpace();
      if (i_ < n_) return rt::Fail(fmt::format("invalid character {} after top-level value", quoteChar(s_[i_])));
    }
    return v;
  }

 private:
  // Returns false so callers can write `return fail(...)` and unwind up the recursion.
  bool fail(std::string text) {
    err_ = rt::Error(std::move(text));
    return false;
  }
  bool failEnd() {
    err_ = kUnexpectedEnd;
    return false;
  }
  bool failChar(std::string_view context) {
    // At end of input the end-of-input error is reported instead of a character.
    if (i_ >= n_) return failEnd();
    return fail(fmt::format("invalid character {} {}", quoteChar(s_[i_]), context));
  }

  void skipSpace() {
    while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  // depth rises only on entering a container: a top-level scalar is depth 0 and the elements of
  // "[1]" are at depth 1.
  bool parseValue(Value& out, std::size_t depth) {
    if (i_ >= n_) return failEnd();
    switch (s_[i_]) {
      case '{': return parseObject(out, depth + 1);
      case '[': return parseArray(out, depth + 1);
      case '"': {
        // Validate mode checks the string without allocating.
        if (!build_) return skipString();
        std::string str;
        if (!parseString(str)) return false;
        out.data_ = std::move(str);
        return true;
      }
      case 't': return parseLiteral("true", out, Value(true));
      case 'f': return parseLiteral("false", out, Value(false));
      case 'n': return parseLiteral("null", out, Value());
      default:
        if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) return parseNumber(out);
        return failChar("looking for beginning of value");
    }
  }

  // Matches byte by byte: "tru" at end of input is an unexpected end, and "trux" names 'x' and the
  // expected 'e'.
  bool parseLiteral(std::string_view word, Value& out, Value v) {
    for (std::size_t k = 0; k < word.size(); ++k, ++i_) {
      if (i_ >= n_) return failEnd();
      if (s_[i_] != static_cast<unsigned char>(word[k])) {
        return failChar(fmt::format("in literal {} (expecting '{}')", word, word[k]));
      }
    }
    out = std::move(v);
    return true;
  }

  // Keeps the exact text of the number. A leading 0 ends the integer part, so "01" yields 0 and
  // leaves "1" for the caller to reject as an unexpected character.
  bool parseNumber(Value& out) {
    std::size_t start = i_;
    auto digit = [&] { return i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9'; };
    if (s_[i_] == '-') ++i_;
    if (!digit()) return failChar("in numeric literal");
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (digit()) ++i_;
    }
    if (i_ < n_ && s_[i_] == '.') {
      ++i_;
      if (!digit()) return failChar("after decimal point in numeric literal");
      while (digit()) ++i_;
    }
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digit()) return failChar("in exponent of numeric literal");
      while (digit()) ++i_;
    }
    if (build_) out.data_ = Value::NumberText{std::string(reinterpret_cast<const char*>(s_) + start, i_ - start)};
    return true;
  }

  // Validates a string without decoding it; s_[i_] is the opening quote.
  bool skipString() {
    ++i_;
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      // Raw control bytes must be escaped inside strings.
      if (c < 0x20) return failChar("in string literal");
      if (c == '\\') {
        ++i_;
        if (i_ >= n_) return failEnd();
        switch (s_[i_]) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++i_;
            continue;
          // Only the four hex digits are checked here; surrogate pairing matters only when
          // decoding.
          case 'u': {
            ++i_;
            char32_t cp = 0;
            if (!hex4(cp)) return false;
            continue;
          }
          default:
            return failChar("in string escape code");
        }
      }
      ++i_;
    }
    return failEnd();
  }

  // s_[i_] is the opening quote.
  bool parseString(std::string& out) {
    ++i_;
    std::size_t start = i_;
    // Fast path: plain ASCII without escapes.
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (c == '"') {
        out.assign(reinterpret_cast<const char*>(s_) + start, i_ - start);
        ++i_;
        return true;
      }
      // The fast path stops at the first escape, control byte or non-ASCII byte.
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i_;
    }
    // No closing quote before the end of input.
    if (i_ >= n_) return failEnd();
    // Keeps the clean prefix and continues on the slow path from the byte that stopped it.
    out.assign(reinterpret_cast<const char*>(s_) + start, i_ - start);
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return failChar("in string literal");
      if (c == '\\') {
        if (!parseEscape(out)) return false;
        continue;
      }
      if (c < 0x80) {
        // Copies a whole run of plain ASCII at once instead of byte by byte.
        std::size_t run = i_;
        while (run < n_ && s_[run] >= 0x20 && s_[run] < 0x80 && s_[run] != '"' && s_[run] != '\\') ++run;
        out.append(reinterpret_cast<const char*>(s_) + i_, run - i_);
        i_ = run;
        continue;
      }
      // A valid sequence is copied whole. An invalid lead byte costs one replacement and advances
      // one byte, so "\xC3(" gives a replacement followed by "(".
      std::size_t len = validUTF8(s_, i_, n_);
      if (len == 0) {
        out += kReplacement;
        ++i_;
      } else {
        out.append(reinterpret_cast<const char*>(s_) + i_, len);
        i_ += len;
      }
    }
    return failEnd();
  }

  // Reads exactly four hex digits and leaves i_ after them: "00e9" gives 0xE9.
  bool hex4(char32_t& v) {
    v = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (i_ >= n_) return failEnd();
      unsigned char c = s_[i_];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= c - '0';
      } else if (c >= 'a' && c <= 'f') {
        v |= c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        v |= c - 'A' + 10;
      } else {
        return failChar("in \\u hexadecimal character escape");
      }
    }
    return true;
  }

  // s_[i_] is the backslash.
  bool parseEscape(std::string& out) {
    ++i_;
    if (i_ >= n_) return failEnd();
    unsigned char c = s_[i_];
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        ++i_;
        char32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00) {
          // A high surrogate must be followed by an escaped low one.
          if (i_ + 1 < n_ && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
            std::size_t save = i_;
            i_ += 2;
            char32_t lo = 0;
            // A malformed second escape fails the whole parse rather than becoming a replacement.
            if (!hex4(lo)) return false;
            if (lo >= 0xDC00 && lo < 0xE000) {
              appendUTF8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
              return true;
            }
            i_ = save;
          }
          out += kReplacement;
          return true;
        }
        // A low surrogate with no high one before it is replaced.
        if (cp >= 0xDC00 && cp < 0xE000) {
          out += kReplacement;
          return true;
        }
        appendUTF8(out, cp);
        return true;
      }
      default:
        return failChar("in string escape code");
    }
    ++i_;
    return true;
  }

  bool parseArray(Value& out, std::size_t depth) {
    // The limit is checked before consuming the bracket. With max_depth 1, "[1]" passes and
    // "[[1]]" fails.
    if (depth > opts_.max_depth) return fail(fmt::format("exceeded max depth of {}", opts_.max_depth));
    maxDepth_ = std::max(maxDepth_, depth);
    ++i_;
    // Marks where this array's elements start on the shared stack.
    std::size_t base = items_.size();
    skipSpace();
    if (i_ < n_ && s_[i_] == ']') {
      ++i_;
      if (build_) out.data_ = std::vector<Value>{};
      return true;
    }
    while (true) {
      skipSpace();
      // items_ may grow while the element is parsed: parse into a local.
      Value v;
      if (!parseValue(v, depth)) return false;
      // In Validate mode nothing is pushed, so items_ stays empty.
      if (build_) items_.push_back(std::move(v));
      skipSpace();
      if (i_ >= n_) return failEnd();
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == ']') {
        ++i_;
        break;
      }
      return failChar("after array element");
    }
    if (!build_) return true;
    // Nested arrays have already removed their slices, so everything from base onward belongs to
    // this array.
    std::vector<Value> arr(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(base)),
                           std::make_move_iterator(items_.end()));
    // Shrinks the stack back for the enclosing container.
    items_.resize(base);
    out.data_ = std::move(arr);
    return true;
  }

  bool parseObject(Value& out, std::size_t depth) {
    if (depth > opts_.max_depth) return fail(fmt::format("exceeded max depth of {}", opts_.max_depth));
    maxDepth_ = std::max(maxDepth_, depth);
    ++i_;
    std::size_t base = members_.size();
    skipSpace();
    if (i_ < n_ && s_[i_] == '}') {
      ++i_;
      if (build_) out.data_ = std::vector<Member>{};
      return true;
    }
    while (true) {
      skipSpace();
      if (i_ >= n_) return failEnd();
      if (s_[i_] != '"') return failChar("looking for beginning of object key string");
      // Validate mode skips keys and values without touching members_.
      if (!build_) {
        if (!skipString()) return false;
        skipSpace();
        if (i_ >= n_) return failEnd();
        if (s_[i_] != ':') return failChar("after object key");
        ++i_;
        skipSpace();
        Value ignored;
        if (!parseValue(ignored, depth)) return false;
        skipSpace();
        if (i_ >= n_) return failEnd();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (s_[i_] == '}') {
          ++i_;
          return true;
        }
        return failChar("after object key:value pair");
      }
      // The key is decoded straight into the stack slot to avoid a temporary.
      members_.emplace_back();
      if (!parseString(members_.back().key)) return false;
      skipSpace();
      if (i_ >= n_) return failEnd();
      if (s_[i_] != ':') return failChar("after object key");
      ++i_;
      skipSpace();
      // members_ may grow while the value is parsed: index, don't hold a reference.
      std::size_t slot = members_.size() - 1;
      Value v;
      if (!parseValue(v, depth)) return false;
      members_[slot].value = std::move(v);
      skipSpace();
      if (i_ >= n_) return failEnd();
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == '}') {
        ++i_;
        break;
      }
      return failChar("after object key:value pair");
    }
    std::vector<Member> obj(std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(base)),
                            std::make_move_iterator(members_.end()));
    members_.resize(base);
    // Merges repeated keys before the object is stored.
    dedupe(obj);
    out.data_ = std::move(obj);
    return true;
  }

  // A repeated key keeps its first position and its last value, the way a
  // decoder into a map lets the last occurrence win.
  static void dedupe(std::vector<Member>& obj) {
    // Duplicates are detected cheaply first: pairwise for up to 8 keys, by sorted views otherwise.
    // An object without repeats then builds no map. For example, {"a":1,"b":2,"a":3} becomes
    // {"a":3,"b":2}.
    std::size_t n = obj.size();
    if (n < 2) return;
    bool dup = false;
    if (n <= 8) {
      for (std::size_t a = 0; a < n && !dup; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
          if (obj[a].key == obj[b].key) {
            dup = true;
            break;
          }
        }
      }
    } else {
      // Views into obj's keys, valid because obj is not changed until the test is done.
      std::vector<std::string_view> keys;
      keys.reserve(n);
      for (const Member& m : obj) keys.push_back(m.key);
      std::sort(keys.begin(), keys.end());
      dup = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }
    if (!dup) return;
    std::vector<Member> kept;
    kept.reserve(n);
    std::unordered_map<std::string, std::size_t> where;
    for (Member& m : obj) {
      // Records the kept index of a key's first occurrence; later occurrences only overwrite the
      // value there.
      auto [it, fresh] = where.try_emplace(m.key, kept.size());
      if (fresh) {
        kept.push_back(std::move(m));
      } else {
        kept[it->second].value = std::move(m.value);
      }
    }
    obj = std::move(kept);
  }

  const unsigned char* s_;
  std::size_t n_;
  // Index of the next unread byte.
  std::size_t i_ = 0;
  const ParseOptions& opts_;
  bool build_;
  // The deepest container depth reached, reported by Check.
  std::size_t maxDepth_ = 0;
  // Set by fail and failEnd, and read only after a false return.
  std::optional<rt::Error> err_;
  // A stack of pending array elements shared by all nesting levels.
  std::vector<Value> items_;
  // A stack of pending object members shared by all nesting levels.
  std::vector<Member> members_;
};

rt::Result<Value> Parse(std::string_view text, const ParseOptions& opts) { return Parser(text, opts).Run(); }

// Runs the parser with build off, so only the grammar, the span and the depth are produced.
rt::Result<Validated> Validate(std::string_view text, const ParseOptions& opts) {
  return Parser(text, opts, false).Check();
}

// Decodes one JSON string token, quotes included. A parse failure or a non-string value gives "",
// which looks the same as an empty string.
std::string DecodeString(std::string_view token) {
  std::string out;
  // Anything not starting with a quote cannot be a string token, so it is rejected before parsing.
  if (token.empty() || token.front() != '"') return out;
  ParseOptions opts;
  Parser p(token, opts);
  auto r = p.Run();
  if (r && r->IsString()) return std::string(r->Text());
  return out;
}

}  // namespace jsonv
