/*
 * Asks yes/no, free-text and pick-one questions on a terminal. Each formSelector method hands ask
 * three closures: one renders the state into a frame and returns its line count, one updates the
 * state per key and may yield an answer, and one gives the summary text. ask switches the input to
 * raw mode, takes decoded keys from keyReader, and repaints the frame in place by moving the
 * cursor up over the previous one. An answer replaces the frame with its title line and the
 * summary; Ctrl+C erases it and fails with ErrAborted.
 */
#include "internal/prompt/prompt.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "internal/prompt/prompt_internal.hpp"
#include "style/width.hpp"
#include "term/input_decoder.hpp"

namespace prompt {

// ask returns this on Ctrl+C.
const rt::Error ErrAborted("user aborted");

namespace {

constexpr const char* kBold = "\x1b[1m";
constexpr const char* kAccent = "\x1b[36m";
constexpr const char* kMuted = "\x1b[2m";
constexpr const char* kReset = "\x1b[0m";

// Enter, or a line feed: keys typed before the terminal left line mode had
// their carriage return turned into one.
bool isEnter(const term::KeyMsg& k) { return k.type == term::KeyType::Enter || k.type == term::KeyType::CtrlJ; }

// Raw input for the duration of one question; restored on every path. Input
// typed ahead is kept, not flushed.
class rawMode {
 public:
  explicit rawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
      err_ = errno;
      return;
    }
    termios raw = saved_;
    // With ISIG off, Ctrl+C arrives as a key for ask to handle rather than as SIGINT. With ICANON
    // off, keys arrive without waiting for a line.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // With ICRNL off, Enter arrives as a carriage return, and IXON off lets Ctrl+S and Ctrl+Q
    // through as keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    // Each read blocks until at least one byte is there, with no inter-byte timer; waiting for a
    // lone Escape is left to poll.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW rather than a flushing mode keeps typed-ahead input.
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) err_ = errno;
    else active_ = true;
  }
  ~rawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  int error() const { return err_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
  int err_ = 0;
};

// Reads keys from a terminal, a lone Escape after a short wait.
class keyReader {
 public:
  explicit keyReader(int fd) : fd_(fd) {}

  rt::Result<term::KeyMsg> Next() {
    for (;;) {
      // Non-key messages from the decoder are discarded here.
      while (!queue_.empty()) {
        auto m = std::move(queue_.front());
        queue_.erase(queue_.begin());
        if (auto* k = std::get_if<term::KeyMsg>(&m)) return *k;
      }
      // A timeout from the decoder means it holds an unfinished sequence. poll waits that long,
      // and -1 waits forever.
      int timeout = -1;
      if (auto t = dec_.Timeout()) timeout = static_cast<int>(t->count());
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        return rt::Fail(rt::Errorf("read terminal: {}", std::strerror(errno)));
      }
      if (n == 0) {
        // Nothing arrived in time, so the decoder is told the wait passed and emits what it held
        // as keys.
        auto msgs = dec_.Idle(std::chrono::milliseconds(timeout));
        queue_.insert(queue_.end(), msgs.begin(), msgs.end());
        continue;
      }
      char buf[256];
      auto got = ::read(fd_, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // A read of 0 is end of input and ends the question with an error.
      if (got <= 0) return rt::Fail("read terminal: end of input");
      auto msgs = dec_.Feed(std::string_view(buf, static_cast<std::size_t>(got)));
      queue_.insert(queue_.end(), msgs.begin(), msgs.end());
    }
  }

 private:
  int fd_;
  term::InputDecoder dec_;
  std::vector<term::InputMsg> queue_;
};

class formSelector : public Selector {
 public:
  formSelector(int in, int out) : in_(in), out_(out) {}

  rt::Result<bool> Confirm(const std::string& title, bool def) override {
    // The toggle keys flip the choice, y and n set it without answering, and only Enter returns
    // it.
    bool yes = def;
    return ask<bool>([&](std::string& frame) {
      frame = fmt::format("{}?{} {}{}{}  {}  {}\n", kAccent, kReset, kBold, style::Sanitize(title), kReset,
                          button("Yes", yes), button("No", !yes));
      return 1;
    },
                     [&](const term::KeyMsg& k) -> std::optional<bool> {
                       auto name = k.String();
                       if (name == "left" || name == "right" || name == "tab" || name == "shift+tab" || name == "h" ||
                           name == "l") {
                         yes = !yes;
                       } else if (name == "y" || name == "Y") {
                         yes = true;
                       } else if (name == "n" || name == "N") {
                         yes = false;
                       } else if (isEnter(k)) {
                         return yes;
                       }
                       return std::nullopt;
                     },
                     [&] { return yes ? std::string("Yes") : std::string("No"); });
  }

  rt::Result<std::string> Input(const std::string& title, const std::string& def) override {
    // The text is held as UTF-32 so the cursor, Backspace and Delete move by code point.
    std::u32string text = toU32(def);
    std::size_t cursor = text.size();
    return ask<std::string>(
        [&](std::string& frame) {
          std::string before = fromU32(text.substr(0, cursor));
          // The character under the cursor is drawn in reverse video; at the end a reverse-video
          // space stands in for it.
          std::string at = cursor < text.size() ? fromU32(text.substr(cursor, 1)) : " ";
          std::string after = cursor < text.size() ? fromU32(text.substr(cursor + 1)) : "";
          frame = fmt::format("{}?{} {}{}{}\n> {}\x1b[7m{}\x1b[27m{}\n", kAccent, kReset, kBold,
                              style::Sanitize(title), kReset, style::Sanitize(before), style::Sanitize(at),
                              style::Sanitize(after));
          return 2;
        },
        [&](const term::KeyMsg& k) -> std::optional<std::string> {
          using term::KeyType;
          switch (k.type) {
            case KeyType::Enter:
            case KeyType::CtrlJ: return fromU32(text);
            case KeyType::Runes:
            case KeyType::Space:
              text.insert(cursor, k.runes);
              cursor += k.runes.size();
              break;
            case KeyType::Backspace:
              if (cursor > 0) text.erase(--cursor, 1);
              break;
            case KeyType::Delete:
              if (cursor < text.size()) text.erase(cursor, 1);
              break;
            case KeyType::Left: if (cursor > 0) --cursor; break;
            case KeyType::Right: if (cursor < text.size()) ++cursor; break;
            case KeyType::Home: case KeyType::CtrlA: cursor = 0; break;
            case KeyType::End: case KeyType::CtrlE: cursor = text.size(); break;
            case KeyType::CtrlU: text.erase(0, cursor); cursor = 0; break;
            default: break;
          }
          return std::nullopt;
        },
        [&] { return fromU32(text); });
  }

  rt::Result<std::string> Select(const std::string& title, const std::vector<Option>& options,
                                 const std::string& def) override {
    // Rejected because the wrap-around arithmetic and indexing below need at least one option.
    if (options.empty()) return rt::Fail("select: no options");
    std::size_t cur = 0;
    // The cursor starts on the first option whose Value equals def, or on option 0.
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i].Value == def) {
        cur = i;
        break;
      }
    }
    return ask<std::string>(
        [&](std::string& frame) {
          frame = fmt::format("{}?{} {}{}{}\n", kAccent, kReset, kBold, style::Sanitize(title), kReset);
          for (std::size_t i = 0; i < options.size(); ++i) {
            if (i == cur) {
              frame += fmt::format("{}> {}{}\n", kAccent, style::Sanitize(options[i].Label), kReset);
            } else {
              frame += fmt::format("  {}\n", style::Sanitize(options[i].Label));
            }
          }
          return static_cast<int>(options.size()) + 1;
        },
        [&](const term::KeyMsg& k) -> std::optional<std::string> {
          auto name = k.String();
          if (name == "up" || name == "k" || name == "shift+tab" || name == "ctrl+p") {
            // Moves wrap at both ends: with 3 options, up from 0 goes to 2 and down from 2 goes to
            // 0.
            cur = cur == 0 ? options.size() - 1 : cur - 1;
          } else if (name == "down" || name == "j" || name == "tab" || name == "ctrl+n") {
            cur = (cur + 1) % options.size();
          } else if (name == "home" || name == "g") {
            cur = 0;
          } else if (name == "end" || name == "G") {
            cur = options.size() - 1;
          } else if (isEnter(k)) {
            // Answers with the Value, while the summary shows the Label.
            return options[cur].Value;
          }
          return std::nullopt;
        },
        [&] { return options[cur].Label; });
  }

 private:
  static std::string button(const char* label, bool on) {
    return on ? fmt::format("\x1b[7m {} \x1b[27m", label) : fmt::format(" {} ", label);
  }
  static std::u32string toU32(const std::string& s) {
    std::u32string out;
    term::InputDecoder d;
    // Decoding def as if typed keeps only the runes of key messages. The long Idle flushes
    // anything the decoder still holds.
    for (auto& m : d.Feed(s)) {
      if (auto* k = std::get_if<term::KeyMsg>(&m)) out += k->runes;
    }
    for (auto& m : d.Idle(std::chrono::seconds(10))) {
      if (auto* k = std::get_if<term::KeyMsg>(&m)) out += k->runes;
    }
    return out;
  }
  static std::string fromU32(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) term::AppendUTF8(out, c);
    return out;
  }

  void write(const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
      auto n = ::write(out_, s.data() + off, s.size() - off);
      if (n < 0 && errno == EINTR) continue;
      // Errors other than EINTR, and zero-byte writes, end the write silently with the rest
      // dropped.
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
    }
  }

  // Runs one question: draws the frame, feeds keys to `onKey` until it gives
  // an answer, then leaves a one-line summary in place of the frame.
  template <class T, class Draw, class OnKey, class Summary>
  rt::Result<T> ask(Draw draw, OnKey onKey, Summary summary) {
    // raw is destroyed after keys on every return below, restoring the terminal settings.
    rawMode raw(in_);
    if (raw.error() != 0) return rt::Fail(rt::Errorf("prompt: terminal: {}", std::strerror(raw.error())));
    keyReader keys(in_);
    std::string frame;
    int lines = 0;
    auto redraw = [&] {
      std::string s;
      // lines is the previous frame's height. Moving up that many rows, returning to column 0 and
      // clearing to the end of the screen lets the new frame overwrite the old one. This relies on
      // each frame line ending in "\n" and on draw returning that count.
      if (lines > 0) s += fmt::format("\x1b[{}A", lines);
      s += "\r\x1b[J";
      lines = draw(frame);
      s += frame;
      write(s);
    };
    // The cursor is hidden while the frame is shown and shown again on each of the three exits.
    write("\x1b[?25l");
    redraw();
    for (;;) {
      auto k = keys.Next();
      if (!k) {
        write("\x1b[?25h");
        return rt::Fail(k.error());
      }
      if (k->type == term::KeyType::CtrlC) {
        write(fmt::format("\x1b[{}A\r\x1b[J\x1b[?25h", lines));
        return rt::Fail(ErrAborted);
      }
      if (auto answer = onKey(*k)) {
        // The title is the frame's first line with its styling; the rest is erased and the muted
        // summary follows on that same line.
        std::string title = frame.substr(0, frame.find('\n'));
        write(fmt::format("\x1b[{}A\r\x1b[J{} {}{}{}\n\x1b[?25h", lines, title, kMuted,
                          style::Sanitize(summary()), kReset));
        return *answer;
      }
      redraw();
    }
  }

  int in_, out_;
};

}  // namespace

// Both standard input and standard output must be terminals.
bool IsInteractive() { return ::isatty(0) == 1 && ::isatty(1) == 1; }

std::unique_ptr<Selector> New() { return std::make_unique<formSelector>(0, 1); }

std::unique_ptr<Selector> newOn(int in, int out) { return std::make_unique<formSelector>(in, out); }

}  // namespace prompt
