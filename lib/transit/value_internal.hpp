// Construction paths of Value for the codec: containers built by moving out of
// the decoder's scratch stacks, so each container costs one allocation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transit/value.hpp"

namespace transit {

/// While one lives, the nodes the current thread makes (up to a few KiB
/// each) are carved from shared blocks of `block_bytes` (at most 256 KiB)
/// instead of one heap allocation each; a block goes back to the heap when
/// its last node dies. The decoder opens one around a large message: its
/// tree is made at once and mostly dies at once, and the per-node heap
/// headers and the work of the heap's free lists were most of its memory
/// and time.
class ArenaScope {
 public:
  explicit ArenaScope(std::size_t block_bytes);
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  void* arena_;
  void* prev_;
};

class ValueAccess {
 public:
  /// A string-like value (String, Keyword, Symbol, BigInt, BigDecimal, Uri,
  /// Char, Bytes, Uuid with 16 bytes) holding `text` as given.
  static Value MakeText(Kind k, std::string_view text);
  /// A vector, list or set from items[0..n), moved out.
  static Value MakeSeq(Kind k, Value* items, std::size_t n);
  /// A map or composite-key map from entries[0..n), moved out.
  static Value MakeMap(Kind k, Entry* entries, std::size_t n);
  /// The heap node of a value that has one.
  static detail::Node* NodeOf(const Value& v) { return v.node(); }
  /// The value of a node whose kind is set; takes over its reference.
  static Value FromNode(detail::Node* n) { return Value::FromNode(n); }

  /// A copy of `v` that takes one of the `reserved` references already
  /// counted on its node, taking `batch` more at once when none is left: a
  /// value copied many times in a row (a cached key) costs one atomic step
  /// per batch. Give the rest back with Unreserve while `v` still holds its own.
  static Value Lend(const Value& v, std::uint32_t& reserved, std::uint32_t batch) {
    if (!v.IsHeap()) return v;
    if (reserved == 0) {
      v.node()->refs.fetch_add(batch, std::memory_order_relaxed);
      reserved = batch;
    }
    --reserved;
    return Value::FromBits(v.bits_);
  }
  static void Unreserve(const Value& v, std::uint32_t& reserved) {
    if (reserved != 0 && v.IsHeap()) v.node()->refs.fetch_sub(reserved, std::memory_order_acq_rel);
    reserved = 0;
  }
};

}  // namespace transit
