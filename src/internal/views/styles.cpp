#include "internal/views/styles.hpp"

#include <mutex>

namespace views {

namespace {

// Built on first use, so readers in other units' static initialisers find
// it ready (ThemeByName builds its own table on first use too).
struct State {
  std::mutex mu;
  tui::Theme theme = *tui::ThemeByName("");
  std::shared_ptr<const ViewStyles> sheet;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

ViewStyles buildViewStyles(const tui::Theme& t, style::Profile profile) {
  const style::Style base(profile);
  return ViewStyles{
      .profile = profile,
      .ok = base.Foreground(t.OK),
      .warn = base.Foreground(t.Warn),
      .err = base.Foreground(t.Error),
      .muted = base.Foreground(t.Muted),
      .key = base.Bold().Foreground(t.Key),
      .accent = base.Foreground(t.Accent),
      .value = base.Foreground(t.Value),
      .panel = base.Border(style::RoundedBorder()).BorderForeground(t.Border),
      .accentColor = t.Accent,
  };
}

void applyTheme(const tui::Theme& t) {
  auto next = std::make_shared<const ViewStyles>(buildViewStyles(t, tui::ColorProfile()));
  auto& s = state();
  std::lock_guard lk(s.mu);
  s.theme = t;
  s.sheet = std::move(next);
}

std::shared_ptr<const ViewStyles> viewStyles() {
  const style::Profile profile = tui::ColorProfile();
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (!s.sheet || s.sheet->profile != profile) {
    s.sheet = std::make_shared<const ViewStyles>(buildViewStyles(s.theme, profile));
  }
  return s.sheet;
}

const style::Style& boldStyle() {
  static const style::Style bold = style::Style().Bold();
  return bold;
}

styleWrap::styleWrap(const style::Style& st) {
  const std::string r = st.Render("\x1f");
  const auto i = r.find('\x1f');
  if (i == std::string::npos) return;
  pre = r.substr(0, i);
  post = r.substr(i + 1);
}

std::string styleWrap::operator()(std::string_view text) const {
  std::string out;
  out.reserve(pre.size() + text.size() + post.size());
  out += pre;
  out += text;
  out += post;
  return out;
}

}  // namespace views
