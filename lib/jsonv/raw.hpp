// Working on JSON text directly, without building Values: reformatting a
// whole reply as JSON or YAML, and walking the members and elements of a
// large reply so only the parts needed are decoded. Memory stays at the size
// of the text plus what is written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jsonv/parse.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"
#include "rt/error.hpp"

namespace jsonv {

/// Validates the first value of `text` (errors as Parse gives them; nothing
/// is written then), then writes it as WriteJSON would write Parse's result.
rt::Status ReformatJSON(std::string_view text, const Sink& sink, const JSONOptions& opts = {});
/// The same for YAML.
rt::Status ReformatYAML(std::string_view text, const Sink& sink, const YAMLOptions& opts = {});

/// Helpers over text that has passed Validate; given anything else their
/// results are unspecified (but they stay within the text).
namespace raw {

/// The kind of the value that starts `value`.
Value::Kind KindOf(std::string_view value);

/// Offset just past the value that starts at `text[i]`.
std::size_t End(std::string_view text, std::size_t i);

/// The elements of an array, in order.
std::vector<std::string_view> Items(std::string_view array);

struct Member {
  std::string_view key;    // the key's token, quotes included
  std::string_view value;  // the value's text
};
/// The members of an object, in order (repeated keys kept).
std::vector<Member> Members(std::string_view object);
/// The same into a vector the caller reuses (cleared first).
void Members(std::string_view object, std::vector<Member>& out);

/// The decoded key of a member (a string token).
std::string Key(std::string_view token);

/// The contents of a string token: a view into the token itself when it
/// needs no decoding, else the decoded text, kept in `scratch`.
std::string_view Text(std::string_view token, std::string& scratch);

}  // namespace raw

}  // namespace jsonv
