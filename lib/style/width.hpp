#pragma once
// Display width of terminal text and the cutting and cleaning that depend on it.
//
// "Escape sequences" here are the ones a terminal consumes without drawing a
// cell: CSI (ESC [ ... final byte, e.g. SGR colours), OSC (ESC ] ... BEL or
// ESC \, e.g. hyperlinks) and two-byte ESC sequences. They take no width and
// are never split by a cut.

#include <string>
#include <string_view>

namespace style {

/// Cells taken by one code point: 2 for East-Asian wide and fullwidth
/// characters and emoji, 0 for combining marks and other zero-width code
/// points, 1 otherwise (ambiguous-width symbols such as ● │ … count 1).
/// Control characters count 0.
int RuneWidth(char32_t cp);

/// Display width of a single line of text, escape sequences ignored. A
/// newline counts as nothing; use Width for multi-line blocks.
int StringWidth(std::string_view s);

/// Widest line of a block (lines split on "\n"), escape sequences ignored.
int Width(std::string_view s);

/// Number of lines of a block: the count of "\n" plus one.
int Height(std::string_view s);

/// The text with every escape sequence removed.
std::string StripANSI(std::string_view s);

/// Cuts a single line to at most `width` cells. Escape sequences are all kept,
/// also those after the cut, so a reset at the end still applies. A wide
/// character that would straddle the limit is dropped.
std::string Truncate(std::string_view s, int width);

/// Truncate for one line, appended to `out` (whose room is reused, so a
/// caller cutting many lines need not allocate for each). Returns the cells
/// the kept part takes. A "\n" in `line` is not a line break here but a
/// control character like any other.
int AppendTruncated(std::string& out, std::string_view line, int width);

/// Truncate for text that must not be misread once cut: when the cut splits
/// a word or a number (the last kept and the first dropped characters are
/// both ink: neither blank nor a box-drawing, block, geometric or braille
/// cell), the kept part gives its last cell to "…", so "1.1GB" cut after
/// "1.1" reads "1.…" and a lone leading digit never stands for the number.
/// A cut between words or through frames and charts stays a plain cut.
std::string TruncateMarked(std::string_view s, int width);

/// TruncateMarked for one line, appended to `out` like AppendTruncated;
/// returns the cells the kept part takes, "…" included.
int AppendTruncatedMarked(std::string& out, std::string_view line, int width);

/// Like Truncate, but when the text is wider than `width` the kept part is
/// followed by `tail` (default "…") and the whole fits in `width` cells.
/// Width below 1 gives "".
std::string TruncateWithTail(std::string_view s, int width, std::string_view tail = "…");

/// Makes text from outside (server data, user files) safe to draw: escape
/// sequences and control characters become visible text instead of acting on
/// the terminal. C0 controls become their control pictures (ESC is "␛", TAB
/// "␉"), DEL "␡", C1 controls "\u0080"-style text, invalid UTF-8 bytes U+FFFD.
/// With `keepNewlines`, "\n" is left as it is.
std::string Sanitize(std::string_view s, bool keepNewlines = false);

/// Length in bytes of the escape sequence starting at s[0] (which must be
/// ESC), or 0 when s does not start with ESC. An unterminated sequence runs to
/// the end of s.
std::size_t EscapeLength(std::string_view s);

/// `line` without an escape sequence that is cut off at its end (a lone ESC,
/// "ESC[12"). Such a tail would swallow whatever text is put after it.
std::string_view TrimIncompleteEscape(std::string_view line);

/// Decodes one UTF-8 code point at the start of s. Returns the number of
/// bytes consumed (at least 1 for non-empty s) and stores the code point, or
/// U+FFFD for an invalid byte (consuming one byte).
std::size_t DecodeRune(std::string_view s, char32_t& cp);

}  // namespace style
