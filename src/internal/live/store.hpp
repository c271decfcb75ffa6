// The live store: the client-side model of a deployment's state for one
// terminal UI session, filled from the live-data channel by the feed, read by
// the views through the access functions below.
//
// Locks. `mu` (the store lock) guards every field marked "store lock"; it is
// held only to copy or swap: never across a send, a wait, a sleep or another
// lock. `sortMu`, `ageMu`, `metricsMu`, `logMu`, `panicMu` and the sample
// state's lock each guard only their own fields, are never nested, and are
// never taken while the store lock is held (but `deferMu`, see there). Code
// that runs on the UI loop tries the lock once (try_lock, tryEdit) and never
// waits; background readers may wait.
//
// Readers copy the channel client's request context (`client->Ctx`) under
// the store lock and send with the copy (SendCtx, SnapshotPullCtx,
// RequestCtx, Mutate): rebind changes that context under the store lock, so
// the client's own *WithCtx/Request/SnapshotPull shortcuts must not be used.
//
// Lifetime. One store per session, held by shared_ptr. `shutdown` stops and
// joins every background task the store started and closes the channel;
// the destructor does the same when shutdown was not called.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "internal/live/sample_state.hpp"
#include "internal/live/values.hpp"
#include "internal/ws/client.hpp"
#include "rt/chan.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"

namespace live {

using namespace std::chrono_literals;

/// Wall-clock time, for texts the user reads.
using wallTime = std::chrono::system_clock::time_point;

/// The refresh signal's queue (capacity 1): made by the session, received
/// only by the UI shell, never closed.
using refreshQueue = rt::Chan<std::monostate>;

/// How long UI-facing readers try the store lock.
inline constexpr rt::Duration kUILockWait = 250ms;
/// How long the connection line and the loading text show their last value
/// while the store lock stays busy; after that they say the feed is stuck.
inline constexpr rt::Duration kBusyAfter = 3s;

/// A text the UI reads every frame, as last read under the store lock.
struct statusSeen {
  std::string text;
  rt::Clock::time_point at{};
  bool seen = false;
};

/// One snapshot entry.
struct wsEntry {
  /// The key vector as the deployment sent it: kind keyword, scope id, domain
  /// keyword, sometimes more. An empty vector when the key was no vector.
  Value key;
  /// The domain keyword's text ("?" when there is none).
  std::string domain;
  /// Capture time, epoch milliseconds.
  std::int64_t captured = 0;
  /// Updates this entry has received.
  std::int64_t updates = 0;
  /// The snapshot itself (usually a map); nil until a map value arrived.
  Value data;
  /// The job id of the snapshot's current version; sent back when pulling.
  Value jobID;
};

/// The snapshot key of a key vector: the display text of every part joined
/// by "|" ("cluster|c1|kafka/topic-summary"); "" for an empty vector.
std::string snapKey(const Value& keyVector);

/// One metric sample.
struct metricPoint {
  std::int64_t ts = 0;  ///< epoch milliseconds
  double val = 0;
};

/// Key of a stored sort choice.
struct sortSlot {
  std::string view;  ///< the view's name as given to its sort callback ("topics")
  int tab = 0;
  friend auto operator<=>(const sortSlot&, const sortSlot&) = default;
};

/// A sort choice as the store keeps it: the fields of the shell's SortState
/// (the store knows nothing of the shell).
struct sortChoice {
  int Tab = 0;
  std::string Name;
  int Col = 0;
  bool Desc = false;
  std::vector<char> Keys;
  bool ShowKeys = true;
};

/// A cached age text.
struct ageAt {
  std::int64_t at = 0;  ///< the epoch-millisecond moment the text was computed for
  std::string age;
};

/// Row key → the record (a Transit map) shown on that row. Tree builders
/// build a new one without the lock and swap it in under the lock.
using rowIndex = std::unordered_map<std::string, Value>;

/// What the topic forms opened on the UI loop need to know, read by a
/// background load of the Topics view and published whole (no lock).
struct topicFacts {
  std::string cluster;  ///< the cluster the facts are of
  int usualRF = 3;      ///< the most common replication factor of the non-internal topics
  std::unordered_map<std::string, std::int64_t> partitions;  ///< topic → partition count
};

/// One event-log entry.
struct wsLogEntry {
  wallTime at;
  std::string dir;      ///< "→", "←", "!", "·", "->", "<-"
  std::string id;       ///< the event id or the note's id
  std::string summary;  ///< a short preview of the value
};

/// A registered wait for a pushed event.
struct pushWaiter {
  std::string event;  ///< the id of the pushed event that answers
  std::string key;    ///< tells apart waits for the same event
  /// Whether a payload answers this wait (nil when the payload is no map);
  /// absent: the first event of that id answers. Runs under the store lock.
  std::function<bool(const Value& payloadMap)> match;
  /// Receives the answering payload (nil when it was no map).
  std::shared_ptr<rt::Chan<Value>> ch;
};

/// A Streams application of one Kafka cluster: the key under which the
/// answers about it are kept, so that an answer never shows on another
/// cluster's application of the same group.
struct streamsKey {
  std::string cluster;
  std::string group;
  friend auto operator<=>(const streamsKey&, const streamsKey&) = default;
};

/// A Flink cluster's snapshot pull.
struct tessilPull {
  std::string id;
  Value jobIDs;  ///< composite-key map of its two Flink snapshots
};

/// The bearer-token source of the feed: (force refresh, log line sink) →
/// access token, "" when there is none.
using tokenSource = std::function<std::string(bool force, const std::function<void(const std::string&)>& log)>;

/// A one-shot signal: open until closed, closed at most once.
struct oneShot {
  rt::Context ctx;
  rt::CancelFunc close;
  static oneShot make();
  bool closed() const { return ctx.Done(); }
};

/// Background threads of the store, joined by shutdown. After `stop` no new
/// task starts. Threads whose task has ended are joined by the next spawn,
/// so a session of many reconnects and offset resets does not keep one
/// parked thread for each until it ends.
class taskGroup {
 public:
  taskGroup() = default;
  taskGroup(const taskGroup&) = delete;
  taskGroup& operator=(const taskGroup&) = delete;
  ~taskGroup() { stopAndJoin(); }

  /// Starts `fn` on a thread of its own; false (and nothing started) once stopped.
  bool spawn(std::function<void()> fn);
  /// Refuses new tasks, then joins every task but the calling thread's own.
  void stopAndJoin();
  /// Threads held now: running, or ended and not yet joined.
  std::size_t held();

 private:
  struct task {
    std::thread thread;
    /// Set by the task as the last thing it does.
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex mu_;
  bool stopped_ = false;
  std::vector<task> tasks_;
};

class wsStore {
 public:
  /// A store with no channel client: for building by startWSFeed and for
  /// tests of the parts that need none.
  wsStore();
  ~wsStore();
  wsStore(const wsStore&) = delete;
  wsStore& operator=(const wsStore&) = delete;

  // --- fields, in declaration order -----------------------------------

  std::timed_mutex mu;  ///< the store lock
  /// The session's channel client, set once by startWSFeed and never
  /// replaced; its `Ctx` (tenant and cluster) is guarded by the store lock.
  std::unique_ptr<ws::Client> client;
  std::string cluster;         ///< store lock: the current Kafka cluster id
  bool tokenRejected = false;  ///< store lock: the next dial refreshes the token

  std::mutex sortMu;
  std::map<sortSlot, sortChoice> tabSorts;  ///< sortMu

  // Snapshots (store lock).
  std::map<std::string, wsEntry> entries;  ///< snapshot key → entry, ordered by key
  /// The same entries by hash, so that an update finds its entries with few
  /// memory reads while it holds the lock. Changed wherever `entries` is.
  std::unordered_map<std::string, wsEntry*> entryIndex;
  std::vector<std::string> order;          ///< snapshot keys in order of first arrival
  std::int64_t updates = 0;                ///< snapshot updates since the start or the last rebind

  // Pull bookkeeping (store lock).
  rt::Clock::time_point lastPull{};
  bool pulling = false;
  bool othersDirty = false;
  rt::Clock::time_point lastOthersPull{};
  bool platformDirty = false;
  rt::Clock::time_point lastPlatformPull{};
  std::set<std::string> adviceClusters;
  std::set<std::string> flinkClusters;
  std::map<std::string, std::set<std::string>> resourceCensus;

  // View state (store lock).
  std::map<std::string, bool> expandedFlink;
  bool flinkDefaultExpand = true;
  rowIndex flinkJobs;
  rowIndex flinkTMs;
  std::map<std::string, bool> streamsOpen;
  rowIndex streamsIndex;
  std::map<streamsKey, Value> streamsTopo;                 ///< application → :topologies map
  /// Application → the :metrics list of its latest answer. An answer without
  /// a list is no answer (no entry), apart from an empty list.
  std::map<streamsKey, std::vector<Value>> streamsMetrics;
  /// The applications asked about (on this cluster) since the store began.
  std::set<streamsKey> streamsAsked;
  std::map<std::string, Value> flinkInspect;                ///< job id → job-inspect result
  std::vector<std::shared_ptr<pushWaiter>> waiters;          ///< in registration order

  std::atomic<std::shared_ptr<const std::vector<std::string>>> inspectNames;  ///< atomic
  std::atomic<std::shared_ptr<const topicFacts>> topicFactsNow;                ///< atomic
  std::atomic<bool> hideInternal{false};                                      ///< atomic

  std::string seriesTopic;  ///< store lock: the topic the lineage graph watches

  std::mutex ageMu;
  std::map<std::string, ageAt> lastWriteAges;  ///< ageMu

  rowIndex platformIndex;
  std::map<std::string, std::string> labels;            ///< kind|id → label, from the initial state
  std::map<std::string, std::string> resourceClusters;  ///< kind|id → Kafka cluster id
  int schemaTab = 0;
  int brokerTab = 0;
  rowIndex brokerIndex;
  int brokerWidth = 0;
  int topicTab = 0;
  rowIndex topicIndex;
  /// The index topicIndex last replaced, its records dropped: the next build
  /// of the Topics view refills its entries rather than allocating anew.
  rowIndex topicIndexSpare;
  int topicWidth = 0;
  int topicHeight = 0;
  std::string topicFocus;
  int schemaWidth = 0;
  int groupTab = 0;
  rowIndex groupIndex;
  int groupWidth = 0;
  int groupHeight = 0;
  std::string groupFocus;
  int mm2Tab = 0;
  std::map<std::string, bool> mm2Expanded;
  rowIndex mm2Index;
  int mm2Width = 0;
  std::map<std::string, bool> expandedSignals;
  rowIndex signalIssues;

  std::shared_ptr<refreshQueue> notify;  ///< set once

  /// Edits of store-lock fields made on the UI loop while the lock was busy
  /// (tryEdit). deferMu is taken only with the store lock held or alone,
  /// never while waiting for the store lock.
  std::mutex deferMu;
  std::vector<std::function<void(wsStore&)>> deferred;  ///< deferMu

  sampleState sample;  ///< its own lock

  std::mutex metricsMu;
  std::map<std::string, std::vector<metricPoint>> metricSeries;  ///< metricsMu
  std::function<void()> metricsCancel;                           ///< set once

  // First-snapshot progress (store lock).
  std::int64_t recvBytes = 0;
  bool decoding = false;
  std::int64_t sigAtBytes = 0;

  std::mutex logMu;
  std::vector<wsLogEntry> logEntries;  ///< logMu: the newest 500, oldest first
  std::FILE* logFile = nullptr;        ///< set once; written under logMu
  std::string logPath;                 ///< set once

  // Connection state (store lock, but for `closing`).
  std::optional<rt::Error> connErr;  ///< the first error since the connection was last good
  wallTime connLostAt{};
  /// The store is shutting down. Atomic, so that shutdown works while the
  /// store lock is busy.
  std::atomic<bool> closing{false};
  std::optional<oneShot> initReady;  ///< store lock; replaced before every dial
  oneShot done;                      ///< closed by shutdown; stops background tasks

  std::string guardErr;  ///< store lock: the deployment's last query refusal
  wallTime guardAt{};

  /// The connection line and the loading text as last read (statusMu,
  /// never taken with the store lock held).
  std::mutex statusMu;
  statusSeen lastConn;  ///< statusMu
  statusSeen lastLoad;  ///< statusMu

  std::mutex panicMu;
  bool panicked = false;  ///< panicMu
  wallTime panicAt{};     ///< panicMu
  std::string panicIn;    ///< panicMu
  std::string panicV;     ///< panicMu: what the failure carried, as text

  std::function<rt::Status(const rt::Context&)> dial;  ///< set once: the redial function
  bool reconnecting = false;                           ///< store lock
  bool reconnectGaveUp = false;                        ///< store lock
  int attempt = 0;                                     ///< store lock
  rt::Clock::time_point nextRetryAt{};                 ///< store lock

  // --- locking and the refresh signal ---------------------------------

  /// Takes the store lock if it becomes free within `d` (tried at least
  /// once); true when taken, and the caller then unlocks `mu`.
  bool tryLockFor(rt::Duration d);

  /// Runs `fn` with the store lock held.
  template <class F>
  decltype(auto) withLock(F&& fn) {
    std::lock_guard lk(mu);
    return std::forward<F>(fn)();
  }

  /// Loop: runs `fn` under the store lock when one try gets it (after the
  /// edits queued before it), else queues it for whoever takes the lock
  /// next through runDeferredLocked; never waits. True when it ran now.
  bool tryEdit(std::function<void(wsStore&)> fn);
  /// Loop: `read(*this)` under the store lock when one try gets it, kept in
  /// `last`; a busy store answers `last` as it stands. Never waits.
  template <class F>
  bool tryRead(std::atomic<bool>& last, F&& read) {
    if (mu.try_lock()) {
      std::lock_guard lk(mu, std::adopt_lock);
      last.store(read(*this));
    }
    return last.load();
  }
  /// Runs the queued edits in the order they were made. Caller holds the
  /// store lock.
  void runDeferredLocked();

  /// Sends the refresh signal without blocking; a pending one absorbs it.
  void signal();

  // --- snapshot access -------------------------------------------------

  /// Switches to another tenant and cluster over the same connection: the
  /// snapshots, metric series and sample state are emptied, then pulled anew.
  void rebind(const std::string& tenantID, const std::string& clusterID);
  /// A copy of `order` (waits for the lock).
  std::vector<std::string> domainNames();
  /// At least one snapshot update since the last rebind; false when the lock
  /// stays busy for 250 ms.
  bool hydrated();
  /// The current cluster's data of a domain; nil when there is none or the
  /// lock stays busy for 250 ms.
  Value domain(std::string_view domain);
  /// The current cluster's entry of a domain, or null. Caller holds the lock.
  const wsEntry* domainEntry(std::string_view domain) const;
  /// Every entry of a domain, by snapshot key. Caller holds the lock.
  std::vector<const wsEntry*> domainEntriesLocked(std::string_view domain) const;
  /// A domain's data by scope id (waits for the lock).
  std::map<std::string, Value> domainEntriesByID(std::string_view domain);
  /// The data of every entry of a domain, by snapshot key (waits for the lock).
  std::vector<Value> domains(std::string_view domain);
  /// Replaces the current cluster's data of a domain by `edit` of it, under
  /// the store lock (return nothing to leave it). Copy on write: only the
  /// entry's data reference is swapped, so readers holding the old value
  /// keep it intact. True when something changed. Sends no refresh signal:
  /// after an applied mutation the caller signals once for everything.
  bool patchDomain(std::string_view domain, const std::function<std::optional<Value>(const Value&)>& edit);
  /// Whether an entry's scope is cluster `clusterID`: its scope id is that
  /// id, or it is a resource (connect, schema, ksqldb, flink) that the
  /// initial state places in that cluster or in no known cluster. Caller
  /// holds the lock.
  bool belongsLocked(const wsEntry& e, std::string_view clusterID) const;

  // --- event log -------------------------------------------------------

  void appendLog(std::string_view dir, std::string_view id, const Value& v);
  /// The channel client's Tap: appendLog, then the refresh signal.
  void logEvent(std::string_view dir, std::string_view id, const Value& payload);
  template <class... A>
  void debugf(std::string_view id, fmt::format_string<A...> f, A&&... a) {
    appendLog("·", id, Value::String(fmt::format(f, std::forward<A>(a)...)));
    signal();
  }
  template <class... A>
  void logQuietf(std::string_view id, fmt::format_string<A...> f, A&&... a) {
    appendLog("·", id, Value::String(fmt::format(f, std::forward<A>(a)...)));
  }
  void onRawFrame(std::string_view raw, const std::vector<std::string>& ids);
  void onFrameRead(std::int64_t bytes, bool decodingNow);
  /// {"events": [{"time","dir","event","summary"}...]}, newest first.
  std::string wsLogJSON();
  /// Appends one line to the log file as it is (the REST client's debug
  /// lines); nothing without a file.
  void writeLogLine(std::string_view line);

  // --- pushed events ---------------------------------------------------

  /// The channel client's push hook: offers the event to the push waiters,
  /// then files it.
  void apply(const ws::Event& ev);
  void apply(std::string_view id, const Value& payload);
  void applyInitialState(const Value& payloadMap);
  /// Hands a data-inspect event to the sample state.
  void applySample(std::string_view id, const Value& payload);
  /// Caller holds the store lock.
  void markInitReady();
  std::string labelFor(std::string_view kind, std::string_view id);
  std::string clusterFor(std::string_view kind, std::string_view id);

  // --- pulls -------------------------------------------------------------

  void handleAdvice(const Value& payloadMap);
  bool adviceRelevant(const Value& payloadMap);
  void pull();
  /// Caller holds the lock.
  Value pullJobIDs(const std::string& clusterID) const;
  /// Caller holds the lock.
  std::vector<tessilPull> tessilPullsLocked() const;
  void pullOthers();
  /// Caller holds the lock.
  bool platformDueLocked() const;
  void pullPlatformIfDue();
  /// Caller holds the lock.
  Value platformPullPayload(const std::string& tenantID) const;
  void platformPull(ws::Client* c, const std::string& tenantID);

  // --- push waiters and mutations ----------------------------------------

  /// Sends `id` and waits (up to `limit`, or until shutdown) for the first
  /// pushed `answer` event that `match` accepts.
  rt::Result<Value> queryPush(std::string_view id, Value payload, std::string_view answer, std::string_view key,
                              std::function<bool(const Value&)> match, const ws::Ctx& rctx, rt::Duration limit);
  void deliver(std::string_view id, const Value& payload);
  void dropWaiter(const std::shared_ptr<pushWaiter>& w);
  /// Sends the request `id` and waits up to `wait` (or until shutdown) for
  /// its reply's payload. An empty tenant or cluster in `rctx` is the
  /// session's current one.
  rt::Result<Value> request(std::string_view id, Value payload, ws::Ctx rctx, rt::Duration wait);
  /// Runs a mutation (30 s) and gives the text to show and whether the change
  /// applied now (false when staged or scheduled).
  rt::Result<std::pair<std::string, bool>> mutateIn(const std::optional<ws::Ctx>& rctx, std::string_view id,
                                                    Value payload, std::string_view successText);
  rt::Result<std::pair<std::string, bool>> mutateApplied(std::string_view id, Value payload,
                                                         std::string_view successText);
  rt::Result<std::string> mutate(std::string_view id, Value payload, std::string_view successText);

  // --- status ----------------------------------------------------------------

  /// The UI's connection line; "" when there is nothing to report. Read on
  /// the UI loop every frame: it tries the store lock once without waiting
  /// and, when the lock is busy, gives the line last read (for kBusyAfter,
  /// then the busy notice).
  std::string connStatus();
  /// The loading-screen text; "" once data has arrived. Reads the store lock
  /// like connStatus.
  std::string loadStatus();
  /// Call from a catch handler at the top of a background task.
  void recoverPanic(std::string_view place);
  void recordPanic(std::string_view place, std::string_view value);
  std::string panicNotice();

  // --- feed ----------------------------------------------------------------

  bool awaitInitialState(const rt::Context& ctx, rt::Duration limit);
  void onClose(const std::optional<rt::Error>& err);
  void reconnectLoop();
  /// Ends the feed: stops and joins the background tasks, closes the channel
  /// and the log file. Safe to call more than once, and while the store lock
  /// is held elsewhere.
  void shutdown();

  // --- metrics (filled by the metrics poller) ----------------------------

  void pollMetrics(const rt::Context& ctx);
  void pullMetrics();
  void applyMetrics(const Value& payload);

  // --- the feed's own settings, set once by startWSFeed ----------------------

  std::string baseURL, username, password, tenantID, initialCluster;
  bool insecure = false;
  tokenSource tokens;
  /// A bearer token was in use when the session started.
  bool hadToken = false;
  /// Delays between redials; attempt n waits backoff[min(n, size) - 1].
  std::vector<rt::Duration> backoff;
  rt::Duration initialStateWait = 5s;
  rt::Duration dialTimeout = 30s;
  /// How long a mutation waits for its reply.
  rt::Duration mutationTimeout = 30s;
  /// A standing warning for the connection line ("" when the channel is
  /// verified TLS or loopback).
  std::string securityWarning;
  /// Why the log file that was asked for is not written ("" when it is, or
  /// none was asked for); shown on the connection line beside the above.
  std::string logWarning;
  /// Set under the store lock once the first dial succeeded: from then on a
  /// lost connection starts the reconnect loop.
  bool started = false;
  /// Store lock: connections ended with an error, and that count when the
  /// latest dial began; they differ when the connection just dialled has
  /// ended already.
  std::uint64_t closeCount = 0;
  std::uint64_t closesAtConnect = 0;
  std::optional<rt::Error> lastCloseErr;
  /// The reconnect loop, metrics poller and other background tasks.
  taskGroup tasks;

  /// The token-and-retry dial; see startWSFeed.
  rt::Status dialOnce(const rt::Context& ctx);
  rt::Status connectWithToken(const rt::Context& ctx, const std::string& token);
  /// Starts the reconnect loop when one is due. Caller holds the lock;
  /// returns whether a loop must be spawned after unlocking.
  bool wantReconnectLocked();
  void spawnReconnect();
};

/// The reconnect back-off: 1, 2, 5, 10, 20, then 30 seconds.
extern const std::vector<rt::Duration> kBackoff;
/// The eight Kafka snapshot domains every cluster pull asks for.
extern const std::vector<std::string> coreDomains;
/// The two Flink snapshot domains.
extern const std::vector<std::string> flinkDomains;

/// Whether a failed mutation reached the deployment and was refused there
/// (rather than failing to be sent or answered).
bool mutationRefused(const rt::Error& err);

/// The error the feed's dial returns when a bearer token in use at the
/// start can no longer be refreshed; wraps ws::ErrTokenRejected. (A function,
/// as the sentinel it wraps lives in another unit.)
const rt::Error& errSessionExpired();

/// What the feed needs to start.
struct feedConfig {
  std::string baseURL;
  std::string username;
  std::string password;
  tokenSource tokens;  ///< may be empty: no bearer token
  std::string tenantID;
  std::string clusterID;
  bool insecure = false;  ///< --ws-insecure
  bool debug = false;     ///< --debug
  std::shared_ptr<refreshQueue> notify;
  /// The command's context: an interrupt ends the first dial at once.
  rt::Context ctx;
  // Test knobs; the defaults are the product's.
  std::vector<rt::Duration> backoff = kBackoff;
  rt::Duration initialStateWait = 5s;
  rt::Duration dialTimeout = 30s;
  rt::Duration keepalive = 20s;
  /// The log file's path when set (else QV_WS_LOG, else --debug's default).
  std::optional<std::string> logPath;
};

/// Makes the store and its channel client, dials (sign-on, handshake, up to
/// 5 s for the initial state, live-mode/stop, within one 30 s deadline),
/// pulls, and starts the metrics poller. The first dial is not retried, and
/// ends early with cfg.ctx.
rt::Result<std::shared_ptr<wsStore>> startWSFeed(const feedConfig& cfg);

/// The live-channel log file as opened: no `file` when there is none;
/// `err` says why one that was asked for is not written.
struct wsLogFile {
  std::FILE* file = nullptr;
  std::string path;
  std::string err;
};

/// Opens the live-channel log file: QV_WS_LOG, else with `debug`
/// ~/.qv/logs/tui-YYYYMMDD-hhmmss.log. Only a regular file owned by this
/// user that could be made 0600 is written; anything else is refused with
/// the reason in `err`.
wsLogFile openWSLog(bool debug);
/// As openWSLog, with the environment given: `envPath` is QV_WS_LOG, `home`
/// the home directory ("" when unknown).
wsLogFile openWSLogAt(bool debug, std::string_view envPath, std::string_view home, wallTime now);

/// The display text of the last element of a payload map's :path.
std::string streamsGroupOfPath(const Value& payloadMap);

}  // namespace live
