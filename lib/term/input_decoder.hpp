#pragma once
// Turns the bytes a terminal sends into key, mouse and paste messages.
//
// The decoder is fed: the caller hands it bytes as they arrive and tells it
// how long the input has been idle. It reads no file descriptor and no clock,
// so every timing case can be tested exactly. Incomplete input stays pending;
// input it cannot read becomes an UnknownInputMsg, never an error.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "term/key.hpp"

namespace term {

using InputMsg = std::variant<KeyMsg, MouseMsg, UnknownInputMsg>;

/// One row of the escape sequence table: the bytes, the key they stand for and
/// the terminals that send them.
struct SequenceEntry {
  std::string bytes;
  KeyType type;
  bool alt = false;
  std::string_view source;
};

/// Every escape sequence and control byte the decoder maps to a key.
std::span<const SequenceEntry> KnownSequences();

/// The result of reading one message from the front of a buffer.
struct Detected {
  /// Bytes used; 0 means the buffer holds the start of a message and more
  /// bytes are needed (only when more may follow).
  std::size_t consumed = 0;
  std::optional<InputMsg> msg;
  /// The bytes were ESC [ 200 ~, the start of a bracketed paste.
  bool paste_start = false;
};

/// Reads one message from the front of `buf` (which must not be empty). With
/// `more_may_follow` false, a prefix of a sequence is read as what it would be
/// on its own (a lone ESC is the escape key, "ESC [" is alt+[).
Detected DetectOne(std::string_view buf, bool more_may_follow);

struct DecoderOptions {
  /// How long a lone ESC (or a started sequence) waits for the rest before it
  /// counts as typed on its own.
  std::chrono::milliseconds esc_timeout{50};
  /// A paste whose end marker does not arrive within this idle time is
  /// delivered as it is, so a lost marker cannot swallow the keyboard.
  std::chrono::milliseconds paste_timeout{2000};
  /// A paste longer than this is delivered in pieces of this size.
  std::size_t max_paste = 1 << 20;
};

class InputDecoder {
 public:
  explicit InputDecoder(DecoderOptions opts = {});

  /// Adds bytes and returns every message that is now complete.
  std::vector<InputMsg> Feed(std::string_view bytes);

  /// Tells the decoder that no byte has arrived for `idle` since the last
  /// Feed. Pending input whose timeout has passed is returned as messages.
  std::vector<InputMsg> Idle(std::chrono::nanoseconds idle);

  /// How long after the last byte Idle must be called to flush pending
  /// input; nothing when nothing is pending.
  std::optional<std::chrono::milliseconds> Timeout() const;

  bool Pending() const { return !buf_.empty() || in_paste_; }

 private:
  void decode(bool more_may_follow, std::vector<InputMsg>& out);
  void takePaste(std::vector<InputMsg>& out, bool flush);
  void emitPaste(std::string_view text, std::vector<InputMsg>& out);

  DecoderOptions opts_;
  std::string buf_;
  bool in_paste_ = false;
  std::string paste_;
};

}  // namespace term
