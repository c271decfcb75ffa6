// Transit values: an immutable, cheaply shared value model for the Transit
// data format. Scalars live inside the 16-byte Value; strings, containers and
// the rarer kinds live in reference-counted heap nodes that are never changed
// after construction, so copying a Value is one atomic increment and a value
// may be read from any thread. "Changing" a map builds a new one (Assoc).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transit {

enum class Kind : std::uint8_t {
  Nil,
  Bool,
  Int,         ///< signed 64-bit integer
  Float,       ///< 64-bit float
  String,
  Keyword,     ///< name without the leading colon
  Symbol,
  BigInt,      ///< arbitrary precision integer, kept as its decimal text
  BigDecimal,  ///< arbitrary precision decimal, kept as its text
  Uuid,
  Uri,
  Time,        ///< milliseconds since the epoch
  Char,
  Bytes,
  Vector,
  List,
  Set,
  Map,         ///< keys of any kind; entries keep their wire/insertion order
  CMap,        ///< composite-key map: ordered key/value pairs, a kind of its own
  Tagged,      ///< a value of a tag this codec does not know, kept as tag + rep
};

/// The lower-case name of a kind ("nil", "keyword", "cmap").
std::string_view KindName(Kind k);

namespace detail {
// Every heap node starts with this header; the payload follows the node in
// the same allocation.
struct alignas(8) Node {
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t size = 0;            // bytes of text, items or entries
  std::atomic<std::size_t> hash{0};  // 0 = not computed yet
};
void Destroy(Kind k, Node* n) noexcept;
inline void Retain(Node* n) noexcept { n->refs.fetch_add(1, std::memory_order_relaxed); }
inline void Release(Kind k, Node* n) noexcept {
  // A sole owner needs no atomic decrement: nobody else can take a new
  // reference without holding one. Most nodes of a decoded tree are unshared.
  if (n->refs.load(std::memory_order_acquire) == 1 || n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Destroy(k, n);
  }
}
}  // namespace detail

struct Entry;

class Value {
 public:
  /// nil.
  Value() noexcept : kind_(Kind::Nil), i_(0) {}
  Value(const Value& o) noexcept : kind_(o.kind_), i_(o.i_) {
    if (IsHeap()) detail::Retain(p_);
  }
  Value(Value&& o) noexcept : kind_(o.kind_), i_(o.i_) { o.kind_ = Kind::Nil; }
  Value& operator=(const Value& o) noexcept {
    if (o.IsHeap()) detail::Retain(o.p_);
    if (IsHeap()) detail::Release(kind_, p_);
    kind_ = o.kind_;
    i_ = o.i_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (IsHeap()) detail::Release(kind_, p_);
      kind_ = o.kind_;
      i_ = o.i_;
      o.kind_ = Kind::Nil;
    }
    return *this;
  }
  ~Value() {
    if (IsHeap()) detail::Release(kind_, p_);
  }

  static Value Bool(bool b);
  static Value Int(std::int64_t i);
  static Value Float(double f);
  static Value Time(std::int64_t ms);
  static Value String(std::string_view s);
  /// A keyword from its name; one leading colon, if given, is dropped.
  static Value Keyword(std::string_view name);
  static Value Symbol(std::string_view name);
  /// Decimal digits with an optional sign (not checked).
  static Value BigInt(std::string_view digits);
  static Value BigDecimal(std::string_view text);
  static Value Uri(std::string_view uri);
  static Value Char(std::string_view ch);
  static Value Bytes(std::string_view bytes);
  /// A UUID from its 16 bytes, most significant first.
  static Value Uuid(const std::array<std::uint8_t, 16>& bytes);
  static Value Uuid(std::uint64_t hi, std::uint64_t lo);
  /// A UUID from its canonical 8-4-4-4-12 hex text; nil when malformed.
  static Value ParseUuid(std::string_view text);

  static Value Vector(std::vector<Value> items);
  static Value Vector(std::initializer_list<Value> items);
  static Value List(std::vector<Value> items);
  /// A set; repeated members are kept once.
  static Value Set(std::vector<Value> members);
  /// A map; for a repeated key the later value wins, in the first position.
  static Value Map(std::vector<Entry> entries);
  static Value Map(std::initializer_list<Entry> entries);
  /// A composite-key map; repeated keys as for Map.
  static Value CMap(std::vector<Entry> entries);
  static Value Tagged(std::string_view tag, Value rep);

  Kind kind() const { return kind_; }
  bool IsNil() const { return kind_ == Kind::Nil; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  bool IsInt() const { return kind_ == Kind::Int; }
  bool IsFloat() const { return kind_ == Kind::Float; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsKeyword() const { return kind_ == Kind::Keyword; }
  bool IsVector() const { return kind_ == Kind::Vector; }
  bool IsList() const { return kind_ == Kind::List; }
  bool IsSet() const { return kind_ == Kind::Set; }
  bool IsMap() const { return kind_ == Kind::Map; }
  bool IsCMap() const { return kind_ == Kind::CMap; }
  bool IsTagged() const { return kind_ == Kind::Tagged; }
  /// Whether the value is a keyword with this name.
  bool IsKeyword(std::string_view name) const;

  /// The boolean; false for any other kind.
  bool AsBool() const { return kind_ == Kind::Bool && b_; }
  /// The integer; 0 for any other kind.
  std::int64_t AsInt() const { return kind_ == Kind::Int ? i_ : 0; }
  /// The float; 0 for any other kind.
  double AsFloat() const { return kind_ == Kind::Float ? f_ : 0; }
  /// Milliseconds of a time; 0 for any other kind.
  std::int64_t TimeMillis() const { return kind_ == Kind::Time ? i_ : 0; }
  /// The text of a string, keyword or symbol name, big number, URI, char, or
  /// the raw bytes of Bytes and Uuid (16 bytes); the tag of a tagged value;
  /// "" for anything else.
  std::string_view Text() const;
  /// The canonical text of a UUID, "" for any other kind.
  std::string UuidText() const;

  /// The elements of a vector, list or set (a set in its stored order); empty
  /// for anything else. The span lives as long as this value's storage.
  std::span<const Value> Items() const;
  /// The entries of a map or composite-key map; empty for anything else.
  std::span<const Entry> Entries() const;
  /// Elements or entries of a container, 0 for scalars.
  std::size_t size() const;
  /// The representation of a tagged value; nil for anything else.
  const Value& Rep() const;

  /// The value under `key` in a map or composite-key map, or null.
  const Value* Find(const Value& key) const;
  /// The value under the keyword `name` in a map (not a composite-key map), or null.
  const Value* FindKeyword(std::string_view name) const;
  /// Whether a set holds `member`.
  bool Contains(const Value& member) const;

  /// A new map with `key` set to `val`; this value is unchanged. Nil (and any
  /// other non-map) counts as the empty map.
  Value Assoc(Value key, Value val) const;
  /// A new map without `key`.
  Value Dissoc(const Value& key) const;

  /// Structural equality: maps and sets ignore order, a map equals a
  /// composite-key map with the same entries (both are Transit maps), a vector
  /// never equals a list, an integer never equals a float, NaN equals NaN.
  friend bool operator==(const Value& a, const Value& b);
  /// A hash consistent with ==.
  std::size_t Hash() const;

  /// Identity of the shared storage (for tests of sharing); null for scalars.
  const void* StorageId() const { return IsHeap() ? p_ : nullptr; }

 private:
  friend class ValueAccess;
  bool IsHeap() const { return kind_ >= Kind::String && kind_ != Kind::Time; }
  Value(Kind k, detail::Node* n) noexcept : kind_(k), p_(n) {}

  Kind kind_;
  union {
    bool b_;
    std::int64_t i_;
    double f_;
    detail::Node* p_;
  };
};

struct Entry {
  Value key;
  Value value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

/// A readable text form of any value, one line, for logs and as the last
/// resort of display code: nil, true, 42, 2.5, "text", :kw, sym, 12N, 1.5M,
/// #uuid "...", #uri "...", #inst 1700000000000, \c, #bytes[3], [1 2],
/// (1 2), #{1 2}, {:a 1, :b 2}, cmap{[:x 1] 2}, #tag rep.
std::string ToString(const Value& v);

}  // namespace transit

template <>
struct std::hash<transit::Value> {
  std::size_t operator()(const transit::Value& v) const { return v.Hash(); }
};
