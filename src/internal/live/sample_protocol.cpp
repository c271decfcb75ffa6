/*
 * Builds the query map sent as "query/sample" and drives each request through sampleState.
 * startSample and the continue functions update the state at once, then post the network write as
 * a job to the store's single sample worker. After a successful send, that job arms a watchdog
 * entry, which the same worker later checks with timeoutIfStalled. Incoming answers pass through
 * applySampleEvent into sampleState, and each final reply may trigger the next streaming leg. Jobs
 * and watches share sampleWork's lock, which is never held together with the sample lock or the
 * store lock.
 */
#include "internal/live/sample_protocol.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "rt/strconv.hpp"

namespace live {

namespace {

// Shorthands for transit keywords and strings.
Value K(std::string_view s) { return Value::Keyword(s); }
Value S(std::string_view s) { return Value::String(s); }

// "%v" of a list of texts: [a b].
std::string listV(const std::vector<std::string>& v) {
  // Formats like a "%v" of a list: {"a","b"} gives "[a b]".
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ' ';
    out += v[i];
  }
  return out + "]";
}

// Joins with ", " to form sampleResult::topic.
std::string joinTopics(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ", ";
    out += v[i];
  }
  return out;
}

// The channel client and a copy of its request context, under the store lock.
std::pair<ws::Client*, ws::Ctx> clientCopy(wsStore& s) {
  // The context is copied under the store lock; the client pointer is then used after the lock is
  // released.
  std::lock_guard lk(s.mu);
  if (!s.client) return {nullptr, {}};
  return {s.client.get(), s.client->Ctx};
}

void runWorker(wsStore& s) {
  sampleWork& w = s.sample.work;
  std::unique_lock lk(w.mu);
  // Runs until the store's done signal closes; queued jobs take priority over due watches.
  while (!s.done.closed()) {
    if (!w.jobs.empty()) {
      auto job = std::move(w.jobs.front());
      w.jobs.pop_front();
      // The lock is released while the job runs, so post can keep queueing and the job can post a
      // watch of its own.
      lk.unlock();
      try {
        job();
      } catch (...) {
        // Exceptions from a job are handed to recoverPanic, so one failed job does not stop the
        // worker.
        s.recoverPanic("sample watcher");
      }
      lk.lock();
      continue;
    }
    auto now = sampleClock::now();
    // Watches are sorted by due time, so only the front can be due.
    if (!w.watches.empty() && w.watches.front().due <= now) {
      sampleWork::watch due = std::move(w.watches.front());
      w.watches.pop_front();
      lk.unlock();
      try {
        // A false result means the attempt already finished or was superseded; only a real timeout
        // is logged.
        if (s.sample.timeoutIfStalled(due.id, due.startedAt)) {
          s.debugf("sample watchdog", "rid={} no completion after {}", rt::Quote(due.id),
                   rt::FormatDuration(s.sample.watchdogAfter.load()));
        }
      } catch (...) {
        s.recoverPanic("sample watcher");
      }
      lk.lock();
      continue;
    }
    // Shutdown closes `done` without touching this queue: look again twice a
    // second so the worker never holds shutdown up for long.
    auto until = now + std::chrono::milliseconds(500);
    // Wakes no later than the next watch's due time.
    if (!w.watches.empty()) until = std::min(until, w.watches.front().due);
    w.cv.wait_until(lk, until);
  }
}

// Queues work for the sample worker, starting it on first use.
void post(wsStore& s, std::function<void()> job, std::optional<sampleWork::watch> watch = std::nullopt) {
  sampleWork& w = s.sample.work;
  bool start = false;
  {
    std::lock_guard lk(w.mu);
    // A null job is allowed: watchSample posts only a watch.
    if (job) w.jobs.push_back(std::move(job));
    if (watch) {
      // upper_bound keeps watches sorted by due, and equal due times keep their posting order.
      auto at = std::upper_bound(w.watches.begin(), w.watches.end(), watch->due,
                                 [](auto due, const sampleWork::watch& x) { return due < x.due; });
      w.watches.insert(at, std::move(*watch));
    }
    // Only the first post that finds no worker running starts one.
    if (!w.running) start = w.running = true;
  }
  // Wakes the worker even if it is already running, because a new job or an earlier due time
  // changes what it waits for.
  w.cv.notify_one();
  if (start && !s.tasks.spawn([&s] { runWorker(s); })) {
    std::lock_guard lk(w.mu);
    w.running = false;  // shutting down: nothing runs any more
  }
}

}  // namespace

// The same query always yields the same map, which lets a continuation repeat it and then add its
// own keys.
Value sliceQuery(const sampleQuery& q) {
  static const std::map<std::string, std::string> periods = {
      {"Earliest", "EARLIEST"}, {"Last day", "P1D"}, {"Last hour", "PT1H"}, {"Last 15 min", "PT15M"}};
  std::string serde = q.valSerde.empty() ? "Auto" : q.valSerde;
  std::vector<transit::Entry> m;
  auto period = periods.find(q.window);
  // A window not in periods, including "Recent", gives mode "recent" with no period.
  m.push_back({K("mode"), S(period != periods.end() ? "timestamp" : "recent")});
  if (period != periods.end()) m.push_back({K("period"), S(period->second)});
  m.push_back({K("order"), S("desc")});
  m.push_back({K("ordered"), S("timestamp")});
  m.push_back({K("timestamp-mode"), S("timestamp")});
  m.push_back({K("tab"), S("recent")});
  // topic carries the first topic, or "" when there is none; every topic also goes into topics.
  m.push_back({K("topic"), S(q.topics.empty() ? "" : q.topics.front())});
  m.push_back({K("topic-type"), S("string")});
  std::vector<Value> topics;
  for (const std::string& t : q.topics) topics.push_back(Value::Map({{K("topic"), S(t)}}));
  m.push_back({K("topics"), Value::Vector(std::move(topics))});
  m.push_back({K("key-serde"), S("Auto")});
  m.push_back({K("val-serde"), S(serde)});
  m.push_back({K("headers-serde"), S("None")});
  m.push_back({K("key-strategy"), S("topic-name")});
  m.push_back({K("val-strategy"), S("topic-name")});
  auto serdeMap = [](std::string_view field, std::string_view type) {
    return Value::Map({{K("field"), K(field)},
                       {K("registry-id"), Value()},
                       {K("subject-id"), Value()},
                       {K("text"), Value()},
                       {K("type"), S(type)}});
  };
  m.push_back({K("key"), serdeMap("key", "Auto")});
  m.push_back({K("value"), serdeMap("value", serde)});
  // The filter is sent untrimmed, but only when it is not blank.
  if (!rt::TrimSpace(q.kjq).empty()) m.push_back({K("kjq"), S(q.kjq)});
  // Limits are only sent for streaming queries, and they are trimmed: " 50 " becomes "50".
  if (q.streaming) {
    m.push_back({K("stream?"), S("true")});
    if (auto l = rt::TrimSpace(q.limit); !l.empty()) m.push_back({K("limit"), S(l)});
    if (auto l = rt::TrimSpace(q.limitScan); !l.empty()) m.push_back({K("limit-scan"), S(l)});
  }
  return Value::Map(std::move(m));
}

void watchSample(wsStore& s, const std::string& id, sampleTime startedAt) {
  // due counts from the moment of arming, which is after the send, while startedAt stays the
  // attempt's token.
  post(s, nullptr, sampleWork::watch{.id = id, .startedAt = startedAt, .due = sampleClock::now() + s.sample.watchdogAfter.load()});
}

void startSample(wsStore& s, const sampleQuery& q) {
  // Each check happens before begin, so a skipped query registers nothing.
  if (q.topics.empty()) return;
  if (s.sample.duplicateInFlight(q)) {
    s.debugf("sample debounce", "skipped duplicate in-flight query topics={}", listV(q.topics));
    return;
  }
  auto [client, ctx] = clientCopy(s);
  if (client == nullptr) return;
  // Registering happens here on the caller's thread, so the request shows before the send happens.
  auto [id, started] = s.sample.begin(joinTopics(q.topics), q);
  Value payload = Value::Map({{K("request-id"), S(id)}, {K("query"), sliceQuery(q)}});
  s.signal();
  // The job captures copies of the client pointer, context, id and payload; the store is captured
  // by reference.
  post(s, [&s, client, ctx, id, started, payload, topics = q.topics]() mutable {
    if (auto st = client->SendCtx("query/sample", payload, ctx); !st) {
      // A failed send ends the request with that error, and no watchdog is armed for it.
      s.sample.fail(id, "send failed: " + st.error().Text());
      s.signal();
      return;
    }
    s.debugf("sample sent", "rid={} topics={}", rt::Quote(id), listV(topics));
    // The watch is armed only once the send has gone out.
    watchSample(s, id, started);
    s.signal();
  });
}

void continueSample(wsStore& s) {
  sampleContinuation c;
  if (s.sample.continueTarget(c)) sendContinuation(s, c);
}

void maybeStreamContinue(wsStore& s, const std::string& id) {
  sampleContinuation c;
  if (s.sample.streamContinueTarget(id, c)) sendContinuation(s, c);
}

void sendContinuation(wsStore& s, const sampleContinuation& c) {
  s.signal();
  // Unlike startSample, this job fetches the client when it runs on the worker.
  post(s, [&s, c] {
    auto [client, ctx] = clientCopy(s);
    if (client == nullptr) return;  // the store holds its client from the start
    // The continuation is the original query map plus continuation?, the cursors and, when known,
    // elapsed.
    Value query = sliceQuery(c.query).Assoc(K("continuation?"), Value::Bool(true)).Assoc(K("cursors"), c.cursors);
    if (!c.elapsed.IsNil()) query = query.Assoc(K("elapsed"), c.elapsed);
    Value payload = Value::Map({{K("request-id"), S(c.reqID)}, {K("query"), query}});
    if (auto st = client->SendCtx("query/sample", payload, ctx); !st) {
      s.sample.fail(c.reqID, "continue failed: " + st.error().Text());
      s.signal();
      return;
    }
    s.debugf("sample continue", "rid={} streaming={}", rt::Quote(c.reqID), c.query.streaming);
    // startedAt is the one continueTarget or streamContinueTarget just set, so older watches no
    // longer match.
    watchSample(s, c.reqID, c.startedAt);
    s.signal();
  });
}

bool applySampleEvent(wsStore& s, std::string_view id, const Value& payload) {
  // A missing request-id displays as empty, and the state then resolves it to the latest request.
  std::string rid = display(kw(payload, "request-id"));
  if (id == "trevisk/sample-job") {
    bool queued = boolOf(kw(payload, "queued?"));
    s.sample.ack(rid, queued);
    s.debugf("sample-job", "rid={} sampler={} queued={}", rt::Quote(rid), rt::Quote(display(kw(payload, "sampler/id"))),
             queued);
    return true;
  }
  if (id == "trevisk/sample-batch") {
    // A batch that is not a map is ignored but still claimed as handled.
    if (!payload.IsMap()) return true;
    const Value& recs = kw(payload, "records");
    auto [dropped, total] = s.sample.addBatch(rid, recs);
    s.debugf("sample-batch parsed", "rid={} batch={} dropped={} total={}", rt::Quote(rid), asList(recs).size(), dropped,
             total);
    return true;
  }
  if (id == "trevisk.sample/progress") {
    s.sample.progress(rid, kw(payload, "cursors"), kw(payload, "elapsed"));
    return true;
  }
  if (id == "trevisk/sample") {
    const Value* err = payload.IsMap() ? payload.FindKeyword("error") : nullptr;
    // An error key that is absent or nil means success; the reply still completes the request.
    std::string errText = err != nullptr && !err->IsNil() ? sampleErrText(err) : "";
    bool more = boolOf(kw(payload, "progress?"));
    auto [found, total] = s.sample.complete(rid, kw(payload, "cursors"), kw(payload, "elapsed"), more, errText);
    s.debugf("sample complete", "rid={} accepted={} total={} more={} err={}", rt::Quote(rid), found, total, more,
             rt::Quote(errText));
    // Tried on every final reply; streamContinueTarget refuses non-streaming, cancelled or
    // finished streams.
    maybeStreamContinue(s, rid);
    s.signal();
    return true;
  }
  if (id == "trevisk/sample-error") {
    const Value* err = payload.IsMap() ? payload.FindKeyword("error") : nullptr;
    // An absent or nil error is reported as "query failed".
    std::string errText = sampleErrText(err != nullptr && !err->IsNil() ? err : nullptr);
    s.sample.fail(rid, errText);
    s.debugf("sample-error", "rid={} err={}", rt::Quote(rid), rt::Quote(errText));
    return true;
  }
  // False lets the caller route other event ids elsewhere.
  return false;
}

// The feed hands every data-inspect event here (under no lock).
void wsStore::applySample(std::string_view id, const Value& payload) { applySampleEvent(*this, id, payload); }

}  // namespace live
