// Memory for the large buffers of a run: the input text and the per-case arrays.
#ifndef APP_CORE_LARGEMEMORY_H
#define APP_CORE_LARGEMEMORY_H

#include <cstddef>
#include <vector>

namespace dravik {

/// Advises the system to back [data, data + bytes) with huge pages as it is
/// first touched: one page fault per 2 MiB instead of one per 4 KiB. The first
/// touch of fresh memory is a large share of a big run's time, above all on a
/// virtual machine. Only advice: nothing changes where the system ignores it,
/// and a range below 2 MiB is left alone.
void adviseHugePages(void* data, std::size_t bytes);

/// Resizes `v` to `n` elements, with the advice above for its new storage.
template <typename T>
void resizeLarge(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  adviseHugePages(v.data(), v.capacity() * sizeof(T));
  v.resize(n);
}

}  // namespace dravik

#endif  // APP_CORE_LARGEMEMORY_H
