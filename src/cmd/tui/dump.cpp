#include "cmd/tui/dump.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "style/terminal_safe.hpp"
#include "internal/views/text.hpp"

namespace tuicmd {
namespace {

constexpr int kPaneWidth = 120;
constexpr int kPaneHeight = 40;
constexpr long long kDefaultWait = 25;
constexpr std::size_t kFetchCut = 900;
constexpr int kGraphWaits = 3;

// Code points of a UTF-8 text (continuation bytes not counted).
std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `n` code points.
std::string_view firstRunes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == 0) break;
      --n;
    }
  }
  return s.substr(0, i);
}

// Pads with blanks to at least `w` code points.
std::string padRight(std::string_view s, std::size_t w) {
  std::string out(s);
  for (std::size_t n = runeCount(s); n < w; ++n) out += ' ';
  return out;
}

// "[a b c]", the way a list of texts is printed.
std::string bracketed(const std::vector<std::string>& items) {
  return "[" + fmt::format("{}", fmt::join(items, " ")) + "]";
}

// Every line of the dump goes out here. The views' texts hold the
// deployment's data, cleaned like the full-screen UI's frames: colours stay,
// nothing else can act on the terminal that shows the dump.
void put(std::FILE* out, std::string_view s) {
  std::string safe;
  if (!style::IsTerminalSafe(s, true)) {
    style::AppendTerminalSafe(safe, s, true);
    s = safe;
  }
  std::fwrite(s.data(), 1, s.size(), out);
}

// Whether a tree row is drawn expanded: its line starts with the "▾" marker
// (leading blanks and colours aside), as every collapsible tree draws it.
bool drawnExpanded(const shell::TreeItem& r) {
  const std::string line = views::stripANSI(shell::lineOf(r));
  const auto start = line.find_first_not_of(' ');
  return start != std::string::npos && std::string_view(line).substr(start).starts_with("▾");
}

void dumpTree(const shell::Resource& v, const DumpOptions& o) {
  auto rows = v.Tree(kPaneWidth, kPaneHeight);
  if (v.OnToggleRow && rows) {
    // Expands every collapsed row, then builds the tree again. A row that
    // starts expanded is left alone: a toggle would collapse it.
    for (const auto& r : *rows) {
      if (!r.Key.empty() && !drawnExpanded(r)) v.OnToggleRow(shell::Row{r.Key});
    }
    rows = v.Tree(kPaneWidth, kPaneHeight);
  }
  if (!rows) return;
  if (v.RowGraph) {
    // A graph an expansion asked the deployment for arrives a moment later:
    // the rows are built again, up to three times a second apart, until a
    // row gives one.
    auto anyGraph = [&] {
      return std::any_of(rows->begin(), rows->end(), [&](const shell::TreeItem& r) {
        auto g = v.RowGraph(shell::Row{r.Key});
        return g && *g;
      });
    };
    for (int i = 0; i < kGraphWaits && !anyGraph(); ++i) {
      o.Sleep(std::chrono::seconds(1));
      auto again = v.Tree(kPaneWidth, kPaneHeight);
      if (!again) break;
      rows = std::move(again);
    }
  }
  for (const auto& r : *rows) {
    if (!r.Plain.empty()) put(o.Out, fmt::format("  {}\n", r.Plain));
  }
  if (v.RowGraph) {
    for (const auto& r : *rows) {
      auto g = v.RowGraph(shell::Row{r.Key});
      if (!g || !*g) continue;
      std::shared_ptr<tui::Graph> shown = *g;
      put(o.Out, fmt::format("  -- graph: {} ({} nodes, {} edges) --\n", shown->Title, shown->Nodes.size(),
                             shown->Edges.size()));
      if (shown->OnOpen) {
        // Data the graph asked for has a moment to arrive; then the view
        // reloads and the graph is asked again, as the open graph is on the
        // refresh signal its arrival sends.
        shown->OnOpen();
        o.Sleep(std::chrono::seconds(3));
        (void)v.Tree(kPaneWidth, kPaneHeight);
        if (auto again = v.RowGraph(shell::Row{r.Key}); again && *again && !(*again)->Nodes.empty()) shown = *again;
      }
      const tui::Graph& graph = *shown;
      for (const auto& n : graph.Nodes) {
        put(o.Out, fmt::format("  node {} {} {} {}\n", firstRunes(n.ID, 8), padRight(n.Title, 46), n.Status,
                               bracketed(n.Lines)));
      }
      for (const auto& e : graph.Edges) {
        put(o.Out, fmt::format("  edge {} -> {} ({})\n", firstRunes(e.From, 8), firstRunes(e.To, 8), e.Label));
      }
      if (graph.Detail && !graph.Nodes.empty()) {
        put(o.Out, "  -- node panel --\n");
        for (const auto& line : graph.Detail(graph.Nodes.front().ID)) {
          put(o.Out, fmt::format("    {}\n", views::stripANSI(line)));
        }
      }
      break;  // only the first graph
    }
  }
  if (v.RowDetailText) {
    for (const auto& r : *rows) {
      auto text = v.RowDetailText(shell::Row{r.Key});
      if (text && text->find('\n') != std::string::npos) {
        put(o.Out, fmt::format("  -- drill-in --\n{}\n", views::stripANSI(*text)));
        break;
      }
    }
  }
}

void dumpFetch(const shell::Resource& v, const DumpOptions& o) {
  auto body = v.Fetch();
  std::string text = body ? *body : std::string();
  if (text.size() > kFetchCut) {
    // Cut at a character boundary so the output stays valid UTF-8.
    std::size_t n = kFetchCut;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text = text.substr(0, n) + "…";
  }
  put(o.Out, fmt::format("  {}\n", text));
}

}  // namespace

bool dumpWanted(const std::optional<std::string>& value) { return value && *value == "1"; }

DumpWait dumpWait(const std::optional<std::string>& value) {
  if (!value) return {};
  std::string_view s = *value;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) n = kDefaultWait;
  return {.Seconds = n, .EarlyStop = false};
}

void dumpViews(const std::vector<shell::Resource>& views, const DumpOptions& o) {
  DumpWait w = dumpWait(o.Getenv("QV_TUI_DUMP_WAIT"));
  for (long long i = 0; i < w.Seconds; ++i) {
    if (w.EarlyStop && o.DomainNames().size() > 5) break;
    o.Sleep(std::chrono::seconds(1));
  }
  for (const auto& v : views) {
    put(o.Out, fmt::format("== {} ==\n", v.Name));
    if (v.Summary) {
      if (auto items = v.Summary()) {
        for (const auto& it : *items) put(o.Out, fmt::format("  {}: {}\n", it.Label, it.Value));
      }
    } else if (v.Tree) {
      dumpTree(v, o);
    } else if (v.Fetch) {
      dumpFetch(v, o);
    }
  }
  put(o.Out, fmt::format("== domains present: {} ==\n", bracketed(o.DomainNames())));
  std::fflush(o.Out);
}

}  // namespace tuicmd
