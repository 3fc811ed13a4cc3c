// Bytes on their way into one of the run's files, handed to the system in
// large writes, a failure named after the file's role.
#ifndef APP_CORE_OUTPUT_BUFFEREDOUTPUT_H
#define APP_CORE_OUTPUT_BUFFEREDOUTPUT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/core/output/OutputFiles.h"
#include "app/core/platform/LargeMemory.h"

namespace dravik {

/// Bytes on their way into one of the run's files: composed in place at the
/// end of a buffer (room(), then commit()) and handed to the system in writes
/// of at least kFlushAt bytes, a write the system takes in part continued and
/// an interrupted one made again (writeFile). A failure raises the error of
/// the file's role (raiseFileError), whose text names the file: cannot write
/// the report file "r.txt": No space left on device.
///
/// Memory: kFlushAt + kSlack bytes, more only while a single piece longer than
/// kSlack is composed (the buffer then doubles, keeping what it holds).
/// Cost: one write call per kFlushAt bytes, plus the copying of the pieces.
class BufferedOutput {
 public:
  /// The buffer is handed to the system once it holds this much: a report of a
  /// million cases goes out in about four hundred write calls, from a buffer
  /// that stays in the processor's cache.
  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
  /// Room beyond kFlushAt, so that a line seldom makes the buffer grow.
  static constexpr std::size_t kSlack = std::size_t{1} << 16;

  explicit BufferedOutput(const RunFile& role) : role_(&role) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  /// Starts writing to the open file `fd`, which the caller keeps open, named
  /// `path` in messages: nothing buffered, nothing written so far.
  void start(int fd, const std::filesystem::path& path);
  /// Forgets the file without writing what is buffered.
  void stop() noexcept;
  /// Calls `hook` before every flush(): a long write's chance to see that the
  /// run was interrupted (the hook raises then).
  void onFlush(std::function<void()> hook) { onFlush_ = std::move(hook); }

  /// Room for `bytes` bytes at the end of the buffered output; it stays valid
  /// until the next call that commits, writes or grows the buffer.
  char* room(std::size_t bytes);
  /// The end of the room the buffer has now (room(0) up to here).
  char* limit() noexcept { return data_.data() + capacity_; }
  /// Takes the bytes from the buffered end up to `end`, inside the last room,
  /// into the output; once they reach kFlushAt they are handed to the system.
  void commit(char* end) {
    size_ = static_cast<std::size_t>(end - data_.data());
    if (size_ >= kFlushAt) flush();
  }
  void append(std::string_view bytes);

  /// Hands every buffered byte to the system; raises on a write error, with
  /// the unwritten bytes kept.
  void flush();
  /// flush() without raising: 0, or the errno of the failed write, with the
  /// unwritten bytes kept for a later flush().
  int tryFlush() noexcept;
  /// Raises the error of a failed write, `err` an errno value.
  [[noreturn]] void raiseWriteError(int err) const;

  /// Bytes handed to the system since start(), and the time the write calls
  /// took: what a profile shows of the writing itself.
  std::uint64_t bytesWritten() const noexcept { return written_; }
  std::chrono::nanoseconds writeTime() const noexcept { return writeTime_; }

 private:
  const RunFile* role_;
  int fd_ = -1;
  std::filesystem::path path_;
  // Bytes not yet written: data_[0 .. size_).
  LargeArray<char> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t written_ = 0;
  std::chrono::nanoseconds writeTime_{0};
  std::function<void()> onFlush_;
};

}  // namespace dravik

#endif  // APP_CORE_OUTPUT_BUFFEREDOUTPUT_H
