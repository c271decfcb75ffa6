#pragma once
// Terminal colours and their reduction to what a terminal can show.

#include <cstdint>
#include <string>
#include <string_view>

namespace style {

/// What a terminal can show. Chosen once per renderer (detected from the
/// environment by the program, pinned in tests); never a process global.
enum class Profile {
  TrueColor,  ///< 24-bit "38;2;r;g;b"
  ANSI256,    ///< the 256-colour palette "38;5;n"
  ANSI,       ///< the 16 basic colours "31", "91"
  NoColor,    ///< attributes (bold, underline) only
};

/// Picks the profile from the environment values a program sees. `noColor`
/// is whether NO_COLOR is set to a non-empty value.
Profile DetectProfile(std::string_view term, std::string_view colorTerm, bool noColor);

struct RGB {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RGB&) const = default;
};

/// A colour given as text: "" (none), a 256-colour palette index "0".."255",
/// or 24-bit "#rrggbb" (either case). Other text is kept but draws no colour.
class Color {
 public:
  enum class Kind { None, Index, RGB };

  constexpr Color() = default;
  Color(std::string_view text);  // NOLINT: implicit, colours are written as text
  Color(const char* text) : Color(std::string_view(text)) {}
  Color(const std::string& text) : Color(std::string_view(text)) {}

  static Color FromIndex(int index);
  static Color FromRGB(RGB rgb);

  Kind kind() const { return kind_; }
  bool IsNone() const { return kind_ == Kind::None; }
  /// The text the colour was made from.
  const std::string& Text() const { return text_; }
  int Index() const { return index_; }
  /// The colour's red, green and blue (palette entries as xterm shows them).
  RGB ToRGB() const;

  /// SGR parameters selecting this colour as foreground (or background) in
  /// `profile`, reduced as needed: "38;2;1;2;3", "48;5;33", "91". Empty for
  /// no colour or Profile::NoColor.
  std::string SGRParams(Profile profile, bool background) const;

  bool operator==(const Color&) const = default;

 private:
  std::string text_;
  Kind kind_ = Kind::None;
  int index_ = 0;
  RGB rgb_;
};

/// RGB of a 256-colour palette entry (xterm's defaults).
RGB PaletteRGB(int index);
/// Nearest palette entry 16..255 for an RGB colour (the 6x6x6 cube or the grey ramp).
int RGBTo256(RGB c);
/// Nearest of the 16 basic colours for a palette entry.
int IndexTo16(int index);

/// Rewrites the colour parameters of every SGR sequence in `s` for `profile`
/// (24-bit and 256-colour selections are reduced, or removed for NoColor);
/// other text and sequences pass unchanged. Lets a program write sequences
/// made elsewhere (a theme's own prefix) to a terminal with fewer colours.
std::string ReduceSGR(std::string_view s, Profile profile);

}  // namespace style
