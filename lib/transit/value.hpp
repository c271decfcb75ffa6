// Transit values: an immutable, cheaply shared value model for the Transit
// data format. Nil, booleans, floats and integers and times of up to 48 bits
// live inside the 8-byte Value; strings, containers and the rarer kinds live
// in reference-counted heap nodes that are never changed after construction,
// so copying a Value is one atomic increment and a value may be read from any
// thread. "Changing" a map builds a new one (Assoc).
#pragma once

#include <array>
#include <atomic>
#include <bit>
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
// the same allocation. 16 bytes: the kind lives here rather than in the
// Value, so that a Value is one word.
struct alignas(8) Node {
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t size = 0;               // bytes of text, items or entries
  std::atomic<std::uint32_t> hash{0};   // 0 = not computed yet
  Kind kind = Kind::Nil;
  std::uint8_t index_log = 0;           // maps and sets: 2^index_log hash slots, 0 = no index
  std::uint16_t arena_units = 0;        // carved from an arena block this many 8-byte units in; 0: own allocation
};
void Destroy(Node* n) noexcept;
inline void Retain(Node* n) noexcept { n->refs.fetch_add(1, std::memory_order_relaxed); }
inline void Release(Node* n) noexcept {
  // A sole owner needs no atomic decrement: nobody else can take a new
  // reference without holding one. Most nodes of a decoded tree are unshared.
  if (n->refs.load(std::memory_order_acquire) == 1 || n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Destroy(n);
  }
}
}  // namespace detail

struct Entry;

/// One 64-bit word. A float is its own bits (NaN made canonical); every other
/// kind sits in the payload of a NaN no float uses: the top 16 bits say nil,
/// bool, integer, time or heap node, the low 48 bits hold the value or the
/// node's address. Integers and times beyond 48 bits get a node of their own.
class Value {
 public:
  /// nil.
  Value() noexcept : bits_(kNilBits) {}
  Value(const Value& o) noexcept : bits_(o.bits_) {
    if (IsHeap()) detail::Retain(node());
  }
  Value(Value&& o) noexcept : bits_(o.bits_) { o.bits_ = kNilBits; }
  Value& operator=(const Value& o) noexcept {
    if (o.IsHeap()) detail::Retain(o.node());
    if (IsHeap()) detail::Release(node());
    bits_ = o.bits_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (IsHeap()) detail::Release(node());
      bits_ = o.bits_;
      o.bits_ = kNilBits;
    }
    return *this;
  }
  ~Value() {
    if (IsHeap()) detail::Release(node());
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

  Kind kind() const {
    if (bits_ < kNilBits) return Kind::Float;
    switch (bits_ >> 48) {
      case kNilTag: return Kind::Nil;
      case kBoolTag: return Kind::Bool;
      case kIntTag: return Kind::Int;
      case kTimeTag: return Kind::Time;
      default: return node()->kind;
    }
  }
  bool IsNil() const { return bits_ == kNilBits; }
  bool IsBool() const { return (bits_ >> 48) == kBoolTag; }
  bool IsInt() const { return (bits_ >> 48) == kIntTag || HeapIs(Kind::Int); }
  bool IsFloat() const { return bits_ < kNilBits; }
  bool IsString() const { return HeapIs(Kind::String); }
  bool IsKeyword() const { return HeapIs(Kind::Keyword); }
  bool IsVector() const { return HeapIs(Kind::Vector); }
  bool IsList() const { return HeapIs(Kind::List); }
  bool IsSet() const { return HeapIs(Kind::Set); }
  bool IsMap() const { return HeapIs(Kind::Map); }
  bool IsCMap() const { return HeapIs(Kind::CMap); }
  bool IsTagged() const { return HeapIs(Kind::Tagged); }
  /// Whether the value is a keyword with this name.
  bool IsKeyword(std::string_view name) const;

  /// The boolean; false for any other kind.
  bool AsBool() const { return bits_ == (kBoolTag << 48 | 1); }
  /// The integer; 0 for any other kind.
  std::int64_t AsInt() const {
    if ((bits_ >> 48) == kIntTag) return Payload();
    return HeapIs(Kind::Int) ? BoxedInt() : 0;
  }
  /// The float; 0 for any other kind.
  double AsFloat() const { return bits_ < kNilBits ? std::bit_cast<double>(bits_) : 0; }
  /// Milliseconds of a time; 0 for any other kind.
  std::int64_t TimeMillis() const {
    if ((bits_ >> 48) == kTimeTag) return Payload();
    return HeapIs(Kind::Time) ? BoxedInt() : 0;
  }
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
  const void* StorageId() const { return IsHeap() ? node() : nullptr; }

 private:
  friend class ValueAccess;
  // Top 16 bits of the non-float words. Every NaN a float can carry is made
  // 0x7ff8..., so no float has these (-inf is 0xfff0...).
  static constexpr std::uint64_t kNilTag = 0xfff8, kBoolTag = 0xfff9, kIntTag = 0xfffa, kTimeTag = 0xfffb,
                                 kHeapTag = 0xfffc;
  static constexpr std::uint64_t kNilBits = kNilTag << 48;
  static constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << 48) - 1;

  bool IsHeap() const { return (bits_ >> 48) == kHeapTag; }
  bool HeapIs(Kind k) const { return IsHeap() && node()->kind == k; }
  detail::Node* node() const { return reinterpret_cast<detail::Node*>(bits_ & kPayloadMask); }
  std::int64_t Payload() const { return static_cast<std::int64_t>(bits_ << 16) >> 16; }
  std::int64_t BoxedInt() const;
  static Value FromBits(std::uint64_t bits) noexcept {
    Value v;
    v.bits_ = bits;
    return v;
  }
  static Value FromNode(detail::Node* n) noexcept {
    return FromBits(kHeapTag << 48 | reinterpret_cast<std::uintptr_t>(n));
  }

  std::uint64_t bits_;
};

static_assert(sizeof(Value) == 8);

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
