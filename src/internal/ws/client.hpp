// The live-data channel's client: one WebSocket connection at a time, a
// reader that decodes each message and dispatches its events in order, a
// keepalive ping every 20 seconds, fire-and-forget sends, requests answered
// by id, and mutations answered by instance id.
//
// Threads: every socket operation runs on the client's own loop thread; per
// connection a reader thread runs the hooks (OnPush, OnSystem, OnHandshake,
// OnFrameRead, OnRawFrame and the "←" taps) and a keepalive thread pings.
// OnClose runs on whichever thread ends the connection. No lock of the client
// is held while a hook runs, so hooks may send, request or close. Hooks must
// not block on a reply of this client (the reader delivers it), and must not
// destroy the client. Destroying the client ends its connection, joins its
// threads and calls no hook on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ws/auth.hpp"
#include "internal/ws/codec.hpp"
#include "internal/ws/mutation.hpp"
#include "rt/context.hpp"
#include "rt/error.hpp"
#include "transit/value.hpp"

namespace ws {

class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Filled in before the first Connect and left alone afterwards.
  std::string URL;
  DialOptions Dial;
  ws::Ctx Ctx;  ///< default request context
  /// Largest accepted incoming message in bytes: 0 means 64 MiB, negative no limit.
  std::int64_t ReadLimit = 0;
  std::function<void(const Event&)> OnPush;
  std::function<void(const std::string& uid)> OnHandshake;
  std::function<void(const Event&)> OnSystem;
  /// Direction "→", "←", "!" or "·", event id, payload.
  std::function<void(std::string_view dir, std::string_view id, const transit::Value& payload)> Tap;
  std::function<void(std::int64_t bytes, bool complete)> OnFrameRead;
  std::function<void(std::string_view raw, const std::vector<std::string>& ids)> OnRawFrame;
  /// Once per connection; no error after a local Close.
  std::function<void(const std::optional<rt::Error>&)> OnClose;
  /// Time between keepalive pings.
  rt::Duration KeepaliveInterval = std::chrono::seconds(20);
  /// How long a write may wait for a peer that does not read; then the write
  /// fails and the connection ends.
  rt::Duration WriteTimeout = std::chrono::seconds(10);

  /// Dials URL and starts the connection's reader and keepalive.
  rt::Status Connect(const rt::Context& ctx);
  /// Waits for the current connection's handshake.
  rt::Status WaitHandshake(const rt::Context& ctx);
  /// Closes the current connection (status 1000, "client closing") and waits
  /// for its threads unless called from one of them.
  rt::Status Close();

  rt::Status Send(std::string_view id, const transit::Value& payload);
  /// Sends with :request/ctx set from `ctx`; `payload` (nil: a new map) is
  /// replaced by the map as sent.
  rt::Status SendCtx(std::string_view id, transit::Value& payload, const ws::Ctx& ctx);
  rt::Status SendCtx(std::string_view id, transit::Value&& payload, const ws::Ctx& ctx);
  rt::Status SendWithCtx(std::string_view id, transit::Value& payload);
  rt::Status SendWithCtx(std::string_view id, transit::Value&& payload);
  /// "snapshot/pull" of a composite-key map of snapshot keys to job ids.
  rt::Status SnapshotPullCtx(const transit::Value& jobIDs, const ws::Ctx& ctx);
  rt::Status SnapshotPull(const transit::Value& jobIDs);

  /// Sends with a fresh :request-id and waits for the event that answers it.
  /// `payload` is replaced by the map as sent.
  rt::Result<Event> RequestCtx(const rt::Context& ctx, std::string_view id, transit::Value& payload,
                               const ws::Ctx& rctx);
  rt::Result<Event> RequestCtx(const rt::Context& ctx, std::string_view id, transit::Value&& payload,
                               const ws::Ctx& rctx);
  rt::Result<Event> Request(const rt::Context& ctx, std::string_view id, transit::Value& payload);
  rt::Result<Event> Request(const rt::Context& ctx, std::string_view id, transit::Value&& payload);

  /// Sends a mutation tagged with a fresh instance id and waits for the
  /// "trevisk/mutation" reply that echoes it. `payload` is replaced by the map
  /// as sent.
  rt::Result<MutationResult> Mutate(const rt::Context& ctx, std::string_view id, transit::Value& payload,
                                    const ws::Ctx& rctx);
  rt::Result<MutationResult> Mutate(const rt::Context& ctx, std::string_view id, transit::Value&& payload,
                                    const ws::Ctx& rctx);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ws
