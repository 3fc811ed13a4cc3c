#include "app/core/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace dravik {

void adviseHugePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < kHugePage) return;
  // madvise wants whole pages; the system uses huge pages for the 2 MiB
  // aligned parts of the range.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end <= begin) return;
  static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
}

}  // namespace dravik
