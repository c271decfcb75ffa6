#include "internal/tui/action_form.hpp"

#include <algorithm>

#include "internal/tui/keys.hpp"
#include "internal/tui/styles.hpp"
#include "rt/strconv.hpp"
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

std::string ActionForm::view() const {
  std::vector<std::string> lines;
  lines.push_back(Danger ? errorStyle.Render(Title) : titleStyle.Render(Title));
  if (!Hint.empty()) lines.push_back(mutedStyle.Render(Hint));
  lines.emplace_back();
  int labelW = 0;
  for (const auto& f : Fields) labelW = std::max(labelW, style::StringWidth(f.Label));
  for (int i = 0; i < static_cast<int>(Fields.size()); ++i) {
    const ActionField& f = Fields[i];
    const bool current = i == cursor && !busy;
    std::string label = f.Label;
    label.append(labelW - style::StringWidth(f.Label), ' ');
    std::string value = f.Options.empty() ? f.Value : "‹ " + f.Value + " ›";
    std::string line;
    if (current) {
      line = activeStyle.Render("▌ ") + activeStyle.Render(label);
      if (f.Options.empty()) value += "█";
    } else {
      line = "  " + label;
    }
    line += "  " + value;
    if (!f.Hint.empty()) line += "  " + mutedStyle.Render(f.Hint);
    lines.push_back(std::move(line));
  }
  if (!Confirm.empty()) {
    lines.emplace_back();
    lines.push_back(mutedStyle.Render("Type " + Confirm + " to confirm"));
    const bool current = cursor == static_cast<int>(Fields.size()) && !busy;
    lines.push_back(current ? activeStyle.Render("▌ ") + confirm + "█" : "  " + confirm);
  }
  lines.emplace_back();
  if (busy) {
    if (Progress) {
      if (auto p = Progress->text(); !p.empty()) lines.push_back(mutedStyle.Render(p));
    }
    lines.push_back(mutedStyle.Render(keyHints(ActionFormKeys().BusyHints())));
  } else {
    if (!notice.empty()) lines.push_back(errorStyle.Render(notice));
    lines.push_back(mutedStyle.Render(keyHints(ActionFormKeys().Hints())));
  }
  std::string body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) body += '\n';
    body += lines[i];
  }
  return dialogStyle.Render(body);
}

}  // namespace tui
