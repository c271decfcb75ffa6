/*
 * Keeps the bookkeeping for a session's record-sampling requests, plus the pure helpers that
 * decide whether a request may continue. begin registers a request and evicts the oldest once more
 * than kSampleKeep are held. The server's answers then flow through ack, addBatch, progress,
 * complete or fail, each looked up by id. continueTarget and streamContinueTarget re-arm a
 * finished request and hand back what the next send needs. Every mutating method takes mu_, while
 * tabs, shown and find expect the caller to hold it through Lock(). Each attempt gets a fresh
 * startedAt, so timeoutIfStalled can tell the current attempt's watchdog from a stale one.
 */
#include "internal/live/sample.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "internal/live/values.hpp"
#include "rt/saturate.hpp"
#include "rt/strconv.hpp"

namespace live {

namespace {

// Reads an integer field of a cursor map; a missing key counts as 0.
std::int64_t num(const transit::Value& m, std::string_view key) {
  const transit::Value* v = m.FindKeyword(key);
  return v ? i64(*v) : 0;
}

}  // namespace

// Returns the new id and its start time; the caller passes that time to the watchdog as the token
// of this first attempt.
std::pair<std::string, sampleTime> sampleState::begin(std::string topicLabel, sampleQuery query) {
  std::lock_guard lk(mu_);
  // seq_ is never reset, so ids stay unique even after reset(): "inspect-1", "inspect-2" and so
  // on.
  ++seq_;
  std::string id = fmt::format("inspect-{}", seq_);
  sampleTime t = now();
  std::string sig = sampleSig(query);
  sampleResult r;
  r.reqID = id;
  r.topic = std::move(topicLabel);
  r.streaming = query.streaming;
  r.query = std::move(query);
  r.startedAt = t;
  results_[id] = std::move(r);
  order_.push_back(id);
  latest_ = id;
  selected_ = id;
  // Recording the signature and send time here is what duplicateInFlight compares the next query
  // against.
  lastSig_ = std::move(sig);
  lastSentAt_ = t;
  sentAny_ = true;
  // Trims from the front so at most kSampleKeep requests remain; with 20 held, the 21st begin
  // drops the first id from both order_ and results_. The new id is the last in order_, so latest_
  // and selected_ are never the one evicted here.
  while (order_.size() > kSampleKeep) {
    results_.erase(order_.front());
    order_.erase(order_.begin());
  }
  return {id, t};
}

bool sampleState::duplicateInFlight(const sampleQuery& query) {
  // The signature depends only on the query, so it is built before taking the lock.
  std::string sig = sampleSig(query);
  std::lock_guard lk(mu_);
  // sentAny_ keeps the first query from being compared against the default lastSentAt_.
  return sentAny_ && sig == lastSig_ && now() - lastSentAt_ < kSampleDebounce;
}

void sampleState::cycle(int step) {
  std::lock_guard lk(mu_);
  // Nothing is held, so there is nothing to select.
  if (order_.empty()) return;
  std::int64_t pos = 0;
  // If the selected id is gone (evicted or reset), the move starts from index 0.
  if (auto it = std::find(order_.begin(), order_.end(), selected_); it != order_.end()) pos = it - order_.begin();
  // Holds at both ends: with 3 requests and the selection at index 2, a step of +1 stays at 2 and
  // a step of -5 lands on 0.
  pos = std::clamp<std::int64_t>(pos + step, 0, static_cast<std::int64_t>(order_.size()) - 1);
  selected_ = order_[static_cast<std::size_t>(pos)];
}

// Runs under the caller's Lock(); the returned index stays 0 when the selected id is not held.
std::pair<std::vector<std::string>, std::size_t> sampleState::tabs() const {
  std::vector<std::string> labels;
  labels.reserve(order_.size());
  std::size_t idx = 0;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    auto it = results_.find(order_[i]);
    // An id with no result gets sampleLabel(nullptr), which is "?".
    labels.push_back(sampleLabel(it == results_.end() ? nullptr : &it->second));
    if (order_[i] == selected_) idx = i;
  }
  return {std::move(labels), idx};
}

const sampleResult* sampleState::find(const std::string& id) const {
  auto it = results_.find(id);
  return it == results_.end() ? nullptr : &it->second;
}

const sampleResult* sampleState::shown() const {
  // Falls back to the latest when the selection is empty or was evicted.
  if (const sampleResult* r = find(selected_)) return r;
  return find(latest_);
}

sampleResult* sampleState::byID(const std::string& id) {
  // An empty id means the latest request; this is how an event whose request-id is missing, and so
  // displays as empty, lands on the newest request.
  auto it = results_.find(id.empty() ? latest_ : id);
  return it == results_.end() ? nullptr : &it->second;
}

// Reuses shown's lookup for the mutating callers, all of which hold mu_.
sampleResult* sampleState::selectedOrLatest() { return const_cast<sampleResult*>(shown()); }

bool sampleState::continueTarget(sampleContinuation& out) {
  std::lock_guard lk(mu_);
  sampleResult* r = selectedOrLatest();
  // Only a request that finished without error, reported more data and has cursors to resume from
  // may continue.
  if (r == nullptr || !r->done || !r->hasMore || !r->errMsg.empty() || r->cursors.IsNil()) return false;
  r->queued = false;
  // Clearing done and taking a new startedAt makes this a new attempt. A watchdog armed for an
  // earlier attempt then no longer matches in timeoutIfStalled.
  r->done = false;
  r->startedAt = now();
  out = {.reqID = r->reqID, .query = r->query, .cursors = r->cursors, .elapsed = r->elapsed, .startedAt = r->startedAt};
  return true;
}

// Looks the request up by id rather than by selection, so a stream keeps going after the user
// switches tabs.
bool sampleState::streamContinueTarget(const std::string& id, sampleContinuation& out) {
  std::lock_guard lk(mu_);
  auto it = results_.find(id);
  if (it == results_.end()) return false;
  sampleResult& r = it->second;
  // A cancelled stream is refused here, which is how cancelStream takes effect: the leg in flight
  // still finishes, but no further leg is sent.
  if (!r.streaming || r.cancelled || !continueStreaming(r)) return false;
  r.queued = false;
  r.done = false;
  r.startedAt = now();
  out = {.reqID = r.reqID, .query = r.query, .cursors = r.cursors, .elapsed = r.elapsed, .startedAt = r.startedAt};
  return true;
}

void sampleState::cancelStream() {
  std::lock_guard lk(mu_);
  // Only sets the flag; nothing is sent to the server.
  if (sampleResult* r = selectedOrLatest()) r->cancelled = true;
}

void sampleState::ack(const std::string& id, bool queued) {
  std::lock_guard lk(mu_);
  if (sampleResult* r = byID(id)) {
    r->acked = true;
    r->queued = queued;
  }
}

std::pair<bool, std::size_t> sampleState::addBatch(const std::string& id, const transit::Value& records) {
  std::lock_guard lk(mu_);
  sampleResult* r = byID(id);
  // The first value reports the batch as dropped when its request is no longer held, for example
  // after eviction or reset.
  if (r == nullptr) return {true, 0};
  for (const transit::Value& rec : asList(records)) {
    // Only map-shaped records are kept: a batch of [{} 1] adds one record.
    if (rec.IsMap() || rec.IsCMap()) r->records.push_back(rec);
  }
  return {false, r->records.size()};
}

std::pair<bool, std::size_t> sampleState::complete(const std::string& id, const transit::Value& cursors,
                                                   const transit::Value& elapsed, bool more,
                                                   const std::string& errText) {
  std::lock_guard lk(mu_);
  sampleResult* r = byID(id);
  // The first value reports whether the request was found, the reverse sense of addBatch.
  if (r == nullptr) return {false, 0};
  r->done = true;
  r->queued = false;
  // iterations counts final replies, one per leg or continuation.
  ++r->iterations;
  // Nil cursors or elapsed leave the stored ones in place, so a reply without them can still be
  // continued from the last known position.
  if (!cursors.IsNil()) r->cursors = cursors;
  if (!elapsed.IsNil()) r->elapsed = elapsed;
  r->hasMore = more;
  // An empty errText keeps any error already stored.
  if (!errText.empty()) r->errMsg = errText;
  return {true, r->records.size()};
}

void sampleState::progress(const std::string& id, const transit::Value& cursors, const transit::Value& elapsed) {
  std::lock_guard lk(mu_);
  if (sampleResult* r = byID(id)) {
    if (!cursors.IsNil()) r->cursors = cursors;
    if (!elapsed.IsNil()) r->elapsed = elapsed;
  }
}

// Ends the request whatever attempt it is on; unlike timeoutIfStalled, it does not compare
// startedAt.
void sampleState::fail(const std::string& id, const std::string& errText) {
  std::lock_guard lk(mu_);
  if (sampleResult* r = byID(id)) {
    r->done = true;
    r->queued = false;
    r->errMsg = errText;
  }
}

bool sampleState::timeoutIfStalled(const std::string& id, sampleTime startedAt) {
  std::lock_guard lk(mu_);
  auto it = results_.find(id);
  if (it == results_.end()) return false;
  sampleResult& r = it->second;
  // A request that already finished, or was re-armed with a new startedAt since this watchdog was
  // set, is left alone.
  if (r.done || r.startedAt != startedAt) return false;
  r.done = true;
  // If records or an error already arrived, the request is just marked done; the timeout text is
  // only set when nothing at all came back.
  if (r.errMsg.empty() && r.records.empty()) r.errMsg = std::string(kSampleTimedOut);
  return true;
}

// seq_, lastSig_, lastSentAt_ and sentAny_ are kept on purpose.
void sampleState::reset() {
  std::lock_guard lk(mu_);
  results_.clear();
  order_.clear();
  latest_.clear();
  selected_.clear();
}

std::string sampleSig(const sampleQuery& q) {
  std::vector<std::string> topics = q.topics;
  // Sorting a copy makes topic order irrelevant: {"b","a"} and {"a","b"} give the same signature.
  std::sort(topics.begin(), topics.end());
  std::string out;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (i > 0) out += ',';
    out += topics[i];
  }
  // The filter is trimmed, so " x = 1 " and "x = 1" count as the same query; streaming, limit and
  // limitScan are not part of the signature.
  return fmt::format("{}|{}|{}|{}", out, q.valSerde, q.window, rt::TrimSpace(q.kjq));
}

std::string sampleLabel(const sampleResult* r) {
  if (r == nullptr) return "?";
  const sampleQuery& q = r->query;
  // For example, topics {"orders","a","b"} with window "Last hour" and no filter give
  // "orders+2·Last hour".
  std::string out = q.topics.empty() ? "?" : q.topics.front();
  if (q.topics.size() >= 2) out += fmt::format("+{}", q.topics.size() - 1);
  // An empty window and "Recent" are left out of the label.
  if (!q.window.empty() && q.window != "Recent") out += "·" + q.window;
  if (!rt::TrimSpace(q.kjq).empty()) out += "·kjq";
  if (q.streaming) out += "·stream";
  return out;
}

std::string sampleErrText(const transit::Value* v) {
  if (v == nullptr) return "query failed";
  auto items = asList(*v);
  // A value that is not a list, or an empty list, is shown as a whole.
  if (items.empty()) return display(*v);
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "; ";
    const transit::Value& e = items[i];
    auto inner = asList(e);
    // Each entry that is itself a list of two or more items contributes only its last item, so [[a
    // b] c] becomes "b; c".
    out += inner.size() >= 2 ? display(inner.back()) : display(e);
  }
  return out;
}

bool continueStreaming(const sampleResult& r) {
  if (!r.done || !r.errMsg.empty() || !r.hasMore || r.cursors.IsNil()) return false;
  if (cursorExhausted(r.cursors)) return false;
  // A blank or unparsable limit defaults to 100. With limit "50" and legs of 20 records, the
  // totals 20 and 40 continue and 60 stops.
  if (static_cast<std::int64_t>(r.records.size()) >= parseCountOr(r.query.limit, 100)) return false;
  std::int64_t scan = parseCountOr(r.query.limitScan, 0);
  // A scan limit of zero, a negative one or a blank one means no scan limit.
  return scan <= 0 || cursorScanned(r.cursors) < scan;
}

std::int64_t cursorScanned(const transit::Value& cursors) {
  std::int64_t sum = 0;
  for (const transit::Value& c : asList(cursors)) {
    // Sums consumed − from over the cursor maps that have consumed, with saturating arithmetic.
    // For example, {from 0, consumed 10} and {from 5, consumed 15} give 20.
    if (c.IsMap() && c.FindKeyword("consumed") != nullptr) sum = rt::AddSat(sum, rt::SubSat(num(c, "consumed"), num(c, "from")));
  }
  return sum;
}

// Every partition has to be read to its end: a cursor read past its end must
// not make up for another partition's remainder, so each is tested on its own
// rather than on the sum of what remains.
bool cursorExhausted(const transit::Value& cursors) {
  auto list = asList(cursors);
  // An empty or non-list cursor value is never treated as exhausted.
  if (list.empty()) return false;
  for (const transit::Value& c : list) {
    // A partition that has not yet reported consumed is not known to be read, so the whole list is
    // not exhausted.
    if (!c.IsMap() || c.FindKeyword("consumed") == nullptr) return false;
    if (rt::SubSat(num(c, "end"), num(c, "consumed")) > 0) return false;
  }
  return true;
}

// Leading and trailing spaces are ignored: " 50 " parses as 50, while "5x", "" or "+" give def.
std::int64_t parseCountOr(std::string_view text, std::int64_t def) {
  std::string_view t = rt::TrimSpace(text);
  if (t.empty()) return def;
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes "-" but not "+"
  // Rejects "+-5": the '+' has been stripped, and from_chars would otherwise accept the '-' that
  // follows.
  if (digits.empty() || (digits.front() == '-' && t.front() == '+')) return def;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return def;
  return v;
}

}  // namespace live
