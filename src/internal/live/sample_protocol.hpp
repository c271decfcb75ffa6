// The data-inspect sample protocol over the live channel: "query/sample" for
// a new query and for each continuation, and the five pushed answers (job
// acknowledgement, record batches, progress, final reply, error). A streaming
// query continues by itself after each final reply until a limit is reached,
// the cursors are exhausted or the user cancels.
//
// Sends never run on the caller's thread: the bookkeeping happens at once
// (so the new request shows on the next frame) and the write goes to the
// store's sample worker, one thread that also runs the 25-second watchdogs.
// The worker belongs to the store's task group: shutdown stops and joins it.
#pragma once

#include <string>
#include <string_view>

#include "internal/live/sample.hpp"
#include "internal/live/store.hpp"

namespace live {

/// The :query map of a query as stored (continuations repeat it exactly).
Value sliceQuery(const sampleQuery& q);

/// Starts a query: nothing for no topics, a debounce note for the same query
/// within 1.5 s, nothing without a channel client.
void startSample(wsStore& s, const sampleQuery& q);
/// The continue key: continues the selected request when it may continue.
void continueSample(wsStore& s);
/// The next leg of a streaming query, after its final reply.
void maybeStreamContinue(wsStore& s, const std::string& id);
/// Sends one continuation (on the worker).
void sendContinuation(wsStore& s, const sampleContinuation& c);
/// Arms the watchdog of one attempt.
void watchSample(wsStore& s, const std::string& id, sampleTime startedAt);
/// Files a data-inspect event; false for any other event id.
bool applySampleEvent(wsStore& s, std::string_view id, const Value& payload);

}  // namespace live
