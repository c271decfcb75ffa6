// The data-inspect sample protocol's entry from the feed. The sample state
// and its protocol (sample jobs, batches, progress, completion, streaming
// continuations) are filled in here; until then the events are only logged
// by the channel's tap.
#include "internal/live/store.hpp"

namespace live {

void wsStore::applySample(std::string_view, const Value&) {}

}  // namespace live
