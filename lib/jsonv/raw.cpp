/*
 * Reformats JSON straight from its text, without building a Value. Helpers find where a token
 * ends, split arrays and objects into views of the text, and decode a string only when it has an
 * escape or is not valid UTF-8. RawJSONWriter and RawYAMLWriter walk the text recursively, append
 * to a buffer that goes to the sink in chunks of about 64 KiB, and gather each object's members on
 * a shared stack; keys that needed decoding live in keys_ until the outermost object is done.
 * ReformatJSON and ReformatYAML validate first, parse fully when the nesting is deep, and
 * otherwise run a raw writer over the first value alone.
 */
#include "jsonv/raw.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "jsonv/write_internal.hpp"

namespace jsonv {
namespace raw {
namespace {

// These four are the only white-space characters JSON allows.
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

// Offset just past the string token at t[i] (the opening quote); sets
// `plain` when the contents hold no escape and no byte above 0x7f.
std::size_t stringEnd(std::string_view t, std::size_t i, bool* plain = nullptr) {
  bool p = true;
  ++i;
  while (i < t.size()) {
    char c = t[i];
    if (c == '"') break;
    if (c == '\\') {
      p = false;
      // A backslash skips itself and the byte after it, so an escaped quote never ends the token.
      // The step may pass the end of the text, and the min below clamps it.
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) p = false;
    ++i;
  }
  if (plain != nullptr) *plain = p;
  // Without a closing quote the token runs to the end of the text.
  return std::min(i + 1, t.size());
}

// Offset just past the string token at t[i], found with memchr: the
// closing quote is the first one not escaped by an odd run of backslashes.
std::size_t stringEndFast(std::string_view t, std::size_t i) {
  const char* base = t.data();
  std::size_t n = t.size();
  ++i;
  while (i < n) {
    const void* q = std::memchr(base + i, '"', n - i);
    // No quote remains, so the token runs to the end of the text.
    if (q == nullptr) return n;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - base);
    std::size_t back = at;
    while (back > i && base[back - 1] == '\\') --back;
    if ((at - back) % 2 == 0) return at + 1;
    i = at + 1;
  }
  return n;
}

// Bytes that matter while skipping over a container.
struct Structural {
  // ',' and ':' are left out because only strings and brackets change the nesting. The table is
  // built at compile time.
  bool table[256] = {};
  constexpr Structural() {
    table[static_cast<unsigned char>('"')] = true;
    table[static_cast<unsigned char>('{')] = true;
    table[static_cast<unsigned char>('[')] = true;
    table[static_cast<unsigned char>('}')] = true;
    table[static_cast<unsigned char>(']')] = true;
  }
};
constexpr Structural kStructural;

// Whether s is valid UTF-8 (no overlong forms, no surrogates).
bool isValidUTF8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    // Leads C0 and C1 would only give overlong two-byte forms, so two-byte sequences start at C2.
    // For example, C0 AF fails here.
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2) && !(c == 0xE0 && p[i + 1] < 0xA0) &&
               !(c == 0xED && p[i + 1] >= 0xA0)) {
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3) && !(c == 0xF0 && p[i + 1] < 0x90) &&
               !(c == 0xF4 && p[i + 1] >= 0x90)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// A token with no backslash and valid UTF-8 inside gives a view of the token itself, with no copy.
// Any other token is decoded into scratch, so the result is valid only while both token and
// scratch live. For example, "abc" in quotes gives a view of abc.
std::string_view Text(std::string_view token, std::string& scratch) {
  if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
    std::string_view inner = token.substr(1, token.size() - 2);
    if (isValidUTF8(inner)) return inner;
  }
  scratch = DecodeString(token);
  return scratch;
}

// Judged by the first byte alone: an empty view is Null, and any byte not listed, such as '-' or a
// digit, is Number.
Value::Kind KindOf(std::string_view v) {
  if (v.empty()) return Value::Kind::Null;
  switch (v.front()) {
    case '{': return Value::Kind::Object;
    case '[': return Value::Kind::Array;
    case '"': return Value::Kind::String;
    case 't':
    case 'f': return Value::Kind::Bool;
    case 'n': return Value::Kind::Null;
    default: return Value::Kind::Number;
  }
}

// Finds the end of the value at t[i] from its first byte without checking its grammar. For
// containers, brackets of either kind are counted and string tokens are jumped over, so brackets
// inside strings are not counted. Literals are taken by fixed length, and a number runs as long as
// number characters follow, so "123abc" at 0 gives 3.
std::size_t End(std::string_view t, std::size_t i) {
  if (i >= t.size()) return t.size();
  char c = t[i];
  if (c == '"') return stringEndFast(t, i);
  if (c == '{' || c == '[') {
    // The opening bracket raises depth to 1, and the value ends at the bracket that brings it back
    // to 0.
    int depth = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    std::size_t n = t.size();
    while (i < n) {
      while (i < n && !kStructural.table[p[i]]) ++i;
      if (i >= n) break;
      unsigned char d = p[i];
      if (d == '"') {
        i = stringEndFast(t, i);
        continue;
      }
      if (d == '{' || d == '[') {
        ++depth;
      } else if (--depth == 0) {
        return i + 1;
      }
      ++i;
    }
    return n;
  }
  if (c == 't' || c == 'n') return std::min(i + 4, t.size());
  if (c == 'f') return std::min(i + 5, t.size());
  // A number.
  while (i < t.size()) {
    char d = t[i];
    if ((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E') {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Lists each element of an array as a view. A non-array or an empty array gives nothing, and the
// listing stops at the first element not followed by a comma.
std::vector<std::string_view> Items(std::string_view a) {
  std::vector<std::string_view> out;
  if (a.empty() || a.front() != '[') return out;
  std::size_t i = skipSpace(a, 1);
  if (i < a.size() && a[i] == ']') return out;
  while (i < a.size()) {
    std::size_t e = End(a, i);
    out.push_back(a.substr(i, e - i));
    i = skipSpace(a, e);
    if (i >= a.size() || a[i] != ',') break;
    i = skipSpace(a, i + 1);
  }
  return out;
}

std::vector<Member> Members(std::string_view o) {
  std::vector<Member> out;
  Members(o, out);
  return out;
}

// Clears out first, so one vector can be reused across objects. Keys stay as raw tokens with their
// quotes, and the listing stops at the first member where a colon or comma is missing.
void Members(std::string_view o, std::vector<Member>& out) {
  out.clear();
  if (o.empty() || o.front() != '{') return;
  std::size_t i = skipSpace(o, 1);
  while (i < o.size() && o[i] == '"') {
    std::size_t ke = stringEnd(o, i);
    std::string_view key = o.substr(i, ke - i);
    i = skipSpace(o, ke);
    if (i >= o.size() || o[i] != ':') break;
    i = skipSpace(o, i + 1);
    std::size_t ve = End(o, i);
    out.push_back(Member{key, o.substr(i, ve - i)});
    i = skipSpace(o, ve);
    if (i >= o.size() || o[i] != ',') break;
    i = skipSpace(o, i + 1);
  }
}

// Copies the result, since Text may return a view into its local scratch.
std::string Key(std::string_view token) {
  std::string scratch;
  return std::string(Text(token, scratch));
}

}  // namespace raw

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Sorted, de-duplicated members of one object, as views into the text (or
// into `decoded` for keys that needed decoding).
struct SortedMember {
  std::string_view key;
  std::size_t value;  // offset of the value in the text
};

class RawWriter {
 public:
  RawWriter(std::string_view text, const Sink& sink) : t_(text), sink_(sink) {
    buf_.reserve(std::min(kChunk + 4096, text.size() + text.size() / 2 + 16));
  }
  ~RawWriter() = default;

  // flush(false) only sends once the buffer has reached kChunk. Callers use it after each member
  // or item, so the buffer stays near one chunk, and flush(true) sends whatever is left at the
  // end.
  void flush(bool force) {
    if (!buf_.empty() && (force || buf_.size() >= kChunk)) {
      sink_(buf_);
      buf_.clear();
    }
  }

 protected:
  std::size_t skipSpace(std::size_t i) const {
    while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\n' || t_[i] == '\r' || t_[i] == '\t')) ++i;
    return i;
  }

  // The string token at i: its text (decoded when needed, into `slot`) and
  // the offset past it.
  std::string_view stringAt(std::size_t i, std::size_t& end, std::string& slot) const {
    std::size_t e = raw::End(t_, i);
    end = e;
    std::string_view tok = t_.substr(i, e - i);
    return raw::Text(tok, slot);
  }

  // Collects the members of the object at i (sorted when asked, repeated
  // keys reduced to the last), pushing them onto the shared stack; returns
  // the offset past the object.
  enum class Order { Insertion, Bytes, YAML };
  std::size_t collect(std::size_t i, Order order) {
    bool sort = order != Order::Insertion;
    std::size_t base = stack_.size();
    i = skipSpace(i + 1);
    while (i < t_.size() && t_[i] == '"') {
      std::size_t ke = 0;
      std::string slot;
      std::string_view key = stringAt(i, ke, slot);
      // A decoded key is a view of slot, a local that dies with this loop pass, so it moves to the
      // heap and its address stays put even as keys_ grows. The second test catches a key that
      // decoded to an empty string.
      if (!slot.empty() || key.data() == slot.data()) {
        keys_.push_back(std::make_unique<std::string>(std::move(slot)));
        key = *keys_.back();
      }
      i = skipSpace(ke);
      // The colon is skipped without a check. Both Reformat functions run Validate before any
      // writer sees the text.
      i = skipSpace(i + 1);  // the colon
      stack_.push_back(SortedMember{key, i});
      i = skipSpace(raw::End(t_, i));
      if (i < t_.size() && t_[i] == ',') i = skipSpace(i + 1);
    }
    auto first = stack_.begin() + static_cast<std::ptrdiff_t>(base);
    if (sort) {
      if (order == Order::YAML) {
        // The stable sort keeps equal keys in their text order. For {"b":1,"a":2,"b":3}, sorting
        // by bytes gives a:2, b:1, b:3, and the loop below drops b:1 because the next entry has
        // the same key.
        std::stable_sort(first, stack_.end(),
                         [](const SortedMember& a, const SortedMember& b) { return YAMLKeyLess(a.key, b.key); });
      } else {
        std::stable_sort(first, stack_.end(),
                         [](const SortedMember& a, const SortedMember& b) { return a.key < b.key; });
      }
      // Equal keys are adjacent, in their order in the text: the last wins.
      auto out = first;
      for (auto it = first; it != stack_.end(); ++it) {
        if (it + 1 != stack_.end() && (it + 1)->key == it->key) continue;
        *out++ = *it;
      }
      stack_.erase(out, stack_.end());
    } else {
      // Insertion order, the first position of a repeated key, its last value.
      std::unordered_map<std::string_view, std::size_t> where;
      std::size_t out = base;
      for (std::size_t k = base; k < stack_.size(); ++k) {
        auto [it, fresh] = where.try_emplace(stack_[k].key, out);
        if (fresh) {
          stack_[out++] = stack_[k];
        } else {
          stack_[it->second].value = stack_[k].value;
        }
      }
      stack_.resize(out);
    }
    return i < t_.size() ? i + 1 : i;
  }

  std::string_view t_;
  const Sink& sink_;
  std::string buf_;
  std::vector<SortedMember> stack_;
  std::vector<std::unique_ptr<std::string>> keys_;  // decoded keys; stable addresses
};

class RawJSONWriter : public RawWriter {
 public:
  RawJSONWriter(std::string_view text, const Sink& sink, const JSONOptions& opts)
      : RawWriter(text, sink), opts_(opts) {}

  // Writes the value at i; returns the offset past it.
  std::size_t write(std::size_t i, int depth) {
    char c = t_[i];
    switch (c) {
      case '{': {
        // Nested objects push their members above this one's, so resize(base) pops only this
        // object's members. keys_ is cleared only when base is 0, because outer members may still
        // view keys in keys_.
        std::size_t base = stack_.size();
        std::size_t end = collect(i, opts_.sort_keys ? Order::Bytes : Order::Insertion);
        std::size_t n = stack_.size() - base;
        if (n == 0) {
          buf_ += "{}";
          return end;
        }
        buf_ += '{';
        for (std::size_t k = 0; k < n; ++k) {
          if (k != 0) buf_ += ',';
          newline(depth + 1);
          SortedMember m = stack_[base + k];
          appendJSONString(buf_, m.key, opts_.escape_html);
          buf_ += opts_.indent > 0 ? ": " : ":";
          write(m.value, depth + 1);
          flush(false);
        }
        stack_.resize(base);
        if (base == 0) keys_.clear();
        newline(depth);
        buf_ += '}';
        return end;
      }
      case '[': {
        // Array elements are written straight from the text; only objects need collecting.
        std::size_t j = skipSpace(i + 1);
        if (j < t_.size() && t_[j] == ']') {
          buf_ += "[]";
          return j + 1;
        }
        buf_ += '[';
        bool first = true;
        while (j < t_.size()) {
          if (!first) buf_ += ',';
          first = false;
          newline(depth + 1);
          j = skipSpace(write(j, depth + 1));
          flush(false);
          if (j < t_.size() && t_[j] == ',') {
            j = skipSpace(j + 1);
            continue;
          }
          break;
        }
        newline(depth);
        buf_ += ']';
        return j + 1;
      }
      case '"': {
        std::size_t end = 0;
        std::string slot;
        appendJSONString(buf_, stringAt(i, end, slot), opts_.escape_html);
        return end;
      }
      case 't': buf_ += "true"; return i + 4;
      case 'f': buf_ += "false"; return i + 5;
      case 'n': buf_ += "null"; return i + 4;
      default: {
        std::size_t end = raw::End(t_, i);
        // The number's text goes to appendJSONNumber together with the options.
        appendJSONNumber(buf_, t_.substr(i, end - i), opts_);
        return end;
      }
    }
  }

 private:
  // Writes nothing when indent is 0, which keeps the output compact. With indent 2 at depth 3, it
  // writes a newline and 6 spaces.
  void newline(int depth) {
    if (opts_.indent <= 0) return;
    buf_ += '\n';
    buf_.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(opts_.indent), ' ');
  }
  const JSONOptions& opts_;
};

class RawYAMLWriter : public RawWriter {
 public:
  RawYAMLWriter(std::string_view text, const Sink& sink, const YAMLOptions& opts)
      : RawWriter(text, sink), opts_(opts) {}

  // A scalar or an empty collection on the current line; false (writing
  // nothing) for a non-empty collection.
  bool inlineAt(std::size_t i) {
    switch (t_[i]) {
      case '{':
      case '[': {
        std::size_t j = skipSpace(i + 1);
        if (j < t_.size() && (t_[j] == '}' || t_[j] == ']')) {
          buf_ += t_[i] == '{' ? "{}" : "[]";
          return true;
        }
        return false;
      }
      case '"': {
        std::size_t end = 0;
        std::string slot;
        appendYAMLString(buf_, stringAt(i, end, slot), opts_.plain_times);
        return true;
      }
      case 't': buf_ += "true"; return true;
      case 'f': buf_ += "false"; return true;
      case 'n': buf_ += "null"; return true;
      default: {
        std::size_t end = raw::End(t_, i);
        appendYAMLNumber(buf_, t_.substr(i, end - i));
        return true;
      }
    }
  }

  // A top-level scalar or empty collection fits on one line; anything else is written as a block
  // from indent 0. The final flush sends the rest of the buffer.
  void document() {
    if (inlineAt(0)) {
      buf_ += '\n';
    } else {
      block(0, 0, false);
    }
    flush(true);
  }

  // firstInline means the current line already ends in "- ", so the first entry is not padded. For
  // [[1,2]] the outer "- " is followed by "1" on the same line, and "2" comes on the next line
  // padded by 2.
  void block(std::size_t i, int indent, bool firstInline) {
    if (t_[i] == '[') {
      std::size_t j = skipSpace(i + 1);
      bool first = true;
      while (j < t_.size()) {
        if (!(first && firstInline)) pad(indent);
        first = false;
        buf_ += "- ";
        if (inlineAt(j)) {
          buf_ += '\n';
        } else {
          block(j, indent + 2, true);
        }
        flush(false);
        j = skipSpace(raw::End(t_, j));
        if (j < t_.size() && t_[j] == ',') {
          j = skipSpace(j + 1);
          continue;
        }
        break;
      }
      return;
    }
    std::size_t base = stack_.size();
    collect(i, opts_.sort_keys ? Order::YAML : Order::Insertion);
    std::size_t n = stack_.size() - base;
    for (std::size_t k = 0; k < n; ++k) {
      SortedMember m = stack_[base + k];
      if (!(k == 0 && firstInline)) pad(indent);
      appendYAMLString(buf_, m.key, opts_.plain_times);
      buf_ += ':';
      // When the value is not inline, the buffer goes back to mark, dropping the space after the
      // colon. The nested block then starts on the next line, opts_.indent deeper.
      std::size_t mark = buf_.size();
      buf_ += ' ';
      if (inlineAt(m.value)) {
        buf_ += '\n';
      } else {
        buf_.resize(mark);
        buf_ += '\n';
        block(m.value, indent + opts_.indent, false);
      }
      flush(false);
    }
    stack_.resize(base);
    if (base == 0) keys_.clear();
  }

 private:
  void pad(int n) { buf_.append(static_cast<std::size_t>(n), ' '); }
  const YAMLOptions& opts_;
};

// Objects nested deeper than this are written through a parsed Value: the
// raw writers find each member's end by scanning, which costs a pass per
// level of object nesting.
constexpr std::size_t kRawDepth = 48;

}  // namespace

// Validate supplies the span and the depth of the first value. Deeper text is parsed and written
// from the Value; otherwise the raw writer sees only the span from begin to end, so write(0, 0)
// starts at the value's first byte, and anything before or after the value is never read.
rt::Status ReformatJSON(std::string_view text, const Sink& sink, const JSONOptions& opts) {
  auto v = Validate(text);
  if (!v) return rt::Fail(v.error());
  if (v->depth > kRawDepth) {
    auto parsed = Parse(text);
    if (!parsed) return rt::Fail(parsed.error());
    WriteJSON(sink, *parsed, opts);
    return {};
  }
  std::string_view value = text.substr(v->begin, v->end - v->begin);
  RawJSONWriter w(value, sink, opts);
  w.write(0, 0);
  w.flush(true);
  return {};
}

// This follows the same path as ReformatJSON, except that document() does the final flush.
rt::Status ReformatYAML(std::string_view text, const Sink& sink, const YAMLOptions& opts) {
  auto v = Validate(text);
  if (!v) return rt::Fail(v.error());
  if (v->depth > kRawDepth) {
    auto parsed = Parse(text);
    if (!parsed) return rt::Fail(parsed.error());
    WriteYAML(sink, *parsed, opts);
    return {};
  }
  std::string_view value = text.substr(v->begin, v->end - v->begin);
  RawYAMLWriter w(value, sink, opts);
  w.document();
  return {};
}

}  // namespace jsonv
