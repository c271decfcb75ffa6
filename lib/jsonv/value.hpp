// A JSON value that keeps what a round trip through a double would lose:
// numbers stay as their exact text, objects keep their keys in the order they
// were read or added. Parse with jsonv::Parse (parse.hpp), write with
// jsonv::WriteJSON (json_writer.hpp) or jsonv::WriteYAML (yaml_writer.hpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace jsonv {

struct Member;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  /// null.
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  /// Integers are kept as their decimal text.
  Value(int v) : Value(static_cast<long long>(v)) {}
  Value(long v) : Value(static_cast<long long>(v)) {}
  Value(long long v);
  Value(unsigned v) : Value(static_cast<unsigned long long>(v)) {}
  Value(unsigned long v) : Value(static_cast<unsigned long long>(v)) {}
  Value(unsigned long long v);
  /// A finite double becomes its shortest round-trip text. NaN and the
  /// infinities have no JSON form: they are kept as the texts "NaN", "+Inf",
  /// "-Inf", which IsNumberText rejects and request-body encoding refuses.
  Value(double v);

  /// A number from its text. The text is not checked here; use
  /// IsNumberText when it comes from outside.
  static Value Number(std::string text);
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});
  /// An object built from key/value pairs in the given order.
  static Value Object(std::initializer_list<std::pair<std::string_view, Value>> members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Bool; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsString() const { return kind() == Kind::String; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsObject() const { return kind() == Kind::Object; }

  /// The boolean; false for any other kind.
  bool AsBool() const;
  /// The string's contents or the number's text; empty for other kinds.
  std::string_view Text() const;
  /// The number as a double (out of range gives ±inf, underflow ±0), or
  /// nullopt when this is not a number.
  std::optional<double> AsDouble() const;
  /// The number when its text is a base-10 integer within the signed 64-bit
  /// range.
  std::optional<std::int64_t> AsInt64() const;

  /// Array elements; empty for other kinds.
  std::span<const Value> Items() const;
  std::span<Value> Items();
  /// Appends to an array (a null value becomes an empty array first).
  void Push(Value v);

  /// Object members in insertion order; empty for other kinds.
  std::span<const Member> Members() const;
  std::span<Member> Members();
  /// The member value for `key`, or null when absent or not an object.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  /// Sets `key` (replacing an existing member in place, else appending; a
  /// null value becomes an empty object first). Returns the stored value.
  Value& Set(std::string_view key, Value v);
  /// Removes `key`; returns whether it was present.
  bool Erase(std::string_view key);

  /// Number of array elements or object members; 0 otherwise.
  std::size_t Size() const;

  /// Deep equality; numbers compare by their text, objects by their members
  /// in order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class Parser;
  struct NumberText {
    std::string text;
    friend bool operator==(const NumberText&, const NumberText&) = default;
  };
  // The alternatives are in the order of Kind, so the index is the kind.
  std::variant<std::monostate, bool, NumberText, std::string, std::vector<Value>, std::vector<Member>> data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

/// A number text as a double (out of range gives ±inf, underflow ±0), or
/// nullopt when it does not read as one.
std::optional<double> NumberAsDouble(std::string_view text);
/// A number text that is a base-10 integer within the signed 64-bit range.
std::optional<std::int64_t> NumberAsInt64(std::string_view text);

/// Whether `text` is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumberText(std::string_view text);

/// A name for the kind, for messages: "null", "bool", "number", "string",
/// "array", "object".
std::string_view KindName(Value::Kind k);

}  // namespace jsonv
