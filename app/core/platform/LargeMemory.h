// Memory for the large buffers of a run: the input text and the per-case arrays.
#ifndef APP_CORE_PLATFORM_LARGEMEMORY_H
#define APP_CORE_PLATFORM_LARGEMEMORY_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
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

/// Storage of at least `bytes` bytes for per-case data: from 1 MiB on it is
/// placed on a 2 MiB boundary and rounded up to whole 2 MiB pages, with the
/// advice above, so that huge pages can back all of it (a range that is not
/// aligned keeps 4 KiB pages at its ends). freeLarge(p, bytes) releases it.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

/// An array of rows x columns elements of the trivial type T in the storage
/// above, left uninitialized: every element is written before it is read.
/// Raises std::bad_alloc when its size in bytes is beyond the address space.
template <typename T>
class LargeArray {
 public:
  LargeArray() = default;
  LargeArray(std::size_t rows, std::size_t columns)
      : data_(static_cast<T*>(allocateLarge(bytesOf(rows, columns)))), size_(rows * columns) {}
  ~LargeArray() { freeLarge(data_, size_ * sizeof(T)); }
  LargeArray(LargeArray&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  T* data() { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  static std::size_t bytesOf(std::size_t rows, std::size_t columns) {
    if (columns != 0 && rows > SIZE_MAX / sizeof(T) / columns) throw std::bad_alloc();
    return rows * columns * sizeof(T);
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace dravik

#endif  // APP_CORE_PLATFORM_LARGEMEMORY_H
