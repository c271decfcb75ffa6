#include "transit/value.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "transit/value_internal.hpp"

namespace transit {

namespace detail {

// String-like kinds: `size` bytes follow the node.
struct StrNode : Node {
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  std::string_view view() const { return {data(), size}; }
};

// Vectors, lists and sets: `size` Values follow, then (sets with an index)
// `index_cap` slots of the hash index.
struct SeqNode : Node {
  std::uint32_t index_cap = 0;
  std::uint32_t members = 0;            // sets: distinct members (size counts slots)
  Value* items() { return reinterpret_cast<Value*>(this + 1); }
  const Value* items() const { return reinterpret_cast<const Value*>(this + 1); }
};

// Maps and composite-key maps: room for `cap` entries follows, then the index.
struct MapNode : Node {
  std::uint32_t index_cap = 0;
  std::uint32_t cap = 0;
  Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
  const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

struct TagNode : Node {
  std::string tag;
  Value rep;
};

}  // namespace detail

using detail::MapNode;
using detail::Node;
using detail::SeqNode;
using detail::StrNode;
using detail::TagNode;

namespace {

// Containers of more entries than this get a hash index; below it a linear
// scan is faster than hashing the key.
constexpr std::size_t kIndexThreshold = 8;

bool IsTextKind(Kind k) {
  switch (k) {
    case Kind::String: case Kind::Keyword: case Kind::Symbol: case Kind::BigInt:
    case Kind::BigDecimal: case Kind::Uuid: case Kind::Uri: case Kind::Char: case Kind::Bytes:
      return true;
    default:
      return false;
  }
}
bool IsSeqKind(Kind k) { return k == Kind::Vector || k == Kind::List || k == Kind::Set; }
bool IsMapKind(Kind k) { return k == Kind::Map || k == Kind::CMap; }

std::size_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

std::size_t TextHash(Kind k, std::string_view s) {
  std::size_t h = std::hash<std::string_view>{}(s) ^ (static_cast<std::size_t>(k) * 0x9e3779b97f4a7c15ULL);
  return h == 0 ? 1 : h;
}

std::uint32_t IndexCap(std::size_t n) {
  if (n <= kIndexThreshold) return 0;
  return static_cast<std::uint32_t>(std::bit_ceil(n * 2));
}

void* Allocate(std::size_t bytes) { return ::operator new(bytes); }

void DestroyNode(Kind k, Node* n) {
  if (IsTextKind(k)) {
    auto* s = static_cast<StrNode*>(n);
    s->~StrNode();
    ::operator delete(s);
  } else if (IsSeqKind(k)) {
    auto* s = static_cast<SeqNode*>(n);
    for (std::uint32_t i = 0; i < s->size; ++i) s->items()[i].~Value();
    s->~SeqNode();
    ::operator delete(s);
  } else if (IsMapKind(k)) {
    auto* m = static_cast<MapNode*>(n);
    for (std::uint32_t i = 0; i < m->size; ++i) m->entries()[i].~Entry();
    m->~MapNode();
    ::operator delete(m);
  } else {
    delete static_cast<TagNode*>(n);
  }
}

std::uint32_t* SeqIndex(const SeqNode* s) {
  return reinterpret_cast<std::uint32_t*>(const_cast<Value*>(s->items()) + s->size);
}
std::uint32_t* MapIndex(const MapNode* m) {
  return reinterpret_cast<std::uint32_t*>(const_cast<Entry*>(m->entries()) + m->cap);
}

bool KeywordIs(const Value& v, std::string_view name);

// A cheap fingerprint that equal keys share: kind, length and the two end
// bytes of a text; the hash of anything else.
inline std::size_t Fingerprint(const Value& v) {
  if (IsTextKind(v.kind())) {
    auto* n = static_cast<const StrNode*>(ValueAccess::NodeOf(v));
    if (n->size == 0) return static_cast<std::size_t>(v.kind());
    auto first = static_cast<unsigned char>(n->data()[0]);
    auto last = static_cast<unsigned char>(n->data()[n->size - 1]);
    return (n->size * 31 + first * 7 + last * 13 + static_cast<std::size_t>(v.kind()) * 5) ^ (n->size >> 3);
  }
  return v.Hash() ^ (v.Hash() >> 17);
}

// Key comparison while building a map: decoded keys mostly share their node
// (the key cache), and different keywords mostly differ in length.
inline bool SameKey(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (IsTextKind(a.kind())) {
    auto* x = static_cast<const StrNode*>(ValueAccess::NodeOf(a));
    auto* y = static_cast<const StrNode*>(ValueAccess::NodeOf(b));
    return x == y || (x->size == y->size && std::memcmp(x->data(), y->data(), x->size) == 0);
  }
  return a == b;
}

}  // namespace

// ---- construction and lifetime ----

void detail::Destroy(Kind k, Node* n) noexcept { DestroyNode(k, n); }

Value ValueAccess::MakeText(Kind k, std::string_view text) {
  void* mem = Allocate(sizeof(StrNode) + text.size());
  auto* n = new (mem) StrNode();
  n->size = static_cast<std::uint32_t>(text.size());
  if (!text.empty()) std::memcpy(n->data(), text.data(), text.size());
  return Value(k, n);
}

Value ValueAccess::MakeSeq(Kind k, Value* items, std::size_t n) {
  std::uint32_t cap = k == Kind::Set ? IndexCap(n) : 0;
  void* mem = Allocate(sizeof(SeqNode) + n * sizeof(Value) + cap * sizeof(std::uint32_t));
  auto* s = new (mem) SeqNode();
  s->index_cap = cap;
  if (k != Kind::Set) {
    for (std::size_t i = 0; i < n; ++i) new (s->items() + i) Value(std::move(items[i]));
    s->size = static_cast<std::uint32_t>(n);
    return Value(k, s);
  }
  // Sets keep each member once. The index is laid out after the n slots
  // reserved for members, so size is fixed before probing starts.
  s->size = static_cast<std::uint32_t>(n);
  std::uint32_t* index = SeqIndex(s);
  if (cap) std::memset(index, 0, cap * sizeof(std::uint32_t));
  std::uint32_t used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Value& v = items[i];
    bool dup = false;
    if (cap) {
      std::size_t mask = cap - 1;
      for (std::size_t h = v.Hash() & mask;; h = (h + 1) & mask) {
        if (index[h] == 0) {
          index[h] = used + 1;
          break;
        }
        if (s->items()[index[h] - 1] == v) {
          dup = true;
          break;
        }
      }
    } else {
      for (std::uint32_t j = 0; j < used && !dup; ++j) dup = s->items()[j] == v;
    }
    if (!dup) new (s->items() + used++) Value(std::move(v));
  }
  // Unused member slots stay as nil Values so the index offset holds; they are
  // not counted in Items().
  for (std::uint32_t j = used; j < n; ++j) new (s->items() + j) Value();
  s->members = used;
  return Value(k, s);
}

Value ValueAccess::MakeMap(Kind k, Entry* entries, std::size_t n) {
  std::uint32_t cap = IndexCap(n);
  void* mem = Allocate(sizeof(MapNode) + n * sizeof(Entry) + cap * sizeof(std::uint32_t));
  auto* m = new (mem) MapNode();
  m->index_cap = cap;
  m->cap = static_cast<std::uint32_t>(n);
  std::uint32_t* index = MapIndex(m);
  if (cap) std::memset(index, 0, cap * sizeof(std::uint32_t));
  Entry* out = m->entries();
  std::uint32_t used = 0;
  // Small maps: a 64-bit filter of cheap key fingerprints; keys are compared
  // only when their fingerprints collide, which for distinct keys is rare.
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = entries[i];
    Entry* found = nullptr;
    std::uint64_t bit = 0;
    if (!cap) {
      bit = std::uint64_t{1} << (Fingerprint(e.key) & 63);
      if ((seen & bit) == 0) {
        seen |= bit;
        new (out + used++) Entry{std::move(e.key), std::move(e.value)};
        continue;
      }
    }
    if (cap) {
      std::size_t mask = cap - 1;
      for (std::size_t h = e.key.Hash() & mask;; h = (h + 1) & mask) {
        if (index[h] == 0) {
          index[h] = used + 1;
          break;
        }
        if (SameKey(out[index[h] - 1].key, e.key)) {
          found = &out[index[h] - 1];
          break;
        }
      }
    } else {
      for (std::uint32_t j = 0; j < used; ++j) {
        if (SameKey(out[j].key, e.key)) {
          found = &out[j];
          break;
        }
      }
    }
    if (found) {
      found->value = std::move(e.value);
    } else {
      new (out + used++) Entry{std::move(e.key), std::move(e.value)};
    }
  }
  m->size = used;
  return Value(k, m);
}

Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.b_ = b;
  return v;
}
Value Value::Int(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Int;
  v.i_ = i;
  return v;
}
Value Value::Float(double f) {
  Value v;
  v.kind_ = Kind::Float;
  v.f_ = f;
  return v;
}
Value Value::Time(std::int64_t ms) {
  Value v;
  v.kind_ = Kind::Time;
  v.i_ = ms;
  return v;
}
Value Value::String(std::string_view s) { return ValueAccess::MakeText(Kind::String, s); }
Value Value::Keyword(std::string_view name) {
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  return ValueAccess::MakeText(Kind::Keyword, name);
}
Value Value::Symbol(std::string_view name) { return ValueAccess::MakeText(Kind::Symbol, name); }
Value Value::BigInt(std::string_view digits) { return ValueAccess::MakeText(Kind::BigInt, digits); }
Value Value::BigDecimal(std::string_view text) { return ValueAccess::MakeText(Kind::BigDecimal, text); }
Value Value::Uri(std::string_view uri) { return ValueAccess::MakeText(Kind::Uri, uri); }
Value Value::Char(std::string_view ch) { return ValueAccess::MakeText(Kind::Char, ch); }
Value Value::Bytes(std::string_view bytes) { return ValueAccess::MakeText(Kind::Bytes, bytes); }
Value Value::Uuid(const std::array<std::uint8_t, 16>& bytes) {
  return ValueAccess::MakeText(Kind::Uuid, std::string_view(reinterpret_cast<const char*>(bytes.data()), 16));
}
Value Value::Uuid(std::uint64_t hi, std::uint64_t lo) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  }
  return Uuid(b);
}

Value Value::ParseUuid(std::string_view text) {
  if (text.size() != 36) return Value();
  std::array<std::uint8_t, 16> b{};
  int nib = 0;
  for (std::size_t i = 0; i < 36; ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return Value();
      continue;
    }
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return Value();
    b[nib / 2] = static_cast<std::uint8_t>(b[nib / 2] | (nib % 2 ? d : d << 4));
    ++nib;
  }
  return Uuid(b);
}

Value Value::Vector(std::vector<Value> items) { return ValueAccess::MakeSeq(Kind::Vector, items.data(), items.size()); }
Value Value::Vector(std::initializer_list<Value> items) { return Vector(std::vector<Value>(items)); }
Value Value::List(std::vector<Value> items) { return ValueAccess::MakeSeq(Kind::List, items.data(), items.size()); }
Value Value::Set(std::vector<Value> members) { return ValueAccess::MakeSeq(Kind::Set, members.data(), members.size()); }
Value Value::Map(std::vector<Entry> entries) { return ValueAccess::MakeMap(Kind::Map, entries.data(), entries.size()); }
Value Value::Map(std::initializer_list<Entry> entries) { return Map(std::vector<Entry>(entries)); }
Value Value::CMap(std::vector<Entry> entries) { return ValueAccess::MakeMap(Kind::CMap, entries.data(), entries.size()); }

Value Value::Tagged(std::string_view tag, Value rep) {
  auto* n = new TagNode();
  n->tag = std::string(tag);
  n->rep = std::move(rep);
  return Value(Kind::Tagged, n);
}

// ---- access ----

bool Value::IsKeyword(std::string_view name) const { return KeywordIs(*this, name); }

std::string_view Value::Text() const {
  if (IsTextKind(kind_)) return static_cast<const StrNode*>(p_)->view();
  if (kind_ == Kind::Tagged) return static_cast<const TagNode*>(p_)->tag;
  return {};
}

std::string Value::UuidText() const {
  if (kind_ != Kind::Uuid) return {};
  std::string_view b = Text();
  std::string out;
  out.reserve(36);
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    auto c = static_cast<unsigned char>(b[i]);
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::span<const Value> Value::Items() const {
  if (!IsSeqKind(kind_)) return {};
  auto* s = static_cast<const SeqNode*>(p_);
  return {s->items(), kind_ == Kind::Set ? s->members : s->size};
}

std::span<const Entry> Value::Entries() const {
  if (!IsMapKind(kind_)) return {};
  auto* m = static_cast<const MapNode*>(p_);
  return {m->entries(), m->size};
}

std::size_t Value::size() const {
  if (IsSeqKind(kind_)) return Items().size();
  if (IsMapKind(kind_)) return static_cast<const MapNode*>(p_)->size;
  return 0;
}

const Value& Value::Rep() const {
  static const Value nil;
  if (kind_ != Kind::Tagged) return nil;
  return static_cast<const TagNode*>(p_)->rep;
}

const Value* Value::Find(const Value& key) const {
  if (!IsMapKind(kind_)) return nullptr;
  auto* m = static_cast<const MapNode*>(p_);
  const Entry* es = m->entries();
  if (m->index_cap) {
    const std::uint32_t* index = MapIndex(m);
    std::size_t mask = m->index_cap - 1;
    for (std::size_t h = key.Hash() & mask; index[h] != 0; h = (h + 1) & mask) {
      if (es[index[h] - 1].key == key) return &es[index[h] - 1].value;
    }
    return nullptr;
  }
  for (std::uint32_t i = 0; i < m->size; ++i) {
    if (es[i].key == key) return &es[i].value;
  }
  return nullptr;
}

const Value* Value::FindKeyword(std::string_view name) const {
  if (kind_ != Kind::Map) return nullptr;
  auto* m = static_cast<const MapNode*>(p_);
  const Entry* es = m->entries();
  if (m->index_cap) {
    const std::uint32_t* index = MapIndex(m);
    std::size_t mask = m->index_cap - 1;
    for (std::size_t h = TextHash(Kind::Keyword, name) & mask; index[h] != 0; h = (h + 1) & mask) {
      if (KeywordIs(es[index[h] - 1].key, name)) return &es[index[h] - 1].value;
    }
    return nullptr;
  }
  for (std::uint32_t i = 0; i < m->size; ++i) {
    if (KeywordIs(es[i].key, name)) return &es[i].value;
  }
  return nullptr;
}

bool Value::Contains(const Value& member) const {
  if (kind_ != Kind::Set) return false;
  auto* s = static_cast<const SeqNode*>(p_);
  if (s->index_cap) {
    const std::uint32_t* index = SeqIndex(s);
    std::size_t mask = s->index_cap - 1;
    for (std::size_t h = member.Hash() & mask; index[h] != 0; h = (h + 1) & mask) {
      if (s->items()[index[h] - 1] == member) return true;
    }
    return false;
  }
  for (const Value& v : Items()) {
    if (v == member) return true;
  }
  return false;
}

Value Value::Assoc(Value key, Value val) const {
  std::vector<Entry> es;
  auto old = kind_ == Kind::Map ? Entries() : std::span<const Entry>();
  es.reserve(old.size() + 1);
  es.assign(old.begin(), old.end());
  es.push_back(Entry{std::move(key), std::move(val)});
  return ValueAccess::MakeMap(Kind::Map, es.data(), es.size());
}

Value Value::Dissoc(const Value& key) const {
  std::vector<Entry> es;
  for (const Entry& e : kind_ == Kind::Map ? Entries() : std::span<const Entry>()) {
    if (!(e.key == key)) es.push_back(e);
  }
  return ValueAccess::MakeMap(Kind::Map, es.data(), es.size());
}

// ---- equality and hashing ----

namespace {

bool KeywordIs(const Value& v, std::string_view name) {
  if (v.kind() != Kind::Keyword) return false;
  std::string_view t = v.Text();
  return t.size() == name.size() && std::memcmp(t.data(), name.data(), name.size()) == 0;
}

std::uint64_t FloatBits(double f) {
  if (std::isnan(f)) return 0x7ff8000000000000ULL;
  if (f == 0) return 0;
  return std::bit_cast<std::uint64_t>(f);
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) {
    // Both map kinds are Transit maps; the kind only records the wire form.
    if (!(IsMapKind(a.kind_) && IsMapKind(b.kind_))) return false;
  }
  switch (a.kind_) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.b_ == b.b_;
    case Kind::Int:
    case Kind::Time: return a.i_ == b.i_;
    case Kind::Float: return a.f_ == b.f_ || (std::isnan(a.f_) && std::isnan(b.f_));
    default: break;
  }
  if (a.p_ == b.p_) return true;
  if (IsTextKind(a.kind_)) {
    auto* x = static_cast<const StrNode*>(a.p_);
    auto* y = static_cast<const StrNode*>(b.p_);
    return x->size == y->size && std::memcmp(x->data(), y->data(), x->size) == 0;
  }
  switch (a.kind_) {
    case Kind::Vector:
    case Kind::List: {
      auto x = a.Items(), y = b.Items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    case Kind::Set: {
      if (a.size() != b.size()) return false;
      for (const Value& m : a.Items()) {
        if (!b.Contains(m)) return false;
      }
      return true;
    }
    case Kind::Map:
    case Kind::CMap: {
      if (a.size() != b.size()) return false;
      for (const Entry& e : a.Entries()) {
        const Value* v = b.Find(e.key);
        if (v == nullptr || !(*v == e.value)) return false;
      }
      return true;
    }
    case Kind::Tagged: {
      auto* x = static_cast<const TagNode*>(a.p_);
      auto* y = static_cast<const TagNode*>(b.p_);
      return x->tag == y->tag && x->rep == y->rep;
    }
    default: return false;
  }
}

std::size_t Value::Hash() const {
  const auto salt = static_cast<std::uint64_t>(kind_) << 56;
  switch (kind_) {
    case Kind::Nil: return 0x51ed270b27a2f1e5ULL;
    case Kind::Bool: return Mix(salt | b_);
    case Kind::Int:
    case Kind::Time: return Mix(static_cast<std::uint64_t>(i_) ^ salt);
    case Kind::Float: return Mix(FloatBits(f_) ^ salt);
    default: break;
  }
  std::size_t h = p_->hash.load(std::memory_order_relaxed);
  if (h != 0) return h;
  if (IsTextKind(kind_)) {
    h = TextHash(kind_, static_cast<const StrNode*>(p_)->view());
  } else if (kind_ == Kind::Vector || kind_ == Kind::List) {
    h = Mix(salt);
    for (const Value& v : Items()) h = Mix(h * 31 + v.Hash());
  } else if (kind_ == Kind::Set) {
    h = Mix(salt);
    for (const Value& v : Items()) h += Mix(v.Hash());
  } else if (IsMapKind(kind_)) {
    // Both map kinds hash alike: equal entries give equal hashes whatever the order.
    h = Mix(1);
    for (const Entry& e : Entries()) h += Mix(e.key.Hash() * 31 + e.value.Hash());
  } else {
    auto* t = static_cast<const TagNode*>(p_);
    h = Mix(std::hash<std::string>{}(t->tag) ^ t->rep.Hash());
  }
  if (h == 0) h = 1;
  p_->hash.store(h, std::memory_order_relaxed);
  return h;
}

// ---- text forms ----

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Keyword: return "keyword";
    case Kind::Symbol: return "symbol";
    case Kind::BigInt: return "bigint";
    case Kind::BigDecimal: return "bigdec";
    case Kind::Uuid: return "uuid";
    case Kind::Uri: return "uri";
    case Kind::Time: return "time";
    case Kind::Char: return "char";
    case Kind::Bytes: return "bytes";
    case Kind::Vector: return "vector";
    case Kind::List: return "list";
    case Kind::Set: return "set";
    case Kind::Map: return "map";
    case Kind::CMap: return "cmap";
    case Kind::Tagged: return "tagged";
  }
  return "?";
}

namespace {

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendFloat(std::string& out, double f) {
  if (std::isnan(f)) {
    out += "NaN";
  } else if (std::isinf(f)) {
    out += f > 0 ? "+Inf" : "-Inf";
  } else {
    out += fmt::format("{}", f);
  }
}

void AppendText(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: out += "nil"; return;
    case Kind::Bool: out += v.AsBool() ? "true" : "false"; return;
    case Kind::Int: out += fmt::format("{}", v.AsInt()); return;
    case Kind::Float: AppendFloat(out, v.AsFloat()); return;
    case Kind::String: AppendQuoted(out, v.Text()); return;
    case Kind::Keyword: out += ':'; out += v.Text(); return;
    case Kind::Symbol: out += v.Text(); return;
    case Kind::BigInt: out += v.Text(); out += 'N'; return;
    case Kind::BigDecimal: out += v.Text(); out += 'M'; return;
    case Kind::Uuid: out += "#uuid \""; out += v.UuidText(); out += '"'; return;
    case Kind::Uri: out += "#uri "; AppendQuoted(out, v.Text()); return;
    case Kind::Time: out += fmt::format("#inst {}", v.TimeMillis()); return;
    case Kind::Char: out += '\\'; out += v.Text(); return;
    case Kind::Bytes: out += fmt::format("#bytes[{}]", v.Text().size()); return;
    case Kind::Vector:
    case Kind::List:
    case Kind::Set: {
      out += v.IsVector() ? "[" : v.IsList() ? "(" : "#{";
      bool first = true;
      for (const Value& x : v.Items()) {
        if (!first) out += ' ';
        first = false;
        AppendText(out, x);
      }
      out += v.IsVector() ? "]" : v.IsList() ? ")" : "}";
      return;
    }
    case Kind::Map:
    case Kind::CMap: {
      out += v.IsMap() ? "{" : "cmap{";
      bool first = true;
      for (const Entry& e : v.Entries()) {
        if (!first) out += ", ";
        first = false;
        AppendText(out, e.key);
        out += ' ';
        AppendText(out, e.value);
      }
      out += '}';
      return;
    }
    case Kind::Tagged:
      out += '#';
      out += v.Text();
      out += ' ';
      AppendText(out, v.Rep());
      return;
  }
}

}  // namespace

std::string ToString(const Value& v) {
  std::string out;
  AppendText(out, v);
  return out;
}

}  // namespace transit
