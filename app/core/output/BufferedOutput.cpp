/*
 * Gathers pieces in one growable array and writes them out in bulk. start() sets the descriptor
 * the writes need, room() or append() fills the tail, and commit() flushes a full buffer. stop()
 * discards what is left, so the last flush() is the caller's to make.
 */
#include "app/core/output/BufferedOutput.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace fs = std::filesystem;

void BufferedOutput::start(int fd, const fs::path& path) {
  // The array outlives stop(), so a second start() allocates nothing.
  if (capacity_ < kFlushAt + kSlack) {
    data_ = LargeArray<char>(kFlushAt + kSlack, 1);
    capacity_ = kFlushAt + kSlack;
  }
  path_ = path;
  fd_ = fd;
  size_ = 0;
  written_ = 0;
  writeTime_ = std::chrono::nanoseconds{0};
}

void BufferedOutput::stop() noexcept {
  fd_ = -1;
  size_ = 0;
}

char* BufferedOutput::room(std::size_t bytes) {
  if (capacity_ - size_ < bytes) {
    // Doubling can fall short: with capacity 1114112, 1000000 bytes held and 2000000 asked, the
    // 3000000 needed is taken instead of 2228224.
    std::size_t newCapacity = capacity_ * 2;
    if (newCapacity < size_ + bytes) newCapacity = size_ + bytes;
    LargeArray<char> grown(newCapacity, 1);
    if (size_ > 0) std::memcpy(grown.data(), data_.data(), size_);
    data_ = std::move(grown);
    capacity_ = newCapacity;
  }
  return data_.data() + size_;
}

void BufferedOutput::append(std::string_view bytes) {
  char* const p = room(bytes.size());
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  commit(p + bytes.size());
}

int BufferedOutput::tryFlush() noexcept {
  std::size_t done = 0;
  int err = 0;
  const auto begin = std::chrono::steady_clock::now();
  while (done < size_) {
    const std::int64_t n = writeFile(fd_, data_.data() + done, size_ - done);
    if (n < 0) {
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  writeTime_ += std::chrono::steady_clock::now() - begin;
  written_ += done;
  // The unwritten tail moves to the front, so a later flush neither repeats nor skips bytes: 10
  // held and 4 written leaves 6.
  if (done > 0 && done < size_) std::memmove(data_.data(), data_.data() + done, size_ - done);
  size_ -= done;
  return err;
}

void BufferedOutput::flush() {
  if (onFlush_) onFlush_();
  if (const int err = tryFlush(); err != 0) raiseWriteError(err);
}

void BufferedOutput::raiseWriteError(int err) const {
  raiseFileError(*role_, fileFailureText(*role_, "write", path_, errorText(err)));
}

}  // namespace dravik
