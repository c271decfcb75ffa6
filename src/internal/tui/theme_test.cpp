/*
 * Tests theme lookup, the role colours each built-in theme shares, escape prefixes, the swatch,
 * and the style sheet that SetTheme, applyTheme and SetProfile rebuild. CurrentTheme, the profile
 * and the sheet are process-wide. The fixture therefore restores the theme in TearDown, and the
 * profile test restores both theme and profile by hand. Expected escapes are written out in full,
 * so any change in attribute order, colour form or reset placement makes a test fail.
 */
#include "internal/tui/theme.hpp"
#include "internal/tui/graph.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/tui/styles.hpp"
#include "style/width.hpp"

namespace tui {
namespace {

// Both sides of each comparison pass through the same call, so a failure prints the two strings in
// matching form, each starting on its own line.
std::string shown(const std::string& s) { return "\n" + style::Sanitize(s, true) + "\n"; }

// The names appear in map byte order, which is the order ThemeByName's error lists them in.
const char* const kAvailable =
    "available: catppuccin-frappe, catppuccin-latte, catppuccin-macchiato, catppuccin-mocha, qv-dark, qv-light";

TEST(ThemeTest, ByName) {
  struct Case {
    std::string name;
    std::string theme;  // empty: fails
    std::string error;
  };
  // The blank name shows that trimming happens after the empty-name check. The last case shows
  // that quote, backslash and ESC are escaped inside the quoted name.
  const Case cases[] = {
      {"", "qv-dark", ""},
      {" QV-Light\t", "qv-light", ""},
      {"catppuccin-mocha", "catppuccin-mocha", ""},
      {"   ", "", "unknown theme \"   \" — " + std::string(kAvailable)},
      {"sepia", "", "unknown theme \"sepia\" — " + std::string(kAvailable)},
      {"a\"b\\\x1b", "", "unknown theme \"a\\\"b\\\\\\x1b\" — " + std::string(kAvailable)},
  };
  for (const auto& c : cases) {
    auto t = ThemeByName(c.name);
    if (c.theme.empty()) {
      ASSERT_FALSE(t.has_value()) << c.name;
      EXPECT_EQ(t.error().Text(), c.error);
    } else {
      // gtest evaluates the streamed text only when the assertion fails, so error() is read only
      // when t holds an error.
      ASSERT_TRUE(t.has_value()) << c.name << ": " << t.error().Text();
      EXPECT_EQ(t->Name, c.theme);
    }
  }
  EXPECT_EQ(ThemeNames(), (std::vector<std::string>{"catppuccin-frappe", "catppuccin-latte", "catppuccin-macchiato",
                                                    "catppuccin-mocha", "qv-dark", "qv-light"}));
}

TEST(ThemeTest, RolesShareColoursAsDesigned) {
  auto get = [](const char* n) { return *ThemeByName(n); };
  const Theme dark = get("qv-dark"), light = get("qv-light"), latte = get("catppuccin-latte"),
              frappe = get("catppuccin-frappe"), macchiato = get("catppuccin-macchiato"),
              mocha = get("catppuccin-mocha");
  // In the qv themes, buildThemes sets these pairs of roles to the same index.
  for (const Theme& t : {dark, light}) {
    EXPECT_EQ(t.Border, t.Accent) << t.Name;
    EXPECT_EQ(t.Value, t.Title) << t.Name;
    EXPECT_EQ(t.Focus, t.Key) << t.Name;
    EXPECT_EQ(t.Inverse, style::Color("231")) << t.Name;
  }
  for (const Theme& t : {latte, frappe, macchiato, mocha}) {
    // Follows from catppuccin() setting Inverse to Base, the same text as Background.
    EXPECT_EQ(t.Inverse.Text(), t.Background) << t.Name;
    EXPECT_EQ(t.Background.size(), 7u);
  }
  // Each equality holds because buildThemes picks the same palette entry for two roles, for
  // example Red for both Key and Error in latte.
  EXPECT_EQ(latte.Key, latte.Error);
  EXPECT_EQ(frappe.Key, frappe.Warn);
  EXPECT_EQ(frappe.Title, frappe.OK);
  EXPECT_EQ(macchiato.Key, macchiato.Warn);
  EXPECT_EQ(mocha.Focus, mocha.Warn);
  EXPECT_EQ(latte.Text, style::Color("#4c4f69"));
  EXPECT_EQ(mocha.Background, "#1e1e2e");
  EXPECT_TRUE(frappe.Dark && macchiato.Dark && mocha.Dark && dark.Dark);
  EXPECT_FALSE(latte.Dark || light.Dark);
}

TEST(ThemeTest, EscapePrefixes) {
  struct Case {
    const char* colour;
    const char* sgr;
  };
  // "+7" shows that a sign is accepted. "256" and "-1" fall outside 0..255. "#12345" and "0x1234"
  // have the wrong length. " 4c4f69 " shows that blanks are trimmed and that hex needs no '#'.
  const Case cases[] = {
      {"16", "\x1b[38;5;16m"},      {"#4C4F69", "\x1b[38;2;76;79;105m"},
      {" 4c4f69 ", "\x1b[38;2;76;79;105m"}, {"+7", "\x1b[38;5;7m"},
      {"256", ""},                  {"-1", ""},
      {"red", ""},                  {"#12345", ""},
      {"0x1234", ""},               {"##123456", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(foregroundSGR(style::Color(c.colour)), c.sgr) << c.colour;

  // The qv-light background "#fafafa" gives 250;250;250, and its Text "16" is a decimal, so it
  // becomes a 256-colour index.
  EXPECT_EQ(frameSGR(*ThemeByName("qv-light")), "\x1b[48;2;250;250;250m\x1b[38;5;16m");
  EXPECT_EQ(frameSGR(*ThemeByName("qv-dark")), "\x1b[48;2;0;0;0m\x1b[38;5;231m");
  Theme broken = *ThemeByName("qv-dark");
  // A background that is not hex drops the whole prefix.
  broken.Background = "black";
  EXPECT_EQ(frameSGR(broken), "");
  broken.Background = "#000000";
  // A Text that foregroundSGR cannot read drops only the foreground half.
  broken.Text = "white";
  EXPECT_EQ(frameSGR(broken), "\x1b[48;2;0;0;0m");
}

TEST(ThemeTest, Swatch) {
  EXPECT_EQ(themeSwatch("sepia"), "");
  auto s = themeSwatch("catppuccin-mocha");
  EXPECT_EQ(style::StripANSI(s), " ██████████████████ Aa ");
  EXPECT_EQ(style::StringWidth(s), 23);
  // The blank cell carries the background alone. The first block puts the foreground and
  // background in one SGR, foreground first. Only this prefix is compared because the remaining
  // blocks repeat the same pattern with other colours.
  const std::string blank = "\x1b[48;2;30;30;46m \x1b[0m";
  // Accent (mauve) comes first, drawn on the theme's background.
  const std::string accent = "\x1b[38;2;203;166;247;48;2;30;30;46m███\x1b[0m";
  EXPECT_EQ(shown(s.substr(0, blank.size() + accent.size())), shown(blank + accent));
}

class StyleSheetTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTheme(saved_); }
  // The member initialiser runs when the fixture is built, before the test body, so it captures
  // the theme in force before the test changes it.
  Theme saved_ = CurrentTheme;
};

TEST_F(StyleSheetTest, StartsOnDarkTheme) {
  EXPECT_EQ(CurrentTheme.Name, "qv-dark");
  // This relies on every earlier fixture test restoring the theme. "51" is qv-dark's Title.
  EXPECT_EQ(titleStyle.GetForeground(), style::Color("51"));
}

TEST_F(StyleSheetTest, StylesCarryTheirAttributes) {
  // The test sets qv-dark explicitly so the expected 256-colour indices hold whatever ran before.
  SetTheme(*ThemeByName("qv-dark"));
  struct Case {
    const char* name;
    const style::Style& st;
    const char* text;
    std::string want;
  };
  const std::string bg33 = "\x1b[48;5;33m \x1b[0m";
  const std::string b33 = "\x1b[38;5;33m";
  // errorStyle and bodyStyle add one blank cell on each side, which shows as the three-wide blank
  // lines. tabActive adds a coloured cell on each side.
  const Case cases[] = {
      {"tabActive", tabActiveStyle, "1 a", bg33 + "\x1b[1;38;5;231;48;5;33m1 a\x1b[0m" + bg33},
      {"tab", tabStyle, "2 b", " \x1b[38;5;245m2 b\x1b[0m "},
      {"sortKey", sortKeyStyle, "n", "\x1b[1;4;38;5;208mn\x1b[0m"},
      {"selectedRow", selectedRowStyle, "r", "\x1b[38;5;231;48;5;33mr\x1b[0m"},
      {"select", selectStyle, "▌ ", "\x1b[1;38;5;231;48;5;236m▌ \x1b[0m"},
      {"error", errorStyle, "e", "   \n \x1b[38;5;196me\x1b[0m \n   "},
      {"body", bodyStyle, "b", "   \n b \n   "},
      {"dialog", dialogStyle, "d",
       b33 + "╭─────╮\x1b[0m\n" + b33 + "│\x1b[0m     " + b33 + "│\x1b[0m\n" + b33 + "│\x1b[0m  d  " + b33 +
           "│\x1b[0m\n" + b33 + "│\x1b[0m     " + b33 + "│\x1b[0m\n" + b33 + "╰─────╯\x1b[0m"},
      {"panel", panelStyle, "p", b33 + "│\x1b[0mp" + b33 + "│\x1b[0m\n" + b33 + "└─┘\x1b[0m"},
      {"flowPanel", flowPanelStyle, "f", " f\n" + b33 + "──\x1b[0m"},
      {"search", searchStyle, "/",
       b33 + "┌───┐\x1b[0m\n" + b33 + "│\x1b[0m \x1b[38;5;33m/\x1b[0m " + b33 + "│\x1b[0m\n" + b33 + "└───┘\x1b[0m"},
      {"status", statusStyle, "s", " \x1b[38;5;170ms\x1b[0m "},
      {"helpKey", helpStyles.ShortKey, "q", "\x1b[1;38;5;33mq\x1b[0m"},
      {"helpSep", helpStyles.FullSeparator, " • ", "\x1b[38;5;33m • \x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.st.Render(c.text)), shown(c.want)) << c.name;
}

TEST_F(StyleSheetTest, ApplyThemeRebuildsWithoutSwitching) {
  const Theme latte = *ThemeByName("catppuccin-latte");
  // Applying the same theme twice must give equal styles, and CurrentTheme must stay unchanged,
  // because only SetTheme writes it.
  applyTheme(latte);
  const auto title = titleStyle;
  const auto help = helpStyles;
  applyTheme(latte);
  EXPECT_EQ(titleStyle, title);
  EXPECT_EQ(helpStyles, help);
  EXPECT_EQ(CurrentTheme.Name, "qv-dark");
  EXPECT_EQ(titleStyle.GetForeground(), latte.Title);
  EXPECT_EQ(dialogStyle.GetBorderForeground(), latte.Border);
}

// One value for the shell and the views, swapped whole: a reader on another
// thread holds the sheet it took, and the next one it takes is the new theme
// in every field.
TEST_F(StyleSheetTest, PublishedSheetIsSwappedWhole) {
  const Theme mocha = *ThemeByName("catppuccin-mocha");
  const Theme latte = *ThemeByName("catppuccin-latte");
  SetTheme(mocha);
  // held keeps the sheet taken under mocha. It is checked again after the swaps to show it was not
  // changed in place.
  const auto held = CurrentSheet();
  EXPECT_EQ(held->titleStyle, titleStyle);
  EXPECT_EQ(held->ok.GetForeground(), mocha.OK);
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop) {
      const auto s = CurrentSheet();
      const bool isMocha = s->ok.GetForeground() == mocha.OK;
      // A sheet whose ok and title colours disagree about the theme would be half-built, so each
      // such sheet the reader sees is counted.
      if (isMocha != (s->titleStyle.GetForeground() == mocha.Title)) ++mixed;
    }
  });
  // Fifty alternating switches give the reader many chances to catch a swap in progress. The final
  // latte fixes the state the last checks expect.
  for (int i = 0; i < 50; ++i) SetTheme(i % 2 == 0 ? latte : mocha);
  SetTheme(latte);
  stop = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(held->ok.GetForeground(), mocha.OK);
  EXPECT_EQ(CurrentSheet()->ok.GetForeground(), latte.OK);
  EXPECT_EQ(CurrentSheet()->titleStyle, titleStyle);
}

TEST_F(StyleSheetTest, TableStylesFollowCurrentTheme) {
  const Theme mocha = *ThemeByName("catppuccin-mocha");
  const Theme light = *ThemeByName("qv-light");
  SetTheme(mocha);
  // ts is a copy. The later checks show it keeps the mocha look after the theme changes.
  auto ts = tableStyles();
  EXPECT_EQ(ts.Header.GetForeground(), mocha.Text);
  EXPECT_EQ(ts.Header.GetPaddingLeft(), 1);
  EXPECT_EQ(ts.Cell.GetPaddingRight(), 1);
  EXPECT_TRUE(ts.Cell.GetForeground().IsNone());
  EXPECT_EQ(ts.Selected, selectedRowStyle);
  EXPECT_EQ(headerStyle.GetForeground(), mocha.Text);
  // applyTheme leaves headerStyle to tableStyles.
  applyTheme(light);
  EXPECT_EQ(headerStyle.GetForeground(), mocha.Text);
  // Copies taken earlier keep their look.
  SetTheme(light);
  EXPECT_EQ(ts.Selected.GetBackground(), mocha.Accent);
  EXPECT_EQ(selectedRowStyle.GetBackground(), light.Accent);
}

TEST_F(StyleSheetTest, TableViewAndHelpBarUseTheSheet) {
  SetTheme(*ThemeByName("qv-dark"));
  components::Table table;
  table.SetStyles(tableStyles());
  table.SetColumns({{"NAME", 4}, {"N", 2}});
  table.SetRows({{"ab", "1"}, {"cd", "2"}});
  table.SetHeight(3);
  auto view = tableView(table);
  // Only the escapes differ from the table's own View, never the visible text.
  EXPECT_EQ(style::StripANSI(view), style::StripANSI(table.View()));
  // Each line opens in the text colour and keeps it after the cells' own resets.
  EXPECT_EQ(view.rfind("\x1b[38;5;231m", 0), 0u) << shown(view);
  EXPECT_NE(view.find("\x1b[38;5;231;48;5;33m ab "), std::string::npos) << shown(view);

  auto help = newHelp();
  EXPECT_EQ(help.Style.ShortKey, helpStyles.ShortKey);
  EXPECT_EQ(help.Style.Ellipsis, helpStyles.Ellipsis);
  EXPECT_EQ(help.Style.FullSeparator, helpStyles.FullSeparator);
}

}  // namespace
}  // namespace tui

namespace tui {
namespace {

// A terminal of fewer colours gets escapes it can shown: no 24-bit colour
// reaches a 256-colour terminal, and none at all a terminal without colour.
TEST(StyleSheetProfileTest, ColoursAreReducedToTheTerminal) {
  // This is a plain TEST with no fixture, so the theme and the profile are saved and restored by
  // hand at the end.
  const Theme saved = CurrentTheme;
  SetTheme(*ThemeByName("catppuccin-mocha"));
  struct Case {
    style::Profile profile;
    std::vector<std::string> absent;
    std::string present;
  } cases[] = {
      {style::Profile::TrueColor, {}, "48;2;"},
      {style::Profile::ANSI256, {"38;2;", "48;2;"}, "48;5;"},
      {style::Profile::NoColor, {"38;", "48;"}, ""},
  };
  for (const auto& c : cases) {
    // SetProfile rebuilds the sheet. drawn mixes each route that colour can take: sheet styles,
    // Sheet(), graph styles, the swatch through NewStyle, framePrefix through ReduceSGR, and a
    // table view.
    SetProfile(c.profile);
    std::string drawn = tabActiveStyle.Render("tab") + Sheet().titleStyle.Render("t") +
                        graphClassStyles()[kClassFocus].Render("n") + themeSwatch("qv-light") + framePrefix() +
                        tableView([] {
                          components::Table t;
                          t.SetStyles(tableStyles());
                          t.SetColumns({{"A", 3}});
                          t.SetRows({{"x"}});
                          return t;
                        }());
    for (const auto& a : c.absent) EXPECT_EQ(drawn.find(a), std::string::npos) << a << " in " << shown(drawn);
    // NoColor has nothing that must be present, only the forms that must be absent.
    if (!c.present.empty()) {
      EXPECT_NE(drawn.find(c.present), std::string::npos) << shown(drawn);
    }
  }
  // This restores the starting profile before the theme, so the final rebuild uses TrueColor.
  SetProfile(style::Profile::TrueColor);
  SetTheme(saved);
}

}  // namespace
}  // namespace tui
