// Data-inspect sample state: the record-sampling requests of one session,
// each answered in pieces (acknowledgement, batches, progress, a final reply
// or an error) and possibly continued from the server's cursors.
//
// One lock guards the whole state and every result in it. The reader task of
// the live channel records what the server sends, the UI starts, continues,
// cycles and cancels, the watchdogs time attempts out, and the Inspect view
// reads under the same lock (`Lock()`). The store lock is never taken while
// this one is held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transit/value.hpp"

namespace live {

/// The user's query, every text as typed.
struct sampleQuery {
  std::vector<std::string> topics;
  std::string valSerde;  ///< value format; empty means "Auto"
  std::string window;    ///< "Recent", "Last 15 min", "Last hour", "Last day", "Earliest"
  std::string kjq;       ///< filter expression; blank means none
  bool streaming = false;
  std::string limit;      ///< result limit, used only when streaming
  std::string limitScan;  ///< scan limit, used only when streaming
};

using sampleClock = std::chrono::steady_clock;
using sampleTime = sampleClock::time_point;

/// One request. Owned by the state; read only under its lock.
struct sampleResult {
  std::string reqID;  ///< "inspect-<n>"
  std::string topic;  ///< topic names joined by ", "
  sampleQuery query;
  std::vector<transit::Value> records;  ///< record maps in arrival order
  transit::Value cursors;               ///< nil when the server sent none yet
  transit::Value elapsed;               ///< nil when the server sent none yet
  bool acked = false;
  bool queued = false;
  bool done = false;
  bool hasMore = false;
  std::string errMsg;
  int iterations = 0;  ///< final replies received
  sampleTime startedAt{};
  bool streaming = false;
  bool cancelled = false;
};

/// What a continuation is sent with.
struct sampleContinuation {
  std::string reqID;
  sampleQuery query;
  transit::Value cursors;
  transit::Value elapsed;
  sampleTime startedAt{};
};

/// At most this many requests are held; the oldest goes first.
inline constexpr std::size_t kSampleKeep = 20;
/// The same query begun again within this time is skipped.
inline constexpr auto kSampleDebounce = std::chrono::milliseconds(1500);
/// The watchdog's wait.
inline constexpr auto kSampleWatchdog = std::chrono::seconds(25);
/// The error of an attempt that got no answer at all in time.
inline constexpr std::string_view kSampleTimedOut = "no response from server (query timed out)";

/// The background work of the sample protocol: sends and watchdog checks,
/// run in order by one worker thread of the store (see sample_protocol).
struct sampleWork {
  struct watch {
    std::string id;
    sampleTime startedAt{};
    sampleClock::time_point due{};
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;  ///< mu
  std::deque<watch> watches;               ///< mu; by due time
  bool running = false;                    ///< mu: the worker thread is started
};

class sampleState {
 public:
  /// Background work; its own lock, never held with the sample lock.
  sampleWork work;
  /// How long an attempt may go unanswered; tests shorten it.
  std::atomic<sampleClock::duration> watchdogAfter{kSampleWatchdog};

  sampleState() = default;
  sampleState(const sampleState&) = delete;
  sampleState& operator=(const sampleState&) = delete;

  /// The clock; tests replace it before use.
  std::function<sampleTime()> now = [] { return sampleClock::now(); };

  /// Registers a new request; it becomes the latest and the selected one.
  std::pair<std::string, sampleTime> begin(std::string topicLabel, sampleQuery query);
  /// Whether the same query (by `sampleSig`) was begun less than 1.5 s ago.
  bool duplicateInFlight(const sampleQuery& query);
  /// Moves the selection by `step` tabs, held at both ends.
  void cycle(int step);
  /// Re-arms the selected request for a continuation when it may continue.
  bool continueTarget(sampleContinuation& out);
  /// Re-arms the streaming request `id` for its next leg when streaming goes on.
  bool streamContinueTarget(const std::string& id, sampleContinuation& out);
  /// Marks the selected request cancelled.
  void cancelStream();

  void ack(const std::string& id, bool queued);
  /// (not found, record count).
  std::pair<bool, std::size_t> addBatch(const std::string& id, const transit::Value& records);
  /// (found, record count). Nil cursors or elapsed keep the stored ones.
  std::pair<bool, std::size_t> complete(const std::string& id, const transit::Value& cursors,
                                        const transit::Value& elapsed, bool more, const std::string& errText);
  void progress(const std::string& id, const transit::Value& cursors, const transit::Value& elapsed);
  void fail(const std::string& id, const std::string& errText);
  /// The watchdog's verdict on the attempt that started at `startedAt`.
  bool timeoutIfStalled(const std::string& id, sampleTime startedAt);
  /// Drops every request; ids keep counting and the debounce still applies.
  void reset();

  // Readers: the caller holds the lock (see Lock()).
  /// The lock; hold it while using the readers below.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mu_); }
  /// Result tab labels in request order and the selected index.
  std::pair<std::vector<std::string>, std::size_t> tabs() const;
  /// The selected request, else the latest; null when neither is held.
  const sampleResult* shown() const;
  /// Number of requests held.
  std::size_t held() const { return order_.size(); }
  /// Request ids held, oldest first.
  const std::vector<std::string>& order() const { return order_; }
  const sampleResult* find(const std::string& id) const;

 private:
  sampleResult* byID(const std::string& id);  // empty id: the latest
  sampleResult* selectedOrLatest();

  mutable std::mutex mu_;
  std::uint64_t seq_ = 0;
  std::string latest_;
  std::string selected_;
  std::vector<std::string> order_;
  std::map<std::string, sampleResult> results_;
  std::string lastSig_;
  sampleTime lastSentAt_{};
  bool sentAny_ = false;
};

/// Sorted topics joined by ",", then "|" value format "|" window "|" trimmed filter.
std::string sampleSig(const sampleQuery& q);
/// The result tab label: "orders+2·Last hour·kjq·stream".
std::string sampleLabel(const sampleResult* r);
/// The text of a server error value ("query failed" when absent).
std::string sampleErrText(const transit::Value* v);
/// Whether a finished streaming leg may be followed by another.
bool continueStreaming(const sampleResult& r);
/// Sum of :consumed − :from over the cursor maps holding :consumed.
std::int64_t cursorScanned(const transit::Value& cursors);
/// Whether every partition of the cursor list has been read to its end.
bool cursorExhausted(const transit::Value& cursors);
/// The trimmed text as a decimal integer (sign allowed), else `def`.
std::int64_t parseCountOr(std::string_view text, std::int64_t def);

}  // namespace live
