/*
 * Builds and parses the channel's Transit frames. An outgoing event is wrapped as a one-element
 * batch behind a "+" marker. Incoming text loses that marker, is decoded as one value, and the
 * decoded tree is walked recursively to collect events in document order. A request context
 * becomes the keyword-keyed map carried inside payloads. Encode and decode failures are wrapped
 * with a "ws:" prefix naming the step that failed.
 */
#include "internal/ws/codec.hpp"

#include "internal/ws/codec_internal.hpp"
#include "rt/strconv.hpp"
#include "transit/transit.hpp"

namespace ws {

using transit::Entry;
using transit::Value;

Value Ctx::Transit(std::string_view callback_id) const {
  std::vector<Entry> es;
  // Three fixed entries plus at most five optional ones, so eight slots keep the vector from
  // growing.
  es.reserve(8);
  es.push_back({Value::Keyword("type"), Value::Keyword(Type)});
  es.push_back({Value::Keyword("tenant-id"), Value::String(TenantID)});
  es.push_back({Value::Keyword("cluster-id"), Value::String(ClusterID)});
  // Only empty strings are left out; the three fixed keys above are written even when their text
  // is empty.
  auto optional = [&](std::string_view key, std::string_view text) {
    if (!text.empty()) es.push_back({Value::Keyword(key), Value::String(text)});
  };
  optional("callback-id", callback_id);
  optional("resource-id", ResourceID);
  optional("subject-id", SubjectID);
  optional("schema-registry-id", SchemaRegistryID);
  optional("connect-id", ConnectID);
  return Value::Map(std::move(es));
}

rt::Result<std::string> EncodeEvent(std::string_view id, const Value& payload) {
  std::string out = "+";
  // The outer vector is the batch and the inner one is [id payload], the shape collectEvents reads
  // back as exactly one event.
  Value frame = Value::Vector({Value::Vector({Value::Keyword(id), payload})});
  if (auto st = transit::EncodeTo(frame, out); !st) {
    return rt::Fail(rt::Wrapf(st.error(), "ws: encode event {}", rt::Quote(id)));
  }
  return out;
}

rt::Result<std::string> encodeUnpacked(const Value& v) {
  auto text = transit::Encode(v);
  if (!text) return rt::Fail(rt::Wrap(text.error(), "ws: encode unpacked"));
  return std::move(*text);
}

rt::Result<Value> DecodeFrame(std::string_view message) {
  // Only one "+" is dropped, so "++[...]" still starts with "+" and fails to decode.
  if (!message.empty() && message[0] == '+') message.remove_prefix(1);
  auto v = transit::Decode(message);
  if (!v) return rt::Fail(rt::Wrap(v.error(), "ws: decode frame"));
  return std::move(*v);
}

void collectEvents(const Value& v, std::vector<Event>& out) {
  if (!v.IsVector() || v.size() == 0) return;
  auto items = v.Items();
  // A keyword first marks one event; any other vector is treated as a batch and each element is
  // searched in turn.
  if (items[0].IsKeyword()) {
    std::string_view id = items[0].Text();
    // One leading colon is removed, so "~::x" yields the id "x" just as "~:x" does.
    if (!id.empty() && id[0] == ':') id.remove_prefix(1);
    // A lone keyword gets a nil payload; elements after the second are ignored, so ["~:x",1,2]
    // gives payload 1.
    out.push_back(Event{std::string(id), items.size() > 1 ? items[1] : Value()});
    return;
  }
  for (const Value& item : items) collectEvents(item, out);
}

}  // namespace ws
