// Row text panes: long texts of a row (logs, dumps, histories) fetched on
// demand and read in the detail pane, with a line filter and a refetch key.
// Each fetch carries the epoch and the pane's sequence number; an answer of
// an older fetch, of another pane or of a closed one is dropped.

#include <fmt/format.h>

#include "internal/shell/app.hpp"
#include "internal/shell/filter.hpp"
#include "style/width.hpp"

namespace shell {

// Returns the last n lines of text and the count of earlier lines skipped, after trailing newlines
// are dropped. Example: "a\nb\nc\n" with n = 2 gives {"b","c"} and 1, and empty text gives one
// empty line.
std::pair<std::vector<std::string>, int> tailLines(std::string_view text, int n) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string> lines;
  // Split from the end: only the last n lines are ever copied.
  std::size_t end = text.size();
  int before = 0;
  if (!text.empty()) {
    while (true) {
      // end reaches 0 only after a newline at index 0, which yields an empty first line and stops
      // the loop.
      const std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
      const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
      if (static_cast<int>(lines.size()) < n) {
        lines.emplace_back(text.substr(start, end - start));
      } else {
        ++before;
      }
      if (nl == std::string_view::npos) break;
      end = nl;
    }
  } else {
    lines.emplace_back();
  }
  // Lines were gathered last-first.
  std::reverse(lines.begin(), lines.end());
  return {std::move(lines), before};
}

// Opens a text pane on the current detail row and moves focus to the detail pane. A Title hook
// that returns "" marks the view as not applying to this row.
tea::Cmd App::openRowView(const RowView& rv) {
  const Row row = currentDetailRow();
  if (row.empty() || (!rv.Text && !rv.TextSteps) || !validView(active)) return nullptr;
  std::string title = resources[active].Name;
  if (rv.Title) {
    title = rv.Title(row);
    if (title.empty()) {
      const components::Binding b = rv.binding();
      return notThisRow(b.helpKey, b.helpDesc);
    }
  }
  focus = focusDetail;
  detailState fresh;
  // The old viewport is kept but emptied, so no text of the previous pane shows while loading.
  fresh.viewport = detail.viewport;
  fresh.viewport.SetContent("");
  fresh.title = std::move(title);
  fresh.loading = true;
  fresh.text = textPane{.view = rv, .row = row};
  detail = std::move(fresh);
  return fetchText();
}

tea::Cmd App::fetchText() {
  if (!detail.text) return nullptr;
  // Every fetch takes a new sequence number, so answers to earlier fetches for this pane or any
  // other no longer match.
  detail.text->seq = ++textSeq;
  detail.loading = true;
  if (detail.text->view.TextSteps) {
    // A step-wise fetch reports progress through a fresh shared tracker; the command holds only a
    // handle to it.
    detail.text->progress = std::make_shared<tui::workProgress>();
    // The command captures the hook, row, epoch and seq by value, so running it later never reads
    // detail.
    return [fn = detail.text->view.TextSteps, row = detail.text->row, ep = epoch, seq = detail.text->seq,
            h = tui::progressHandle(detail.text->progress)]() -> tea::Msg {
      textLoadedMsg m{.epoch = ep, .seq = seq};
      if (auto got = fn(row, h)) {
        m.text = std::move(*got);
      } else {
        m.err = got.error();
      }
      return m;
    };
  }
  return [fn = detail.text->view.Text, row = detail.text->row, ep = epoch, seq = detail.text->seq]() -> tea::Msg {
    textLoadedMsg m{.epoch = ep, .seq = seq};
    if (auto got = fn(row)) {
      m.text = std::move(*got);
    } else {
      m.err = got.error();
    }
    return m;
  };
}

tea::Cmd App::textLoaded(const textLoadedMsg& m) {
  // Drops answers from before an epoch change, for a closed or replaced pane, or for an older
  // fetch.
  if (m.epoch != epoch) return nullptr;
  if (!detail.text || m.seq != detail.text->seq) return nullptr;
  detail.loading = false;
  detail.err = m.err;
  if (m.err) return nullptr;
  // Only the last kTextPaneLines lines are kept; dropped counts the earlier ones.
  auto [lines, dropped] = tailLines(m.text, kTextPaneLines);
  detail.text->lines = std::move(lines);
  detail.text->dropped = dropped;
  // Tail views open at the bottom, the others at the top.
  renderText(detail.text->view.Tail);
  return nullptr;
}

void App::renderText(bool tail) {
  if (!detail.text) return;
  const textPane& p = *detail.text;
  std::vector<const std::string*> shown;
  std::string noMatch;
  // Matching is a case-insensitive substring test on each line.
  if (!p.filter.empty()) {
    const std::string q = lowerText(p.filter);
    for (const auto& l : p.lines) {
      if (lowerText(l).find(q) != std::string::npos) shown.push_back(&l);
    }
    if (shown.empty()) {
      noMatch = "(no lines match " + p.filter + ")";
      shown.push_back(&noMatch);
    }
  } else {
    for (const auto& l : p.lines) shown.push_back(&l);
  }
  static const std::string kEmpty = "(empty)";
  // No lines and a single empty line both show as "(empty)".
  if (shown.empty() || (shown.size() == 1 && shown.front()->empty())) shown = {&kEmpty};
  std::string content = "\n";
  if (p.dropped > 0) {
    content += fmt::format(" (showing the last {} lines; {} earlier lines not shown)\n", p.lines.size(), p.dropped);
  }
  for (const std::string* l : shown) {
    content += ' ';
    content += *l;
    content += '\n';
  }
  detail.viewport.SetContent(content);
  if (tail) {
    detail.viewport.GotoBottom();
  } else {
    detail.viewport.GotoTop();
  }
}

std::pair<tea::Cmd, bool> App::updateTextPane(const tea::KeyMsg& key) {
  if (!detail.text) return {nullptr, false};
  textPane& p = *detail.text;
  const std::string name = key.String();
  // While the filter is being typed, every key is taken. Text keys append, Backspace removes one
  // UTF-8 character, Enter keeps the filter and Esc drops it; other keys are swallowed without a
  // redraw.
  if (p.editing) {
    if (key.type == tea::KeyType::Runes || key.type == tea::KeyType::Space) {
      p.filter += key.Text();
    } else if (key.type == tea::KeyType::Backspace) {
      // One character, not one byte.
      if (!p.filter.empty()) {
        std::size_t at = p.filter.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(p.filter[at]) & 0xC0) == 0x80) --at;
        p.filter.erase(at);
      }
    } else if (name == "enter") {
      p.editing = false;
    } else if (name == "esc") {
      p.editing = false;
      p.filter.clear();
    } else {
      return {nullptr, true};
    }
    renderText(p.view.Tail);
    return {nullptr, true};
  }
  if (name == "/") {
    p.editing = true;
    return {nullptr, true};
  }
  // "r" refetches under a new sequence number, so any answer still under way is dropped.
  if (name == "r") return {fetchText(), true};
  // Esc first clears a kept filter; with no filter it is left unhandled for the caller.
  if (name == "esc" && !p.filter.empty()) {
    p.filter.clear();
    renderText(p.view.Tail);
    return {nullptr, true};
  }
  return {nullptr, false};
}

}  // namespace shell
