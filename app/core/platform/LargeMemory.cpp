#include "app/core/platform/LargeMemory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>
#include <new>

namespace dravik {

// Transparent huge pages are Linux's; elsewhere (Windows gives large pages
// only to programs with a privilege that users do not hold) the advice is
// left out and the memory keeps the system's small pages.
void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < kHugePage) return;
  // madvise wants whole pages; the system uses huge pages for the 2 MiB
  // aligned parts of the range.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end <= begin) return;
  static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
#endif
}

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;
constexpr std::size_t kAlignFrom = std::size_t{1} << 20;

std::size_t roundedUp(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < kAlignFrom) return ::operator new(bytes);
  const std::size_t whole = roundedUp(bytes);
  void* p = ::operator new (whole, std::align_val_t{kHugePageBytes});
  adviseHugePages(p, whole);
  return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kAlignFrom)
    ::operator delete(p);
  else
    ::operator delete (p, std::align_val_t{kHugePageBytes});
}

}  // namespace dravik
