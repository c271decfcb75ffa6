// Feeds arbitrary bytes through the width, cutting, cleaning, wrapping and
// rendering functions and checks the promises they make: nothing crashes,
// cut and wrapped text fits its width, cleaned text holds no escape or
// control byte, and a block with a width has lines of one width.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "style/layout.hpp"
#include "style/style.hpp"
#include "style/width.hpp"

namespace {

std::string_view gInput;

// Reports the broken promise and the input (escaped) before aborting.
void fail(int line) {
  std::fprintf(stderr, "width_fuzzer: check at line %d failed for input: ", line);
  for (unsigned char c : gInput) std::fprintf(stderr, "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  gInput = std::string_view(reinterpret_cast<const char*>(data), size);
  const int n = data[0] % 12;
  std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);

  check(style::Width(style::Truncate(s, n)) <= n);
  {
    // The one-line form cuts alike and reports the width it kept.
    std::string_view line = s.substr(0, s.find('\n'));
    std::string cut;
    const int kept = style::AppendTruncated(cut, line, n);
    check(cut == style::Truncate(line, n));
    check(kept == style::StringWidth(cut));
  }
  if (n >= 1) check(style::Width(style::TruncateWithTail(s, n)) <= n);
  {
    // The marked cut fits too, and reports the width it kept.
    std::string_view line = s.substr(0, s.find('\n'));
    std::string cut;
    const int kept = style::AppendTruncatedMarked(cut, line, n);
    check(kept == style::StringWidth(cut) && kept <= n);
  }
  check(style::StripANSI(s).find('\x1b') == std::string::npos);

  auto clean = style::Sanitize(s);
  for (unsigned char c : clean) check(c >= 0x20 && c != 0x7f);
  check(style::Sanitize(clean) == clean);  // already safe text is left alone

  if (n >= 2) {
    check(style::Width(style::Wrap(s, n)) <= n);
    auto block = style::Style().Width(n).Border(style::RoundedBorder()).Padding(0, 0, 0, 0).Render(s);
    std::string_view rest = block;
    while (true) {
      auto nl = rest.find('\n');
      check(style::StringWidth(rest.substr(0, nl)) == n + 2);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    check(style::Width(style::Style().MaxWidth(n).Render(s)) <= n);
  }
  (void)style::JoinHorizontal(style::Position::Center, {std::string(s), std::string(s.substr(0, s.size() / 2))});
  (void)style::Place(n * 2, n, style::Position::Center, style::Position::Center, s);
  return 0;
}
