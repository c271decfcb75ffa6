// Memory hints for large buffers.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace rt {

/// Asks for transparent huge pages for the whole 2 MiB pages inside
/// [p, p + n) before the range is first written. A large buffer filled front
/// to back then costs a page fault per 2 MiB instead of per 4 KiB, which is
/// most of the cost of filling tens of megabytes on a virtual machine (where
/// transparent huge pages are commonly in "madvise" mode). Only a hint:
/// nothing changes where it is not supported.
inline void PreferHugePages(const void* p, std::size_t n) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (n < 2 * kHuge) return;
  auto begin = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t last = (begin + n) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace rt
