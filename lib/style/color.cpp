/*
 * Classifies colour text as none, a palette index or 24-bit RGB, and converts between the
 * 256-colour palette, RGB and the 16 basic colours. Color::SGRParams chains those conversions to
 * fit a Profile: RGB goes through RGBTo256, then through IndexTo16 for ANSI. ReduceSGR walks text
 * with rewriteEscapes and hands each SGR parameter list to reduceParams. reduceParams rebuilds
 * every colour selection as a Color and writes back whatever SGRParams gives for the target
 * profile.
 */
#include "style/color.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <vector>

#include <fmt/ranges.h>

#include <fmt/format.h>

#include "style/escape_internal.hpp"

namespace style {

namespace {

// The 16 basic colours in index order. PaletteRGB returns them for indexes 0..15, and IndexTo16
// searches them for the nearest match.
constexpr std::array<RGB, 16> kBasic = {{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
// The six per-channel levels of the 6x6x6 cube that occupies palette entries 16..231.
constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};

// Returns -1 for anything that is not a hex digit, which the "#rrggbb" parser treats as a
// rejection.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Squared Euclidean distance. Its largest value is 3 * 255 * 255 = 195075, which fits an int.
int distance(RGB a, RGB b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Returns the cube level index 0..5 nearest to v. The strict < keeps the lower level on a tie: v =
// 115 is 20 away from both 95 and 135, so it gives 1.
int nearestCube(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
  }
  return best;
}

// Basic colours 0..7 map to 30+i (foreground) or 40+i (background). Bright colours 8..15 map to
// 90+(i-8) or 100+(i-8). For example, 9 as a background gives 101.
std::string basicParams(int index16, bool background) {
  int base = index16 < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  return std::to_string(base + index16 % 8);
}

}  // namespace

// Order matters. NO_COLOR and "dumb" win over any COLORTERM value. The empty-term check comes
// after the true-colour checks, so an empty term with COLORTERM=truecolor still gives TrueColor.
Profile DetectProfile(std::string_view term, std::string_view colorTerm, bool noColor) {
  if (noColor || term == "dumb") return Profile::NoColor;
  if (colorTerm == "truecolor" || colorTerm == "24bit" || term.find("direct") != std::string_view::npos) {
    return Profile::TrueColor;
  }
  if (term.find("256color") != std::string_view::npos) return Profile::ANSI256;
  if (term.empty()) return Profile::NoColor;
  return Profile::ANSI;
}

// text_ is stored even when the text is not recognised, so Text() always returns the input.
Color::Color(std::string_view text) : text_(text) {
  if (text.size() == 7 && text[0] == '#') {
    int v[6];
    for (int i = 0; i < 6; ++i) {
      v[i] = hexDigit(text[1 + i]);
      if (v[i] < 0) return;
    }
    kind_ = Kind::RGB;
    rgb_ = {static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
            static_cast<std::uint8_t>(v[4] * 16 + v[5])};
    return;
  }
  // Indexes have one to three characters, and from_chars must consume all of them. The leading '-'
  // test is what rejects "-0", which from_chars would read as 0. "+1" and " 12" fail in from_chars
  // itself.
  if (text.empty() || text.size() > 3) return;
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0 || n > 255 || text[0] == '-') return;
  kind_ = Kind::Index;
  index_ = n;
}

// Built through the text, so Text() shows the number. An index outside 0..255, such as 300, gives
// a colour of kind None.
Color Color::FromIndex(int index) { return Color(std::to_string(index)); }

// Formats lower-case "#rrggbb" and parses it again, so kind_ and rgb_ come out of the same path as
// written text.
Color Color::FromRGB(RGB rgb) { return Color(fmt::format("#{:02x}{:02x}{:02x}", rgb.r, rgb.g, rgb.b)); }

RGB Color::ToRGB() const {
  switch (kind_) {
    case Kind::RGB: return rgb_;
    case Kind::Index: return PaletteRGB(index_);
    case Kind::None: break;
  }
  return {};
}

// TrueColor keeps a palette index as "5;n". ANSI256 converts RGB with RGBTo256. ANSI goes through
// the palette index and then IndexTo16. Worked through for #ff8000: the channel levels are 5, 2
// and 0, so the cube entry is 16+180+12 = 208. The nearest basic colour to 208 is 11, which gives
// "93".
std::string Color::SGRParams(Profile profile, bool background) const {
  if (kind_ == Kind::None || profile == Profile::NoColor) return "";
  const char* sel = background ? "48" : "38";
  switch (profile) {
    case Profile::TrueColor:
      if (kind_ == Kind::RGB) return fmt::format("{};2;{};{};{}", sel, rgb_.r, rgb_.g, rgb_.b);
      return fmt::format("{};5;{}", sel, index_);
    case Profile::ANSI256:
      return fmt::format("{};5;{}", sel, kind_ == Kind::RGB ? RGBTo256(rgb_) : index_);
    case Profile::ANSI:
      return basicParams(IndexTo16(kind_ == Kind::RGB ? RGBTo256(rgb_) : index_), background);
    case Profile::NoColor: break;
  }
  return "";
}

// Indexes outside 0..255 give black. The grey ramp 232..255 runs 8, 18, ..., 238. For cube
// entries, i/36, i/6%6 and i%6 pick the red, green and blue levels. For example, 208 gives i =
// 192, levels 5, 2 and 0, which is (255,135,0).
RGB PaletteRGB(int index) {
  if (index < 0 || index > 255) return {};
  if (index < 16) return kBasic[static_cast<std::size_t>(index)];
  if (index >= 232) {
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  int i = index - 16;
  return {static_cast<std::uint8_t>(kCube[static_cast<std::size_t>(i / 36)]),
          static_cast<std::uint8_t>(kCube[static_cast<std::size_t>(i / 6 % 6)]),
          static_cast<std::uint8_t>(kCube[static_cast<std::size_t>(i % 6)])};
}

// Compares the nearest cube entry with the nearest grey step. The grey is chosen only when
// strictly closer. (avg-3)/10 rounds avg to the nearest 8+10k. For #1e1e2e, avg is 35, giving grey
// 3, which is 235 at (38,38,38) and distance 192. The cube entry is 16 at (0,0,0) with distance
// 3916, so 235 wins.
int RGBTo256(RGB c) {
  int ri = nearestCube(c.r), gi = nearestCube(c.g), bi = nearestCube(c.b);
  int cube = 16 + 36 * ri + 6 * gi + bi;
  int avg = (c.r + c.g + c.b) / 3;
  int grey = avg < 8 ? 0 : std::min(23, (avg - 3) / 10);
  int greyIndex = 232 + grey;
  return distance(c, PaletteRGB(greyIndex)) < distance(c, PaletteRGB(cube)) ? greyIndex : cube;
}

// Indexes 0..15 return unchanged. Others take the nearest basic colour, and the first one wins a
// tie. For example, 33 is (0,135,255): bright cyan 14 is at distance 14400, which beats blue 12 at
// 18225.
int IndexTo16(int index) {
  if (index >= 0 && index < 16) return index;
  RGB c = PaletteRGB(index);
  int best = 0, bestDist = INT_MAX;
  for (int i = 0; i < 16; ++i) {
    int d = distance(c, kBasic[static_cast<std::size_t>(i)]);
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

namespace {

// Rewrites the parameter list of one SGR sequence; returns false when the
// list uses forms we leave alone (colon sub-parameters).
bool reduceParams(std::string_view params, Profile profile, std::string& out) {
  // A false return makes ReduceSGR copy the sequence unchanged. Nothing is appended to out before
  // the final emit, so giving up midway leaves no partial output.
  if (params.find(':') != std::string_view::npos) return false;
  std::vector<int> v;
  while (true) {
    auto semi = params.find(';');
    auto part = params.substr(0, semi);
    int n = 0;
    // An empty parameter, as in "1;;4", counts as 0. Any non-numeric part abandons the rewrite.
    if (!part.empty()) {
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
      if (ec != std::errc() || end != part.data() + part.size()) return false;
    }
    v.push_back(n);
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < v.size(); ++i) {
    int p = v[i];
    // Only the "5;n" and "2;r;g;b" forms are rebuilt. A truncated selection leaves the whole
    // sequence alone. A 38 with nothing after it is not treated as a colour and is kept as a
    // number.
    if ((p == 38 || p == 48 || p == 58) && i + 1 < v.size()) {
      bool bg = p == 48;
      Color c;
      if (v[i + 1] == 5 && i + 2 < v.size()) {
        c = Color::FromIndex(v[i + 2]);
        i += 2;
      } else if (v[i + 1] == 2 && i + 4 < v.size()) {
        // Out-of-range components are clamped to 0..255 instead of rejecting the sequence.
        auto clampByte = [](int x) { return static_cast<std::uint8_t>(std::clamp(x, 0, 255)); };
        c = Color::FromRGB({clampByte(v[i + 2]), clampByte(v[i + 3]), clampByte(v[i + 4])});
        i += 4;
      } else {
        return false;
      }
      // ReduceSGR never calls this for TrueColor, so an underline colour is always consumed and
      // dropped here.
      if (p == 58) continue;  // underline colour: only true-colour terminals know it
      // An index such as 300 yields a None colour, whose params are empty, so that selection
      // disappears.
      auto s = c.SGRParams(profile, bg);
      if (!s.empty()) kept.push_back(std::move(s));
      continue;
    }
    // Basic colour codes are dropped only for NoColor. Every profile that reaches here can already
    // show them.
    bool basicColour = (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97) || (p >= 100 && p <= 107);
    if (basicColour && profile == Profile::NoColor) continue;
    kept.push_back(std::to_string(p));
  }
  if (kept.empty()) return true;  // only colours, all removed: drop the sequence
  out += "\x1b[";
  out += fmt::format("{}", fmt::join(kept, ";"));
  out += 'm';
  return true;
}

}  // namespace

// TrueColor can show every selection, so the text is returned as is.
std::string ReduceSGR(std::string_view s, Profile profile) {
  if (profile == Profile::TrueColor) return std::string(s);
  std::string out;
  out.reserve(s.size());
  rewriteEscapes(s, out, [&](std::string_view seq, std::string& o) {
    // Resets pass unchanged.
    if (!isSGR(seq) || isReset(seq) || !reduceParams(seq.substr(2, seq.size() - 3), profile, o)) o.append(seq);
  });
  return out;
}

}  // namespace style
