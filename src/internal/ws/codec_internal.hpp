// Steps of the channel's frame coding, shared with the client and the tests.
#pragma once

#include <string>
#include <vector>

#include "internal/ws/codec.hpp"
#include "rt/error.hpp"
#include "transit/value.hpp"

namespace ws {

/// The Transit text of `v` with nothing in front (the keepalive ping).
rt::Result<std::string> encodeUnpacked(const transit::Value& v);

/// Appends the events found in a decoded frame to `out`, in document order.
void collectEvents(const transit::Value& v, std::vector<Event>& out);

}  // namespace ws
