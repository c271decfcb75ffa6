/*
 * Holds the six built-in colour themes in a table keyed by lower-case name, the theme and colour
 * profile in force, and the code that turns theme colours into terminal escape prefixes.
 * ThemeByName looks a theme up. SetTheme and SetProfile each record their new state first and then
 * call applyTheme, so the rebuilt style sheet reflects both. foregroundSGR and frameSGR build full
 * 24-bit or 256-colour escapes from hex or decimal colour text, and framePrefix then reduces them
 * to the current profile. themeSwatch draws through NewStyle, so it follows the profile too.
 */
#include "internal/tui/theme.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/tui/styles.hpp"
#include "rt/strconv.hpp"
#include "style/style.hpp"

namespace tui {

namespace {

// Catppuccin palette entries used by the themes.
struct Palette {
  // Each entry is "#rrggbb" text. catppuccin() uses Base, Text, Overlay1, Red, Yellow, Green and
  // Surface0, and buildThemes picks the rest per theme.
  const char *Base, *Text, *Overlay1, *Surface0;
  const char *Red, *Maroon, *Peach, *Yellow, *Green, *Teal, *Sky, *Sapphire, *Blue, *Lavender, *Mauve, *Pink,
      *Flamingo;
};

constexpr Palette kLatte{"#eff1f5", "#4c4f69", "#8c8fa1", "#ccd0da", "#d20f39", "#e64553",
                         "#fe640b", "#df8e1d", "#40a02b", "#179299", "#04a5e5", "#209fb5",
                         "#1e66f5", "#7287fd", "#8839ef", "#ea76cb", "#dd7878"};
constexpr Palette kFrappe{"#303446", "#c6d0f5", "#838ba7", "#414559", "#e78284", "#ea999c",
                          "#ef9f76", "#e5c890", "#a6d189", "#81c8be", "#99d1db", "#85c1dc",
                          "#8caaee", "#babbf1", "#ca9ee6", "#f4b8e4", "#eebebe"};
constexpr Palette kMacchiato{"#24273a", "#cad3f5", "#8087a2", "#363a4f", "#ed8796", "#ee99a0",
                             "#f5a97f", "#eed49f", "#a6da95", "#8bd5ca", "#91d7e3", "#7dc4e4",
                             "#8aadf4", "#b7bdf8", "#c6a0f6", "#f5bde6", "#f0c6c6"};
constexpr Palette kMocha{"#1e1e2e", "#cdd6f4", "#7f849c", "#313244", "#f38ba8", "#eba0ac",
                         "#fab387", "#f9e2af", "#a6e3a1", "#94e2d5", "#89dceb", "#74c7ec",
                         "#89b4fa", "#b4befe", "#cba6f7", "#f5c2e7", "#f2cdcd"};

// The roles every Catppuccin theme fills the same way.
Theme catppuccin(const char* name, bool dark, const Palette& p) {
  // Border, Accent, Key, Title, Count, Value and Focus stay default here, and buildThemes sets
  // them per theme. Inverse takes Base, so text on an Accent background is drawn in the theme's
  // own background colour.
  Theme t;
  t.Name = name;
  t.Dark = dark;
  t.Background = p.Base;
  t.Text = p.Text;
  t.Muted = p.Overlay1;
  t.Error = p.Red;
  t.Warn = p.Yellow;
  t.OK = p.Green;
  t.Select = p.Surface0;
  t.Inverse = p.Base;
  return t;
}

std::map<std::string, Theme, std::less<>> buildThemes() {
  std::map<std::string, Theme, std::less<>> m;

  // The qv themes give roles as 256-colour indices in decimal text, but Background as hex, because
  // frameSGR accepts only six hex digits for the background while foregroundSGR takes either form.
  Theme dark{.Name = "qv-dark", .Dark = true, .Background = "#000000", .Text = "231", .Muted = "245",
             .Border = "33", .Accent = "33", .Key = "208", .Title = "51", .Count = "170", .Value = "51",
             .Focus = "208", .Error = "196", .Warn = "220", .OK = "42", .Select = "236", .Inverse = "231"};
  Theme light{.Name = "qv-light", .Dark = false, .Background = "#fafafa", .Text = "16", .Muted = "240",
              .Border = "25", .Accent = "25", .Key = "166", .Title = "30", .Count = "90", .Value = "30",
              .Focus = "166", .Error = "124", .Warn = "136", .OK = "28", .Select = "254", .Inverse = "231"};

  Theme latte = catppuccin("catppuccin-latte", false, kLatte);
  latte.Border = kLatte.Blue;
  latte.Accent = kLatte.Mauve;
  latte.Key = kLatte.Red;
  latte.Title = kLatte.Teal;
  latte.Count = kLatte.Maroon;
  latte.Value = kLatte.Sapphire;
  latte.Focus = kLatte.Peach;

  Theme frappe = catppuccin("catppuccin-frappe", true, kFrappe);
  frappe.Border = kFrappe.Blue;
  frappe.Accent = kFrappe.Peach;
  frappe.Key = kFrappe.Yellow;
  frappe.Title = kFrappe.Green;
  frappe.Count = kFrappe.Pink;
  frappe.Value = kFrappe.Teal;
  frappe.Focus = kFrappe.Mauve;

  Theme macchiato = catppuccin("catppuccin-macchiato", true, kMacchiato);
  macchiato.Border = kMacchiato.Blue;
  macchiato.Accent = kMacchiato.Pink;
  macchiato.Key = kMacchiato.Yellow;
  macchiato.Title = kMacchiato.Sky;
  macchiato.Count = kMacchiato.Flamingo;
  macchiato.Value = kMacchiato.Teal;
  macchiato.Focus = kMacchiato.Mauve;

  Theme mocha = catppuccin("catppuccin-mocha", true, kMocha);
  mocha.Border = kMocha.Lavender;
  mocha.Accent = kMocha.Mauve;
  mocha.Key = kMocha.Peach;
  mocha.Title = kMocha.Sapphire;
  mocha.Count = kMocha.Pink;
  mocha.Value = kMocha.Sky;
  mocha.Focus = kMocha.Yellow;

  // Each theme is keyed by its Name. emplace keeps the first entry when a name repeats, so the
  // names must all differ for the table to hold six themes.
  for (Theme* t : {&dark, &light, &latte, &frappe, &macchiato, &mocha}) m.emplace(t->Name, *t);
  return m;
}

// Filled once, on first use, so it is ready whatever order the program's
// static initialisers run in.
const std::map<std::string, Theme, std::less<>>& themes() {
  // A function-local static is initialised once even if several threads make the first call
  // together.
  static const auto table = buildThemes();
  return table;
}

// A decimal integer with an optional sign, nothing else.
std::optional<long> parseDecimal(std::string_view s) {
  // For example, "+7" consumes the sign and yields 7, and "-1" yields -1, which callers then
  // range-check. "", "+" or "-" alone fail at the size check. Capping v at 100000 keeps v*10
  // inside long for input of any length.
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > 100000) v = 100000;  // far out of range either way; no overflow
  }
  return neg ? -v : v;
}

}  // namespace

// constinit forces constant initialisation, so the object exists before any dynamic initialiser in
// another file reads or assigns it.
constinit Theme CurrentTheme;

rt::Result<Theme> ThemeByName(std::string_view name) {
  // Only a truly empty name takes this shortcut. A name of blanks trims to empty, is not a key,
  // and fails, as the "   " test case shows.
  if (name.empty()) return themes().at("qv-dark");
  auto key = rt::ToLower(rt::TrimSpace(name));
  auto it = themes().find(key);
  if (it != themes().end()) return it->second;
  // The message quotes the name as passed, not the trimmed key. The list of names comes from the
  // same table.
  return rt::Fail(rt::Errorf("unknown theme {} — available: {}", rt::Quote(name), fmt::join(ThemeNames(), ", ")));
}

std::vector<std::string> ThemeNames() {
  std::vector<std::string> names;
  for (const auto& [name, t] : themes()) names.push_back(name);
  return names;  // the map keeps byte order
}

namespace {
// TrueColor until SetProfile is called. It is read by NewStyle, framePrefix and the sheet rebuild.
style::Profile gProfile = style::Profile::TrueColor;
}  // namespace

style::Profile ColorProfile() { return gProfile; }

// gProfile must be set before applyTheme so that the rebuilt styles write colours for the new
// profile. The theme is kept.
void SetProfile(style::Profile p) {
  gProfile = p;
  applyTheme(CurrentTheme);
}

style::Style NewStyle() { return style::Style(gProfile); }

// Builds the full-colour prefix and lets ReduceSGR lower it to the profile, so the result may be a
// 256-colour form or empty.
std::string framePrefix() { return style::ReduceSGR(frameSGR(CurrentTheme), gProfile); }

// CurrentTheme is assigned before the rebuild, so anything applyTheme reads from it already sees
// the new theme.
void SetTheme(const Theme& t) {
  CurrentTheme = t;
  applyTheme(t);
}

// Only one '#' is stripped, so "##123456" is left with seven characters and fails; "0x1234" fails
// on length. Each pair of digits makes one byte, so "#4C4F69" gives 4*16+12=76, then 79 and 105.
std::optional<style::RGB> parseHex(std::string_view s) {
  s = rt::TrimSpace(s);
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = digit(s[static_cast<std::size_t>(i)]);
    if (v[i] < 0) return std::nullopt;
  }
  return style::RGB{static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
                    static_cast<std::uint8_t>(v[4] * 16 + v[5])};
}

// Hex is tried first, so six hex digits such as "123456" are read as a colour, not a number.
// Otherwise a decimal in 0..255 becomes a 256-colour index. "256", "-1", "red" and "" give no
// escape.
std::string foregroundSGR(const style::Color& c) {
  if (auto rgb = parseHex(c.Text())) return fmt::format("\x1b[38;2;{};{};{}m", rgb->r, rgb->g, rgb->b);
  auto n = parseDecimal(c.Text());
  if (n && *n >= 0 && *n <= 255) return fmt::format("\x1b[38;5;{}m", *n);
  return "";
}

// A background that is not hex yields no prefix at all, even when Text is valid. A Text that is
// not understood leaves just the background escape.
std::string frameSGR(const Theme& t) {
  auto bg = parseHex(t.Background);
  if (!bg) return "";
  return fmt::format("\x1b[48;2;{};{};{}m", bg->r, bg->g, bg->b) + foregroundSGR(t.Text);
}

// The layout is one blank, then six three-cell blocks in Accent, Border, Title, Count, Focus and
// Error, then " Aa " in Text: 1+18+4 = 23 cells. Each piece is rendered separately on the theme
// background, so each carries its own escapes.
std::string themeSwatch(std::string_view name) {
  auto t = ThemeByName(name);
  if (!t) return "";
  const auto base = NewStyle().Background(t->Background);
  std::string out = base.Render(" ");
  for (const auto* c : {&t->Accent, &t->Border, &t->Title, &t->Count, &t->Focus, &t->Error}) {
    out += base.Foreground(*c).Render("███");
  }
  out += base.Foreground(t->Text).Render(" Aa ");
  return out;
}

}  // namespace tui
