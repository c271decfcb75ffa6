// Construction paths of Value for the codec: containers built by moving out of
// the decoder's scratch stacks, so each container costs one allocation.
#pragma once

#include <cstddef>
#include <string_view>

#include "transit/value.hpp"

namespace transit {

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
  static detail::Node* NodeOf(const Value& v) { return v.p_; }
};

}  // namespace transit
