// A small driver for LLVMFuzzerTestOneInput entry points, so fuzzers build
// with GCC and the sanitizers: replays every file named on the command line,
// then feeds --runs=N random inputs (mutated from the replayed ones, if any).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  long runs = 10000;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::strtol(argv[i] + 7, nullptr, 10);
      continue;
    }
    std::ifstream in(argv[i], std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(corpus.back().data()), corpus.back().size());
  }
  std::mt19937_64 rng(12345);
  const char alphabet[] = "[]{}\",:~^#`\\0123456789.eE+-tfnul abcxyz\x1b\xc3\xa9";
  for (long r = 0; r < runs; ++r) {
    std::string s;
    if (!corpus.empty() && rng() % 2 == 0) {
      s = corpus[rng() % corpus.size()];
      for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !s.empty(); ++k) {
        std::size_t pos = rng() % s.size();
        switch (rng() % 3) {
          case 0: s[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
          case 1: s.erase(pos, 1); break;
          default: s.insert(pos, 1, alphabet[rng() % (sizeof alphabet - 1)]);
        }
      }
    } else {
      std::size_t n = rng() % 64;
      for (std::size_t k = 0; k < n; ++k) s += alphabet[rng() % (sizeof alphabet - 1)];
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  std::printf("fuzz: %ld random runs, %zu corpus files, no crash\n", runs, corpus.size());
  return 0;
}
