#pragma once
// Turns frames (the model's View) into terminal output.

#include <string>
#include <vector>

#include "term/terminal.hpp"

namespace tea {

/// What the program loop needs of a renderer; tests put in their own to
/// capture frames as strings.
class Renderer {
 public:
  virtual ~Renderer() = default;
  /// A run starts on a window of this size; nothing is on the screen yet.
  virtual void Start(term::Size size) = 0;
  /// The latest frame. It may be kept and painted by the next Flush.
  virtual void Write(const std::string& frame) = 0;
  /// Paints the latest frame if it differs from what is on the screen. The
  /// loop calls it at most once per frame interval.
  virtual void Flush() = 0;
  /// The window has a new size; the next flush paints everything.
  virtual void Resize(term::Size size) = 0;
  /// The screen was disturbed (after a stop and continue); the next flush
  /// paints everything.
  virtual void Repaint() = 0;
  /// The run ends: paint what is pending.
  virtual void Stop() = 0;
};

/// Paints frames as a line diff against the last painted frame: only lines
/// that changed are written, each cleaned of every escape sequence but SGR
/// colours and of control characters (style::AppendTerminalSafe) and cut to
/// the window width so the terminal never wraps, and a frame taller than the window loses its bottom lines
/// (the header stays). Positions are relative to the frame's first line, so
/// the same code works inline and on the alternate screen.
class StandardRenderer : public Renderer {
 public:
  StandardRenderer(term::Writer& out, bool alt_screen) : out_(out), alt_screen_(alt_screen) {}

  void Start(term::Size size) override;
  void Write(const std::string& frame) override;
  void Flush() override;
  void Resize(term::Size size) override;
  void Repaint() override;
  void Stop() override;

  /// Bytes written since Start (for measurements).
  std::size_t BytesWritten() const { return written_; }

 private:

  term::Writer& out_;
  bool alt_screen_;
  term::Size size_{80, 24};
  std::string pending_;
  bool has_pending_ = false;
  bool repaint_ = true;
  std::string shown_;                   // the frame last painted, as given
  std::vector<std::pair<std::size_t, std::size_t>> raw_;  // its lines before cutting: offset, length in shown_
  std::vector<std::string> last_;       // the lines on the screen, cut
  std::vector<std::string> next_;       // the next frame's lines while painting; their room is reused
  std::vector<std::string_view> split_; // the pending frame's lines while painting
  int rendered_ = 0;                    // how many screen lines the last paint used
  std::string buf_;                     // output, reused between paints
  std::string clean_;                   // a line being cleaned, reused
  std::size_t written_ = 0;
};

}  // namespace tea
