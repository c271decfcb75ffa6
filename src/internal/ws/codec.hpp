// Events and frames of the live-data channel.
//
// How events travel:
//  - Outgoing (EncodeEvent): "+" followed by the compact Transit JSON of
//    [[<event id as keyword> <payload>]]; maps are written as "^ " arrays and
//    repeated keys and keywords as cache codes. The payload goes in unchanged
//    (nil stays nil).
//  - Keepalive ping (encodeUnpacked): the bare Transit text of the ping value,
//    no "+": [["~:chsk/ws-ping"],"req-3"].
//  - Incoming (DecodeFrame, then collectEvents): one leading "+" is dropped,
//    the rest decoded as one Transit value, and that value flattened: a vector
//    whose first element is a keyword is one event [id payload?]; any other
//    vector is a batch whose elements are flattened in order, to any depth;
//    everything else adds nothing.
//  - Request contexts (Ctx::Transit) become the :request/ctx map of a payload.
// Payloads are immutable transit::Value trees: copying an Event shares them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/error.hpp"
#include "transit/value.hpp"

namespace ws {

/// One channel event.
struct Event {
  /// The event's keyword without its colon: "chsk/handshake", "snapshot/pull".
  std::string ID;
  /// The event's data; nil when the event carries none.
  transit::Value Payload;
};

/// The request context of an outgoing event; it becomes the payload's
/// :request/ctx map.
struct Ctx {
  std::string Type;  ///< sent as a keyword; empty gives the keyword with an empty name
  std::string TenantID;
  std::string ClusterID;
  std::string ResourceID;
  std::string SubjectID;
  std::string SchemaRegistryID;
  std::string ConnectID;

  /// A new :request/ctx map: :type, :tenant-id and :cluster-id always; then
  /// :callback-id and the other ids only when not empty.
  transit::Value Transit(std::string_view callback_id) const;
};

/// The frame of one outgoing event: "+" and the Transit text of [[:id payload]].
rt::Result<std::string> EncodeEvent(std::string_view id, const transit::Value& payload);

/// Decodes one incoming text message; one leading "+" is dropped first.
rt::Result<transit::Value> DecodeFrame(std::string_view message);

}  // namespace ws
