// Transit JSON codec: reads every form a Transit JSON writer produces (the
// compact form with its per-message key cache, the verbose form with JSON
// objects, tagged values of unknown tags, quoted top-level scalars) and writes
// the compact form. Both directions take and give whole messages; neither
// throws: failures come back as rt::Error values.
#pragma once

#include <string>
#include <string_view>

#include "rt/error.hpp"
#include "transit/value.hpp"

namespace transit {

/// Decodes one Transit JSON message. Errors name what was wrong and the byte
/// offset where it was found ("unknown cache code \"^5\" at offset 12").
rt::Result<Value> Decode(std::string_view json);

/// The compact Transit JSON text of `v`: maps as arrays opened by "^ ", keys
/// and keyword/symbol/tag texts cached per message, no whitespace. A scalar at
/// the top is written quoted (["~#'",x]). Fails only on a string that is not
/// valid UTF-8.
rt::Result<std::string> Encode(const Value& v);

/// As Encode, appending to `out`; on failure `out` may hold a partial text.
rt::Status EncodeTo(const Value& v, std::string& out);

}  // namespace transit
