#include "internal/tui/action_form.hpp"

#include <algorithm>

#include "internal/tui/dialog_fit.hpp"
#include "internal/tui/graph.hpp"
#include "internal/tui/keys.hpp"
#include "internal/tui/styles.hpp"
#include "rt/strconv.hpp"
#include "style/layout.hpp"
#include "style/width.hpp"

namespace tui {

namespace {

// Drops the last UTF-8 character of s, if any.
void popChar(std::string& s) {
  if (s.empty()) return;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  s.erase(i);
}

}  // namespace

std::vector<std::string> ActionForm::values() const {
  std::vector<std::string> out;
  out.reserve(Fields.size());
  for (const auto& f : Fields) out.emplace_back(rt::TrimSpace(f.Value));
  return out;
}

ActionUpdate ActionForm::update(const tea::KeyMsg& key, std::int64_t epoch) {
  static const ActionFormKeys keys;
  if (busy) {
    // The submit keeps running; its result still arrives as actionDoneMsg.
    return {.close = components::Matches(key, keys.Close)};
  }
  const int n = positions();
  if (components::Matches(key, keys.Next)) {
    if (n > 0) cursor = (cursor + 1) % n;
    return {};
  }
  if (components::Matches(key, keys.Prev)) {
    if (n > 0) cursor = (cursor - 1 + n) % n;
    return {};
  }
  if (components::Matches(key, keys.Cancel)) return {.close = true};

  const int nf = static_cast<int>(Fields.size());
  ActionField* field = cursor >= 0 && cursor < nf ? &Fields[cursor] : nullptr;
  const bool onConfirm = !Confirm.empty() && cursor == nf;
  std::string* edited = field ? &field->Value : onConfirm ? &confirm : nullptr;
  const bool option = field && !field->Options.empty();

  if (components::Matches(key, keys.Submit)) {
    if (cursor < n - 1) {
      ++cursor;
      return {};
    }
    if (!Confirm.empty() && rt::TrimSpace(confirm) != Confirm) {
      notice = "Type " + Confirm + " to confirm.";
      return {};
    }
    if (!Submit) return {.close = true};
    busy = true;
    notice.clear();
    auto submit = Submit;
    auto vals = values();
    tea::Cmd cmd = [submit, vals, epoch, seq = seq]() -> tea::Msg {
      auto res = submit(vals);
      actionDoneMsg done{.epoch = epoch, .seq = seq};
      if (res) {
        done.result = *res;
      } else {
        done.err = res.error();
      }
      return done;
    };
    return {.cmd = std::move(cmd)};
  }
  if (key.type == tea::KeyType::Backspace) {
    if (edited && !option) popChar(*edited);
    return {};
  }
  if (tea::IsSpace(key)) {
    if (edited && !option && !(field && field->Numeric)) *edited += ' ';
    return {};
  }
  if (components::MatchesAny(key, keys.OptionPrev, keys.OptionNext)) {
    if (!option) return {};
    const auto& opts = field->Options;
    const int m = static_cast<int>(opts.size());
    int cur = 0;
    for (int i = 0; i < m; ++i) {
      if (opts[i] == field->Value) cur = i;
    }
    cur = components::Matches(key, keys.OptionPrev) ? (cur - 1 + m) % m : (cur + 1) % m;
    field->Value = opts[cur];
    return {};
  }
  if (key.type == tea::KeyType::Runes) {
    if (!edited || option) return {};
    for (char32_t r : key.runes) {
      if (field && field->Numeric) {
        const bool ok = (r >= U'0' && r <= U'9') || r == U'.' || (r == U'-' && edited->empty());
        if (!ok) continue;
      }
      term::AppendUTF8(*edited, r);
    }
  }
  return {};
}

namespace {

// An input line: `lead` then the value, its tail kept when the whole does
// not fit into `width` cells (0: no limit), so what is typed stays in sight.
std::string inputLine(const std::string& lead, const std::string& value, const std::string& cursor, int width) {
  const int room = width - style::StringWidth(lead) - style::StringWidth(cursor);
  if (width <= 0 || style::StringWidth(value) <= room) return lead + value + cursor;
  if (room < 2) return lead + value + cursor;  // cut at the edge like any line
  std::string tail = value;
  while (!tail.empty() && style::StringWidth(tail) > room - 1) {
    std::size_t i = 1;
    while (i < tail.size() && (static_cast<unsigned char>(tail[i]) & 0xc0) == 0x80) ++i;
    tail.erase(0, i);
  }
  return lead + "…" + tail + cursor;
}

}  // namespace

std::string ActionForm::view() const {
  const int textW = dialogTextWidth(maxWidth);
  // Error texts (a dangerous title, the notice) keep the error style's
  // padding while the blank lines stay: its blank lines count with them.
  const int padW = textW > 0 ? std::max(1, textW - errorStyle.GetHorizontalFrameSize()) : 0;
  const std::vector<std::string> title = wrapText(Title, Danger ? padW : textW);
  const std::vector<std::string> about = Hint.empty() ? std::vector<std::string>{} : wrapText(Hint, textW);

  std::vector<std::string> inputs;
  int labelW = 0;
  for (const auto& f : Fields) labelW = std::max(labelW, style::StringWidth(f.Label));
  for (int i = 0; i < static_cast<int>(Fields.size()); ++i) {
    const ActionField& f = Fields[i];
    const bool current = i == cursor && !busy;
    std::string label = f.Label;
    label.append(labelW - style::StringWidth(f.Label), ' ');
    std::string value = f.Options.empty() ? f.Value : "‹ " + f.Value + " ›";
    const std::string lead = (current ? activeStyle.Render("▌ ") + activeStyle.Render(label) : "  " + label) + "  ";
    std::string line = inputLine(lead, value, current && f.Options.empty() ? "█" : "", textW);
    if (!f.Hint.empty()) {
      // The hint gives way to the value: cut, or left out where too little
      // of it would show.
      const int room = textW - style::StringWidth(line) - 2;
      if (textW <= 0) {
        line += "  " + mutedStyle.Render(f.Hint);
      } else if (room >= std::min(8, style::StringWidth(f.Hint))) {
        line += "  " + mutedStyle.Render(fit(f.Hint, room));
      }
    }
    inputs.push_back(std::move(line));
  }
  std::vector<std::string> confirmLines;
  if (!Confirm.empty()) {
    appendWrapped(confirmLines, mutedStyle, "Type " + Confirm + " to confirm", textW);
    const bool current = cursor == static_cast<int>(Fields.size()) && !busy;
    confirmLines.push_back(current ? inputLine(activeStyle.Render("▌ "), confirm, "█", textW)
                                   : inputLine("  ", confirm, "", textW));
  }
  std::vector<std::string> noticeText;
  if (!busy && !notice.empty()) noticeText = wrapText(notice, padW);
  std::vector<std::string> closing;
  if (busy) {
    if (Progress) {
      if (auto p = Progress->text(); !p.empty()) appendWrapped(closing, mutedStyle, p, textW);
    }
    appendWrapped(closing, mutedStyle, keyHints(ActionFormKeys().BusyHints()), textW);
  } else {
    appendWrapped(closing, mutedStyle, keyHints(ActionFormKeys().Hints()), textW);
  }

  // The description is the part that gives way: it shrinks only once the
  // padding and the blank lines are gone.
  const int nAbout = static_cast<int>(about.size());
  const int padded = (Danger ? 2 : 0) + (noticeText.empty() ? 0 : 2);
  // Without inputs the confirmation follows the description's blank line.
  const bool confirmGap = !Confirm.empty() && !Fields.empty();
  // Nor is there a blank line after the description of a dialog with neither.
  const bool aboutGap = !Confirm.empty() || !Fields.empty();
  const DialogFit shape = fitDialog({.fixed = static_cast<int>(title.size() + inputs.size() + confirmLines.size() +
                                                               noticeText.size() + closing.size()),
                                     .blanks = 1 + (aboutGap ? 1 : 0) + (confirmGap ? 1 : 0) + padded,
                                     .rows = nAbout,
                                     .comfort = nAbout,
                                     .least = 0},
                                    maxHeight);
  // The blank lines kept first: before the key hint, after the description,
  // before the confirmation, then the notice's padding and the title's.
  const auto keep =
      keptBlanks(shape, {1, aboutGap ? 1 : 0, confirmGap ? 1 : 0, noticeText.empty() ? 0 : 2, Danger ? 2 : 0});
  auto errorLines = [&](const std::vector<std::string>& text, bool pad, std::vector<std::string>& out) {
    if (pad) {
      out.push_back(errorStyle.Render(style::JoinLines(text)));
    } else {
      for (const auto& l : text) out.push_back(errorStyle.Padding(0).Render(l));
    }
  };
  std::vector<std::string> lines;
  if (Danger) {
    errorLines(title, keep[4], lines);
  } else {
    for (const auto& l : title) lines.push_back(titleStyle.Render(l));
  }
  for (int i = 0; i < shape.window; ++i) {
    const bool cut = i == shape.window - 1 && shape.window < nAbout;
    lines.push_back(mutedStyle.Render(cut ? about[i] + " …" : about[i]));
  }
  if (aboutGap && keep[1]) lines.emplace_back();
  lines.insert(lines.end(), inputs.begin(), inputs.end());
  if (!confirmLines.empty()) {
    if (confirmGap && keep[2]) lines.emplace_back();
    lines.insert(lines.end(), confirmLines.begin(), confirmLines.end());
  }
  if (keep[0]) lines.emplace_back();
  if (!noticeText.empty()) errorLines(noticeText, keep[3], lines);
  lines.insert(lines.end(), closing.begin(), closing.end());
  return dialogBox(lines, maxWidth, shape.padded);
}

}  // namespace tui
