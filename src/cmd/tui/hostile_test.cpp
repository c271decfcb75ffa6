// A deployment whose every string carries escape sequences and control
// characters (a window title, a clipboard write, a cursor move, a full
// reset, C1 controls, BEL, NUL): no view of the registry, with or without
// --future and --debug, gets anything but colours onto the terminal, in the
// full-screen UI's frames and in the text dump. The views are taken from the
// registry, so a view added later is covered as it is.
#include <algorithm>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "cmd/tui/dump.hpp"
#include "cmd/tui/registry.hpp"
#include "cmd/tui/testing_internal.hpp"
#include "internal/shell/testing_internal.hpp"
#include "rt/strconv.hpp"
#include "style/width.hpp"
#include "tea/renderer.hpp"

namespace tuicmd {
namespace {

using live::Value;
using namespace std::string_literals;

const std::string kHostile =
    "\x1b]0;pwned\x07\x1b]52;c;cHduZWQ=\x07\x1b[5;5H\x1b" "c\x1b[?1049l\xc2\x9b" "6n\xc2\x85\x07\x00\x7f"s;

// `v` with the hostile text added to every string, map keys included, so
// that names still match one another.
Value hostile(const Value& v) {
  using transit::Kind;
  switch (v.kind()) {
    case Kind::String: return Value::String(std::string(v.Text()) + kHostile);
    case Kind::Vector:
    case Kind::List:
    case Kind::Set: {
      std::vector<Value> items;
      for (const auto& x : v.Items()) items.push_back(hostile(x));
      return v.kind() == Kind::Vector ? Value::Vector(std::move(items))
             : v.kind() == Kind::List ? Value::List(std::move(items))
                                      : Value::Set(std::move(items));
    }
    case Kind::Map:
    case Kind::CMap: {
      std::vector<transit::Entry> es;
      for (const auto& e : v.Entries()) es.push_back({hostile(e.key), hostile(e.value)});
      return v.kind() == Kind::Map ? Value::Map(std::move(es)) : Value::CMap(std::move(es));
    }
    default: return v;
  }
}

// What is wrong with bytes bound for a terminal ("" when nothing): an escape
// sequence other than SGR and, with `renderer`, the renderer's own cursor
// moves and erases; a control character other than CR and LF; DEL; a C1
// control; bytes that are not UTF-8.
std::string badBytes(std::string_view s, bool renderer) {
  static const std::set<std::string> own = {"\x1b[H", "\x1b[2J", "\x1b[J", "\x1b[K", "\x1b[A", "\x1b[B"};
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b) {
      std::size_t j = i + 1;
      if (j < s.size() && s[j] == '[') {
        ++j;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ':')) ++j;
        if (j < s.size() && s[j] == 'm') {
          i = j + 1;
          continue;
        }
        if (renderer && j < s.size()) {
          std::string seq(s.substr(i, j + 1 - i));
          std::string bare = seq;
          if (s[j] == 'A' || s[j] == 'B') bare = "\x1b["s + s[j];  // a count of rows is fine
          if (own.contains(seq) || (bare != seq && own.contains(bare))) {
            i = j + 1;
            continue;
          }
        }
      }
      return "an escape sequence at " + std::to_string(i) + ": " + rt::Quote(s.substr(i, 12));
    }
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7f) {
      return "a control character at " + std::to_string(i) + ": " + rt::Quote(s.substr(i, 1));
    }
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      return "a C1 control at " + std::to_string(i);
    }
    if (c >= 0x80) {
      char32_t cp = 0;
      const std::size_t n = style::DecodeRune(s.substr(i), cp);
      if (n == 1 && cp == 0xFFFD) return "a byte that is not UTF-8 at " + std::to_string(i);
      i += n;
      continue;
    }
    ++i;
  }
  return "";
}

class HostileText : public testing::StillFeedSuite {};

TEST_F(HostileText, NoViewWritesMoreThanColours) {
  ASSERT_TRUE(fillThenStop([](live::wsStore& s) { return s.domainNames().size() > 5; }));
  auto s = s_;

  s->withLock([&] {
    for (auto& [key, e] : s->entries) e.data = hostile(e.data);
    // One more snapshot whose scope and domain are the server's text.
    Value k = Value::Vector({Value::Keyword("cluster"), Value::String("x" + kHostile), Value::Keyword("x" + kHostile)});
    s->entries["x"] = live::wsEntry{.key = k, .domain = "x" + kHostile, .data = hostile(Value::Map({}))};
    s->entryIndex["x"] = &s->entries["x"];
    s->order.push_back("x");
    s->guardErr = "refused" + kHostile;
  });
  s->appendLog("<-", "event" + kHostile,
               Value::Map({{Value::Keyword("name" + kHostile), Value::String("v")}, {Value::Keyword("k"), Value::String("t")}}));

  const auto views = everyView().resources();
  ASSERT_GE(views.size(), 9u);

  // Every frame through the renderer, inline and on the alternate screen.
  auto check = [](const std::string& frame) {
    for (bool alt : {true, false}) {
      struct sink : term::Writer {
        std::string data;
        void Write(std::string_view b) override { data.append(b); }
      } out;
      tea::StandardRenderer r(out, alt);
      r.Start({160, 48});
      r.Write(frame);
      r.Flush();
      EXPECT_EQ(badBytes(out.data, true), "") << rt::Quote(frame.substr(0, 3000));
    }
  };
  std::vector<std::string> silent;  // views none of whose frames held the text
  for (const auto& v : views) {
    SCOPED_TRACE(v.Key);
    shell::testing::Harness h({v}, nullptr, shell::Meta{.Context = "dev", .ClusterID = "c1"});
    tui::SetProfile(style::Profile::TrueColor);  // colours on: they must pass
    // The size first, so that the first loads (a page body) are built for
    // the window rather than for no width at all and cut to nothing.
    h.send(tea::WindowSizeMsg{160, 48});
    h.start(160, 48);
    std::vector<std::string> frames = {h.app.View()};
    h.key("enter");  // a row's detail, graph or drill-in
    frames.push_back(h.app.View());
    h.key("esc");
    for (int tab = 0; tab < 4; ++tab) {
      h.key("]");
      frames.push_back(h.app.View());
    }
    bool reached = false;
    for (const auto& frame : frames) {
      reached = reached || frame.find("pwned") != std::string::npos;
      check(frame);
    }
    if (!reached) silent.push_back(v.Key);
  }
  // Views that show no server text at all may stay silent; the data views may not.
  for (const char* key : {"overview", "topics", "groups", "schema", "brokers", "connect", "snapshots", "wslog"}) {
    EXPECT_EQ(std::count(silent.begin(), silent.end(), key), 0) << key << " never showed the hostile text";
  }

  // The header's connection and loading lines.
  {
    shell::testing::Harness h({views.front()}, nullptr, shell::Meta{.Context = "dev", .ClusterID = "c1"});
    h.app.conn = [] { return "DISCONNECTED — " + kHostile; };
    h.app.loadStatus = [] { return "Refused by the server: " + kHostile; };
    h.run(h.app.Init());
    h.send(tea::WindowSizeMsg{160, 48});
    const std::string frame = h.app.View();
    EXPECT_NE(frame.find("DISCONNECTED"), std::string::npos);
    check(frame);
  }

  // The dump, of the same views.
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  dumpViews(views, {.Out = f,
                    .Getenv = [](const char*) { return std::optional<std::string>("0"); },
                    .Sleep = [](rt::Duration) {},
                    .DomainNames = [s] { return s->domainNames(); }});
  std::fclose(f);
  const std::string dump(buf, len);
  std::free(buf);
  EXPECT_NE(dump.find("pwned"), std::string::npos) << "the dump shows the data";
  EXPECT_EQ(badBytes(dump, false), "") << dump.substr(0, 4000);
}

}  // namespace
}  // namespace tuicmd
