// Feeds arbitrary bytes to the input decoder, whole and split, and checks that
// it never crashes, never over-reads, and reads the same messages however the
// input is cut into reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/input_decoder.hpp"

namespace {

// Writes one line per message (a kind tag, the name, a paste mark, mouse coordinates or unknown
// bytes) so that two runs can be compared as strings.
std::string render(const std::vector<term::InputMsg>& msgs) {
  std::string s;
  for (const auto& m : msgs) {
    if (auto* k = std::get_if<term::KeyMsg>(&m)) {
      s += "k" + k->String() + (k->paste ? "P" : "") + "\n";
    } else if (auto* mm = std::get_if<term::MouseMsg>(&m)) {
      s += "m" + mm->String() + std::to_string(mm->x) + "," + std::to_string(mm->y) + "\n";
    } else {
      s += "u" + std::get<term::UnknownInputMsg>(m).bytes + "\n";
    }
  }
  return s;
}

// Input built from known fragments reaches deeper than random bytes.
std::string expand(std::string_view data) {
  static const std::string_view extra[] = {"\x1b[200~", "\x1b[201~", "\x1b[<", ";", "M", "m", "\x1b",
                                           "\x1b[M", "\xc3", "\xa9", "\x1b[[", "0", "35", "1;2"};
  auto seqs = term::KnownSequences();
  std::string out;
  for (unsigned char c : data) {
    // Each data byte picks a table row or an extra fragment, modulo their combined count.
    std::size_t n = c % (seqs.size() + std::size(extra));
    out += n < seqs.size() ? std::string_view(seqs[n].bytes) : extra[n - seqs.size()];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  // The low bit of the first byte chooses between the fragment-built input and the raw bytes.
  std::string input = (!raw.empty() && (raw[0] & 1)) ? expand(raw.substr(1)) : std::string(raw);

  for (std::size_t i = 0; i < input.size();) {
    term::Detected d = term::DetectOne(std::string_view(input).substr(i), false);
    // With more=false every call must consume at least one byte and never run past the end;
    // otherwise this loop would stall or over-read.
    if (d.consumed == 0 || d.consumed > input.size() - i) std::abort();
    i += d.consumed;
  }

  term::InputDecoder whole;
  auto a = whole.Feed(input);
  // An hour is past both timeouts, so any open paste or started sequence must be flushed and
  // nothing may stay pending.
  auto a2 = whole.Idle(std::chrono::hours(1));
  a.insert(a.end(), a2.begin(), a2.end());
  if (whole.Pending()) std::abort();

  term::InputDecoder split;
  std::vector<term::InputMsg> b;
  // Reads of 1 to 7 bytes, chosen by the last input byte, cut sequences and paste markers at
  // varied points.
  std::size_t step = 1 + (size > 0 ? data[size - 1] % 7 : 0);
  for (std::size_t i = 0; i < input.size(); i += step) {
    auto part = split.Feed(std::string_view(input).substr(i, step));
    b.insert(b.end(), part.begin(), part.end());
  }
  auto b2 = split.Idle(std::chrono::hours(1));
  b.insert(b.end(), b2.begin(), b2.end());
  if (render(a) != render(b)) std::abort();
  return 0;
}
