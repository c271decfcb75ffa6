/*
 * Implements Transit values: scalars are packed into the value's 64-bit word, and everything else
 * lives in a heap node whose variable payload (text bytes, index slots, items or entries) follows
 * its 16-byte header in the same allocation. Every node is built through Allocate, which carves
 * memory from the calling thread's arena while an ArenaScope is active and uses operator new
 * otherwise. Destroy releases nodes and batches the arena block counts through thread-local
 * PendingFrees. Sets and maps drop duplicates when built and, above eight members, get an
 * open-addressed index that Find, FindKeyword and Contains probe. Equality, cached hashing and a
 * readable text form are built on the same node layouts.
 */
#include "transit/value.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "transit/value_internal.hpp"

namespace transit {

namespace detail {

// String-like kinds: `size` bytes follow the node.
struct StrNode : Node {
  // The bytes begin right after the 16-byte header, so `this + 1` is their address. Exactly `size`
  // bytes are copied in and no terminator is added, so read them through view().
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  std::string_view view() const { return {data(), size}; }
};

// Integers and times beyond 48 bits.
struct NumNode : Node {
  // Used only for integers and times outside the inline 48-bit range. BoxedNumber allocates these
  // with plain new, outside the arena, and DestroyNode deletes them the same way.
  std::int64_t i = 0;
};

// Index slots of a map or set: 2^index_log of them (none for 0), laid out
// right after the node, before the items or entries. Slot counts are powers
// of two of at least 16, so what follows stays 8-byte aligned.
inline std::uint32_t IndexCapOf(const Node* n) { return n->index_log ? std::uint32_t{1} << n->index_log : 0; }
// Slots start right after the header. The const_cast lets lookups on const nodes share this
// helper, and those lookups only read the slots.
inline std::uint32_t* IndexOf(const Node* n) {
  return reinterpret_cast<std::uint32_t*>(const_cast<Node*>(n) + 1);
}
// When index_log is 0 the slot count is 0, so items or entries start right after the header.
inline char* AfterIndex(const Node* n) { return reinterpret_cast<char*>(IndexOf(n) + IndexCapOf(n)); }

// Vectors, lists and sets: (sets with an index) the index, then `size`
// Values (sets: the distinct members).
struct SeqNode : Node {
  Value* items() { return reinterpret_cast<Value*>(AfterIndex(this)); }
  const Value* items() const { return reinterpret_cast<const Value*>(AfterIndex(this)); }
};

// Maps and composite-key maps: the index, then `size` entries.
struct MapNode : Node {
  Entry* entries() { return reinterpret_cast<Entry*>(AfterIndex(this)); }
  const Entry* entries() const { return reinterpret_cast<const Entry*>(AfterIndex(this)); }
};

// Holds a std::string and a Value, so it is created with plain new rather than carved from an
// arena, and DestroyNode deletes it.
struct TagNode : Node {
  std::string tag;
  Value rep;
};

// The payload arithmetic (`this + 1`, IndexOf) assumes the derived node types add no fields, so
// the payload starts exactly 16 bytes in and stays 8-byte aligned.
static_assert(sizeof(Node) == 16 && sizeof(SeqNode) == 16 && sizeof(MapNode) == 16 && sizeof(StrNode) == 16);

}  // namespace detail

using detail::IndexCapOf;
using detail::IndexOf;
using detail::MapNode;
using detail::Node;
using detail::NumNode;
using detail::SeqNode;
using detail::StrNode;
using detail::TagNode;

namespace {

// Containers of more entries than this get a hash index; below it a linear
// scan is faster than hashing the key.
constexpr std::size_t kIndexThreshold = 8;

// Exactly the kinds whose node is a StrNode. Uuid holds 16 raw bytes and Bytes holds arbitrary
// bytes, so none of these is assumed to be a C string.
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

// The 64-bit finalizer of MurmurHash3. It spreads every input bit across the output, so the low
// bits used as probe positions depend on the whole input.
std::size_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

// Node hashes are kept in 32 bits, never 0 (0 marks "not computed").
std::uint32_t Fold(std::uint64_t h) {
  // Example: h = 0x0000000100000001 folds to 1 ^ 1 = 0, which is then replaced by 1 so that it
  // never reads as "not computed".
  auto f = static_cast<std::uint32_t>(h ^ (h >> 32));
  return f == 0 ? 1 : f;
}

std::size_t TextHash(Kind k, std::string_view s) {
  // The kind-dependent term makes the keyword a and the string "a" hash differently. FindKeyword
  // relies on this giving the same value as Hash() on a keyword node.
  return Fold(std::hash<std::string_view>{}(s) ^ (static_cast<std::size_t>(k) * 0x9e3779b97f4a7c15ULL));
}

// log2 of the index slots for n members or entries; 0 for none.
std::uint8_t IndexLog(std::size_t n) {
  // Eight or fewer entries get no index, so lookups scan linearly.
  if (n <= kIndexThreshold) return 0;
  // Keeps the load at or below one half. For n = 9: bit_ceil(18) = 32, bit_width(32) = 6, so the
  // log is 5 and there are 32 slots. For n = 100: bit_ceil(200) = 256, so the log is 8.
  return static_cast<std::uint8_t>(std::bit_width(std::bit_ceil(n * 2)) - 1);
}

// ---- arena blocks ----
//
// A node carved from a block records its offset in the block, so it finds
// the block's header when it dies. The block counts its live nodes; the
// thread that carves it holds a large bias on the count until it moves on
// (so that nodes dying meanwhile never bring it to zero), then trades the
// bias for the number of nodes it carved. Whoever brings the count to zero
// frees it. Nodes may die on any thread; a tree dying on one thread takes
// one atomic step per run of nodes from the same block, not one per node.
// Address sanitizer builds skip the arena so that it sees every node.

constexpr std::size_t kBlockHeader = 16;
// A block is at least 16 KiB, which is far more than kBlockHeader plus kArenaMaxNode, so any
// arena-sized node fits in a fresh block.
constexpr std::size_t kMinBlock = std::size_t{16} << 10;
// 256 KiB / 8 = 32768 units, which is within a 16-bit count.
constexpr std::size_t kMaxBlock = std::size_t{256} << 10;  // offsets fit 16 bits of 8-byte units
// Larger nodes bypass the arena and go straight to operator new.
constexpr std::size_t kArenaMaxNode = std::size_t{4} << 10;
// Far above any number of nodes a block can hold, so pending deaths never bring a block's count to
// zero while its carving thread still owns it.
constexpr std::int64_t kBias = std::int64_t{1} << 40;

struct ArenaBlock {
  // Starts at kBias. Seal replaces the bias with the number of nodes carved, and each node's death
  // subtracts one.
  std::atomic<std::int64_t> live{kBias};
};
static_assert(sizeof(ArenaBlock) <= kBlockHeader);

void FreeBlock(ArenaBlock* b) {
  // The header sits at the start of the block memory, so freeing the header frees the whole block.
  b->~ArenaBlock();
  ::operator delete(b);
}

class Arena {
 public:
  // Out-of-range requests are clamped. For example, 1 MiB becomes 256 KiB and 1 KiB becomes 16
  // KiB.
  explicit Arena(std::size_t block_bytes) : block_bytes_(std::clamp(block_bytes, kMinBlock, kMaxBlock)) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Seals the last block. Nodes that outlive the arena keep their block alive until they die.
  ~Arena() { Seal(); }

  // Memory for `bytes`, and its offset in its block in 8-byte units.
  void* Allocate(std::size_t bytes, std::uint16_t& units) {
    // Rounds up to a multiple of 8, so 17 becomes 24. This keeps every node 8-byte aligned and its
    // offset an exact count of units.
    bytes = (bytes + 7) & ~std::size_t{7};
    // With no block yet, end_ - next_ is 0, so the first call always opens a block.
    if (static_cast<std::size_t>(end_ - next_) < bytes) NewBlock();
    char* p = next_;
    next_ += bytes;
    ++carved_;
    // Nodes start at least kBlockHeader (16 bytes, or 2 units) into the block, so the offset is
    // never 0. That lets 0 mean "not from an arena".
    units = static_cast<std::uint16_t>((p - reinterpret_cast<char*>(block_)) / 8);
    return p;
  }

 private:
  void NewBlock() {
    Seal();
    void* mem = ::operator new(block_bytes_);
    block_ = new (mem) ArenaBlock();
    next_ = static_cast<char*>(mem) + kBlockHeader;
    end_ = static_cast<char*>(mem) + block_bytes_;
  }
  void Seal() {
    if (block_ == nullptr) return;
    // Example: 5 nodes carved and 3 already died leaves live at 2^40 - 3. Adding 5 - 2^40 gives 2,
    // and the two later deaths bring it to zero in Flush. If all 5 had died, the sum would be 0
    // and this thread frees the block here.
    if (block_->live.fetch_add(carved_ - kBias, std::memory_order_acq_rel) + carved_ - kBias == 0) FreeBlock(block_);
    block_ = nullptr;
    next_ = end_ = nullptr;
    carved_ = 0;
  }

  std::size_t block_bytes_;
  ArenaBlock* block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::int64_t carved_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
// Every node then goes through operator new, so the sanitizer tracks each node separately.
constexpr bool kUseArena = false;
#else
constexpr bool kUseArena = true;
#endif

// Set by ArenaScope. While it is null, Allocate uses operator new for every node.
thread_local Arena* tlsArena = nullptr;

// Deaths of arena nodes not yet taken off their block's count: a run of
// nodes of one block dying in one tree costs one atomic step. Flushed when
// another block's node dies and when the outermost Destroy returns.
struct PendingFrees {
  // The block whose deaths are being batched, how many deaths are pending for it, and how deeply
  // Destroy calls are nested on this thread.
  ArenaBlock* block = nullptr;
  std::int64_t n = 0;
  int depth = 0;
  void Flush() {
    // fetch_sub returns the previous count, so a previous count equal to n means this flush took
    // the count to zero, and this thread frees the block.
    if (block != nullptr && block->live.fetch_sub(n, std::memory_order_acq_rel) == n) FreeBlock(block);
    block = nullptr;
    n = 0;
  }
};
thread_local PendingFrees tlsPending;

// Memory for a node of `bytes`; `units` tells how to give it back.
void* Allocate(std::size_t bytes, std::uint16_t& units) {
  // Oversized nodes, or threads without an ArenaScope, get heap memory with units 0.
  if (kUseArena && tlsArena != nullptr && bytes <= kArenaMaxNode) return tlsArena->Allocate(bytes, units);
  units = 0;
  return ::operator new(bytes);
}

void FreeNodeMemory(void* mem, std::uint16_t units) {
  if (units == 0) {
    ::operator delete(mem);
    return;
  }
  // Subtracting the node's unit offset recovers the header at the block's start.
  auto* b = reinterpret_cast<ArenaBlock*>(static_cast<char*>(mem) - std::size_t{units} * 8);
  PendingFrees& p = tlsPending;
  // A node from a different block ends the current run, so the pending count is applied to its
  // block before a new run begins.
  if (p.block != b) {
    p.Flush();
    p.block = b;
  }
  ++p.n;
}

// Items and entries were placement-constructed inside the node, so each is destroyed by hand, up
// to `size`, before the memory goes back. Only text, sequence and map nodes can come from an
// arena.
void DestroyNode(Node* n) {
  const Kind k = n->kind;
  const std::uint16_t units = n->arena_units;
  if (IsTextKind(k)) {
    auto* s = static_cast<StrNode*>(n);
    s->~StrNode();
    FreeNodeMemory(s, units);
  } else if (IsSeqKind(k)) {
    auto* s = static_cast<SeqNode*>(n);
    for (std::uint32_t i = 0; i < s->size; ++i) s->items()[i].~Value();
    s->~SeqNode();
    FreeNodeMemory(s, units);
  } else if (IsMapKind(k)) {
    auto* m = static_cast<MapNode*>(n);
    for (std::uint32_t i = 0; i < m->size; ++i) m->entries()[i].~Entry();
    m->~MapNode();
    FreeNodeMemory(m, units);
  } else if (k == Kind::Tagged) {
    delete static_cast<TagNode*>(n);
  } else {
    delete static_cast<NumNode*>(n);
  }
}

// Declared ahead because Value::IsKeyword uses it before its definition further down.
bool KeywordIs(const Value& v, std::string_view name);

// A cheap fingerprint that equal keys share: kind, length and the two end
// bytes of a text; the hash of anything else.
inline std::size_t Fingerprint(const Value& v) {
  // Equal keys always share a fingerprint, since text equality needs the same kind, size and
  // bytes, and the other kinds use Hash, on which equal values agree. Different fingerprints
  // therefore prove two keys differ.
  if (IsTextKind(v.kind())) {
    auto* n = static_cast<const StrNode*>(ValueAccess::NodeOf(v));
    if (n->size == 0) return static_cast<std::size_t>(v.kind());
    auto first = static_cast<unsigned char>(n->data()[0]);
    auto last = static_cast<unsigned char>(n->data()[n->size - 1]);
    return (n->size * 31 + first * 7 + last * 13 + static_cast<std::size_t>(v.kind()) * 5) ^ (n->size >> 3);
  }
  // The shifted xor mixes higher hash bits into the low 6 bits that MakeMap uses to choose a
  // filter bit.
  return v.Hash() ^ (v.Hash() >> 17);
}

// Key comparison while building a map: decoded keys mostly share their node
// (the key cache), and different keywords mostly differ in length.
inline bool SameKey(const Value& a, const Value& b) {
  // Same kind and bytes for text, matching operator==. For text, checking the pointer first skips
  // the byte comparison when both keys share one node.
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

void detail::Destroy(Node* n) noexcept {
  // The depth lets nested destroys on this thread share one pending run. Only the outermost return
  // flushes, so the last run is never left uncounted.
  PendingFrees& p = tlsPending;
  ++p.depth;
  DestroyNode(n);
  if (--p.depth == 0) p.Flush();
}

// Installs a new arena for this thread and remembers the previous one. Scopes on a thread must end
// in reverse order of creation, because the destructor restores whatever was current before.
ArenaScope::ArenaScope(std::size_t block_bytes) : arena_(new Arena(block_bytes)), prev_(tlsArena) {
  tlsArena = static_cast<Arena*>(arena_);
}
ArenaScope::~ArenaScope() {
  tlsArena = static_cast<Arena*>(prev_);
  // Deleting the arena seals its current block. Nodes built in the scope remain valid afterwards.
  delete static_cast<Arena*>(arena_);
}

Value ValueAccess::MakeText(Kind k, std::string_view text) {
  std::uint16_t units;
  // One allocation holds the header and the text. The size is narrowed to 32 bits.
  void* mem = Allocate(sizeof(StrNode) + text.size(), units);
  auto* n = new (mem) StrNode();
  n->kind = k;
  n->arena_units = units;
  n->size = static_cast<std::uint32_t>(text.size());
  if (!text.empty()) std::memcpy(n->data(), text.data(), text.size());
  return Value::FromNode(n);
}

// Moves from the caller's items, leaving them moved-from. Space is reserved for all n items even
// when a set drops duplicates. The slots past `size` stay raw memory and are never destroyed.
Value ValueAccess::MakeSeq(Kind k, Value* items, std::size_t n) {
  // Only sets get an index. Vectors and lists keep every item in order.
  const std::uint8_t log = k == Kind::Set ? IndexLog(n) : 0;
  const std::uint32_t cap = log ? std::uint32_t{1} << log : 0;
  std::uint16_t units;
  void* mem = Allocate(sizeof(SeqNode) + cap * sizeof(std::uint32_t) + n * sizeof(Value), units);
  auto* s = new (mem) SeqNode();
  s->kind = k;
  s->arena_units = units;
  s->index_log = log;
  if (k != Kind::Set) {
    Value* out = s->items();
    for (std::size_t i = 0; i < n; ++i) new (out + i) Value(std::move(items[i]));
    s->size = static_cast<std::uint32_t>(n);
    return Value::FromNode(s);
  }
  // Sets keep each member once; slots past the members stay unused.
  std::uint32_t* index = IndexOf(s);
  // A zero slot means empty, so stored positions are 1-based: slot value 3 refers to out[2].
  if (cap) std::memset(index, 0, cap * sizeof(std::uint32_t));
  Value* out = s->items();
  std::uint32_t used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Value& v = items[i];
    bool dup = false;
    if (cap) {
      std::size_t mask = cap - 1;
      // Linear probing. It always reaches an empty slot, because cap is at least 2n and fewer than
      // n slots are ever filled.
      for (std::size_t h = v.Hash() & mask;; h = (h + 1) & mask) {
        if (index[h] == 0) {
          index[h] = used + 1;
          break;
        }
        // The first occurrence is kept and later equal members are dropped.
        if (out[index[h] - 1] == v) {
          dup = true;
          break;
        }
      }
    } else {
      // At most eight members, so checking each earlier member is cheap.
      for (std::uint32_t j = 0; j < used && !dup; ++j) dup = out[j] == v;
    }
    if (!dup) new (out + used++) Value(std::move(v));
  }
  s->size = used;
  return Value::FromNode(s);
}

// Builds a map from n entries, moving keys and values out of the caller's array. When a key
// repeats, the entry keeps the first key and its position but takes the last value. For example,
// {a 1, b 2, a 3} becomes {a 3, b 2} with a first.
Value ValueAccess::MakeMap(Kind k, Entry* entries, std::size_t n) {
  const std::uint8_t log = IndexLog(n);
  const std::uint32_t cap = log ? std::uint32_t{1} << log : 0;
  std::uint16_t units;
  void* mem = Allocate(sizeof(MapNode) + cap * sizeof(std::uint32_t) + n * sizeof(Entry), units);
  auto* m = new (mem) MapNode();
  m->kind = k;
  m->arena_units = units;
  m->index_log = log;
  std::uint32_t* index = IndexOf(m);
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
      // One of 64 bits chosen from the fingerprint. If that bit is unset, no earlier key can equal
      // this one, so the entry is appended without any comparison.
      bit = std::uint64_t{1} << (Fingerprint(e.key) & 63);
      if ((seen & bit) == 0) {
        seen |= bit;
        new (out + used++) Entry{std::move(e.key), std::move(e.value)};
        continue;
      }
    }
    if (cap) {
      std::size_t mask = cap - 1;
      // Probing mirrors Find, so a key placed here is found there by the same hash and sequence.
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
      // The duplicate's key stays moved-from in the caller's array. Only its value is taken.
      found->value = std::move(e.value);
    } else {
      new (out + used++) Entry{std::move(e.key), std::move(e.value)};
    }
  }
  m->size = used;
  return Value::FromNode(m);
}

namespace {

// The signed 48-bit range, -2^47 to 2^47 - 1. Values outside it need a NumNode.
constexpr std::int64_t kInlineMin = -(std::int64_t{1} << 47), kInlineMax = (std::int64_t{1} << 47) - 1;

Value BoxedNumber(Kind k, std::int64_t i) {
  auto* n = new NumNode();
  n->kind = k;
  n->i = i;
  return ValueAccess::FromNode(n);
}

}  // namespace

std::int64_t Value::BoxedInt() const { return static_cast<const NumNode*>(node())->i; }

Value Value::Bool(bool b) { return FromBits(kBoolTag << 48 | (b ? 1 : 0)); }
Value Value::Int(std::int64_t i) {
  if (i < kInlineMin || i > kInlineMax) return BoxedNumber(Kind::Int, i);
  // The mask keeps the low 48 bits of the two's-complement form. For example, -1 is stored as
  // payload 0xFFFFFFFFFFFF under kIntTag.
  return FromBits(kIntTag << 48 | (static_cast<std::uint64_t>(i) & kPayloadMask));
}
Value Value::Float(double f) {
  // Every NaN is stored as one word, so NaN values compare and hash alike.
  return FromBits(std::isnan(f) ? 0x7ff8000000000000ULL : std::bit_cast<std::uint64_t>(f));
}
Value Value::Time(std::int64_t ms) {
  if (ms < kInlineMin || ms > kInlineMax) return BoxedNumber(Kind::Time, ms);
  return FromBits(kTimeTag << 48 | (static_cast<std::uint64_t>(ms) & kPayloadMask));
}
Value Value::String(std::string_view s) { return ValueAccess::MakeText(Kind::String, s); }
Value Value::Keyword(std::string_view name) {
  // ":a" and "a" give the same keyword. The text form adds the colon back.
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
// Big-endian: the top byte of hi becomes byte 0 and the top byte of lo becomes byte 8.
Value Value::Uuid(std::uint64_t hi, std::uint64_t lo) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
    b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  }
  return Uuid(b);
}

// Accepts only the 36-character 8-4-4-4-12 form with hyphens at positions 8, 13, 18 and 23, in
// either letter case. Any other input returns a default Value.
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
    // Even nibbles fill the high half of a byte and odd nibbles the low half. For example, "ab"
    // gives 0xa0 and then 0xab.
    b[nib / 2] = static_cast<std::uint8_t>(b[nib / 2] | (nib % 2 ? d : d << 4));
    ++nib;
  }
  return Uuid(b);
}

// Takes the vector by value and moves its elements into the node.
Value Value::Vector(std::vector<Value> items) { return ValueAccess::MakeSeq(Kind::Vector, items.data(), items.size()); }
Value Value::Vector(std::initializer_list<Value> items) { return Vector(std::vector<Value>(items)); }
Value Value::List(std::vector<Value> items) { return ValueAccess::MakeSeq(Kind::List, items.data(), items.size()); }
Value Value::Set(std::vector<Value> members) { return ValueAccess::MakeSeq(Kind::Set, members.data(), members.size()); }
Value Value::Map(std::vector<Entry> entries) { return ValueAccess::MakeMap(Kind::Map, entries.data(), entries.size()); }
Value Value::Map(std::initializer_list<Entry> entries) { return Map(std::vector<Entry>(entries)); }
Value Value::CMap(std::vector<Entry> entries) { return ValueAccess::MakeMap(Kind::CMap, entries.data(), entries.size()); }

Value Value::Tagged(std::string_view tag, Value rep) {
  auto* n = new TagNode();
  n->kind = Kind::Tagged;
  n->tag = std::string(tag);
  n->rep = std::move(rep);
  return FromNode(n);
}

// ---- access ----

bool Value::IsKeyword(std::string_view name) const { return KeywordIs(*this, name); }

// Returns a view into the node, valid only while the node lives. For tagged values it returns the
// tag, and for all other kinds it returns an empty view.
std::string_view Value::Text() const {
  if (!IsHeap()) return {};
  const Node* n = node();
  if (IsTextKind(n->kind)) return static_cast<const StrNode*>(n)->view();
  if (n->kind == Kind::Tagged) return static_cast<const TagNode*>(n)->tag;
  return {};
}

// Renders the 16 raw bytes as lowercase hex in 8-4-4-4-12 groups, with a hyphen before bytes 4, 6,
// 8 and 10. Returns an empty string for non-UUID values.
std::string Value::UuidText() const {
  if (kind() != Kind::Uuid) return {};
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
  if (!IsHeap() || !IsSeqKind(node()->kind)) return {};
  auto* s = static_cast<const SeqNode*>(node());
  return {s->items(), s->size};
}

std::span<const Entry> Value::Entries() const {
  if (!IsHeap() || !IsMapKind(node()->kind)) return {};
  auto* m = static_cast<const MapNode*>(node());
  return {m->entries(), m->size};
}

// Counts items or entries only. Text length is not reported here, so a string gives 0.
std::size_t Value::size() const {
  if (!IsHeap()) return 0;
  const Node* n = node();
  return IsSeqKind(n->kind) || IsMapKind(n->kind) ? n->size : 0;
}

// A function-local static lets non-tagged values still return a reference that stays valid.
const Value& Value::Rep() const {
  static const Value nil;
  if (!IsTagged()) return nil;
  return static_cast<const TagNode*>(node())->rep;
}

// With an index, probing stops at the first empty slot, because MakeMap filled slots along the
// same probe path. Small maps are scanned linearly.
const Value* Value::Find(const Value& key) const {
  if (!IsHeap() || !IsMapKind(node()->kind)) return nullptr;
  auto* m = static_cast<const MapNode*>(node());
  const Entry* es = m->entries();
  if (m->index_log) {
    const std::uint32_t* index = IndexOf(m);
    std::size_t mask = IndexCapOf(m) - 1;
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
  if (!IsMap()) return nullptr;
  auto* m = static_cast<const MapNode*>(node());
  const Entry* es = m->entries();
  if (m->index_log) {
    const std::uint32_t* index = IndexOf(m);
    std::size_t mask = IndexCapOf(m) - 1;
    // Hashes the name as a keyword text without building a node. This matches Hash() of a keyword
    // node, since both go through TextHash.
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

// A sequence lookup like Find, but it tests set membership with operator==.
bool Value::Contains(const Value& member) const {
  if (!IsSet()) return false;
  auto* s = static_cast<const SeqNode*>(node());
  if (s->index_log) {
    const std::uint32_t* index = IndexOf(s);
    std::size_t mask = IndexCapOf(s) - 1;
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

// Copies every entry and appends the new pair, then relies on MakeMap's rule that the last value
// wins. An existing key keeps its position with the new value. The result is a Map even when the
// receiver is a CMap, a non-map receiver gives a one-entry map, and each call costs a full copy.
Value Value::Assoc(Value key, Value val) const {
  std::vector<Entry> es;
  auto old = IsMap() ? Entries() : std::span<const Entry>();
  es.reserve(old.size() + 1);
  es.assign(old.begin(), old.end());
  es.push_back(Entry{std::move(key), std::move(val)});
  return ValueAccess::MakeMap(Kind::Map, es.data(), es.size());
}

// Rebuilds the map without entries equal to key. A non-map receiver gives an empty map.
Value Value::Dissoc(const Value& key) const {
  std::vector<Entry> es;
  for (const Entry& e : IsMap() ? Entries() : std::span<const Entry>()) {
    if (!(e.key == key)) es.push_back(e);
  }
  return ValueAccess::MakeMap(Kind::Map, es.data(), es.size());
}

// ---- equality and hashing ----

namespace {

bool KeywordIs(const Value& v, std::string_view name) {
  if (!v.IsKeyword()) return false;
  std::string_view t = v.Text();
  return t.size() == name.size() && std::memcmp(t.data(), name.data(), name.size()) == 0;
}

// 0.0 and -0.0 both give 0, so values that compare equal under == also hash equal.
std::uint64_t FloatBits(double f) {
  if (std::isnan(f)) return 0x7ff8000000000000ULL;
  if (f == 0) return 0;
  return std::bit_cast<std::uint64_t>(f);
}

}  // namespace

// Deep structural equality. Its rules must stay consistent with Hash, because the set and map
// indexes use both.
bool operator==(const Value& a, const Value& b) {
  // Same word: the same scalar or the same node. NaN is one word (made
  // canonical on construction), so NaN equals NaN here.
  if (a.bits_ == b.bits_) return true;
  // Floats compare as numbers, so 0.0 equals -0.0. NaN was already handled by the bit check above.
  if (a.IsFloat()) return b.IsFloat() && a.AsFloat() == b.AsFloat();  // 0.0 == -0.0
  // Inline scalars of different words differ; integers and times that need
  // a node never fit inline, so an inline one never equals a boxed one.
  if (!a.IsHeap() || !b.IsHeap()) return false;
  const Kind ka = a.node()->kind, kb = b.node()->kind;
  if (ka != kb) {
    // Both map kinds are Transit maps; the kind only records the wire form.
    if (!(IsMapKind(ka) && IsMapKind(kb))) return false;
  }
  // Both nodes have the same text kind here, so a size and byte comparison decides equality.
  if (IsTextKind(ka)) {
    auto* x = static_cast<const StrNode*>(a.node());
    auto* y = static_cast<const StrNode*>(b.node());
    return x->size == y->size && std::memcmp(x->data(), y->data(), x->size) == 0;
  }
  switch (ka) {
    case Kind::Int:
    case Kind::Time: return a.BoxedInt() == b.BoxedInt();
    case Kind::Vector:
    case Kind::List: {
      auto x = a.Items(), y = b.Items();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    // Members are distinct within each set, so equal sizes plus every member of a being in b
    // proves the sets are equal.
    case Kind::Set: {
      if (a.size() != b.size()) return false;
      for (const Value& m : a.Items()) {
        if (!b.Contains(m)) return false;
      }
      return true;
    }
    case Kind::Map:
    case Kind::CMap: {
      // Keys are unique within each map, so equal sizes plus every key of a mapping to an equal
      // value in b is enough. This also compares a Map with a CMap.
      if (a.size() != b.size()) return false;
      for (const Entry& e : a.Entries()) {
        const Value* v = b.Find(e.key);
        if (v == nullptr || !(*v == e.value)) return false;
      }
      return true;
    }
    case Kind::Tagged: {
      auto* x = static_cast<const TagNode*>(a.node());
      auto* y = static_cast<const TagNode*>(b.node());
      return x->tag == y->tag && x->rep == y->rep;
    }
    default: return false;
  }
}

// Scalars are hashed from their value on every call. A node's hash is computed once and stored in
// the node. Relaxed ordering is enough because any thread that races computes the same value.
std::size_t Value::Hash() const {
  const Kind k = kind();
  const auto salt = static_cast<std::uint64_t>(k) << 56;
  switch (k) {
    case Kind::Nil: return 0x51ed270b27a2f1e5ULL;
    case Kind::Bool: return Mix(salt | (AsBool() ? 1 : 0));
    case Kind::Int: return Mix(static_cast<std::uint64_t>(AsInt()) ^ salt);
    case Kind::Time: return Mix(static_cast<std::uint64_t>(TimeMillis()) ^ salt);
    case Kind::Float: return Mix(FloatBits(AsFloat()) ^ salt);
    default: break;
  }
  Node* n = node();
  std::uint32_t cached = n->hash.load(std::memory_order_relaxed);
  // Zero means the hash has not been computed yet. Fold never returns 0, so a stored hash is never
  // mistaken for missing.
  if (cached != 0) return cached;
  std::size_t h;
  if (IsTextKind(k)) {
    h = TextHash(k, static_cast<const StrNode*>(n)->view());
  } else if (k == Kind::Vector || k == Kind::List) {
    // The kind salt makes a vector and a list with the same items hash differently, which matches
    // == treating them as different.
    h = Mix(salt);
    // Order-sensitive: [1 2] and [2 1] hash differently.
    for (const Value& v : Items()) h = Mix(h * 31 + v.Hash());
  } else if (k == Kind::Set) {
    h = Mix(salt);
    // Summing the member hashes ignores order, so equal sets hash alike whatever order they were
    // built in.
    for (const Value& v : Items()) h += Mix(v.Hash());
  } else if (IsMapKind(k)) {
    // Both map kinds hash alike: equal entries give equal hashes whatever the order.
    h = Mix(1);
    for (const Entry& e : Entries()) h += Mix(e.key.Hash() * 31 + e.value.Hash());
  } else {
    auto* t = static_cast<const TagNode*>(n);
    // Combines the tag's hash with the representation's hash.
    h = Mix(std::hash<std::string>{}(t->tag) ^ t->rep.Hash());
  }
  cached = Fold(h);
  n->hash.store(cached, std::memory_order_relaxed);
  return cached;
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

// Escapes quote, backslash, newline, tab and carriage return. Other bytes below 0x20 become \xNN,
// and bytes from 0x80 upward pass through unchanged.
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
    // fmt prints the shortest form that reads back to the same double.
    out += fmt::format("{}", f);
  }
}

// Recursive readable form: keywords gain a leading colon, big numbers get N or M suffixes, times
// print as raw milliseconds, and bytes print only their length.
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
      // Vectors use square brackets, lists use parentheses and sets use #{ and }.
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
      // A CMap prints with a cmap prefix, so it stays visibly distinct from a Map that compares
      // equal to it.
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

// Entry point for the text form. It builds the whole string in one buffer.
std::string ToString(const Value& v) {
  std::string out;
  AppendText(out, v);
  return out;
}

}  // namespace transit
