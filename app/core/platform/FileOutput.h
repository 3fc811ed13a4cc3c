// The files a run writes (the report, the results table): an open file that
// closes itself, one buffered output over it, and one wording of what goes
// wrong with either, naming the file.
#ifndef APP_CORE_PLATFORM_FILEOUTPUT_H
#define APP_CORE_PLATFORM_FILEOUTPUT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/platform/LargeMemory.h"

namespace dravik {

/// A report file that cannot be created, written or closed, or a report path
/// that must not be used; what() names the file and says what went wrong.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A results table that cannot be written, or a table path that must not be
/// used; what() names the file and says what went wrong.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A workbook that cannot be saved after a completed run, or a workbook path
/// that must not be used: a TableError (the report is whole), told apart so
/// that a front end does not call a CSV table saved before it unsaved.
class WorkbookSaveError : public TableError {
 public:
  using TableError::TableError;
};

/// A model file that cannot be saved after a completed run, or a model path
/// that must not be used: a TableError (the report is whole), told apart so
/// that a front end names the file that was not saved.
class ModelSaveError : public TableError {
 public:
  using TableError::TableError;
};

/// The files of one run, as its messages name them.
enum class RunFile {
  Input,     // "the input data file"
  Report,    // "the report file"
  Table,     // "the results table"
  Workbook,  // "the workbook" (--xlsx)
  Model,     // "the model file" (--save-model)
};

/// Whether `path` and `other` name one file: the same device and inode (the
/// same volume and file index on Windows) where both exist, else the same path
/// once symbolic links and "." and ".." are resolved. A path that cannot be
/// resolved names no other file.
bool namesSameFile(const std::filesystem::path& path, const std::filesystem::path& other);

/// The refusal of `path` as the run's `role` file because it is the run's
/// `other` file, e.g.
///   the report file "in.txt" is the input data file itself; choose another
///   name for the report (the input file was left unchanged)
std::string sameFileRefusal(RunFile role, const std::filesystem::path& path, RunFile other);

/// The refusal of `path` as the run's `role` file because it is the model
/// file the run converts with (--apply), e.g.
///   the results table "m.json" is the model file to convert with; choose
///   another name for the table
std::string appliedModelRefusal(RunFile role, const std::filesystem::path& path);

/// "cannot ACTION FILE "PATH": REASON", e.g. cannot write the results table
/// "out.csv": No space left on device.
std::string fileFailureText(RunFile role, std::string_view action,
                            const std::filesystem::path& path, std::string_view reason);

/// The refusal of `path` as the run's `role` file because another run holds
/// its lock, e.g.
///   the results table "t.csv" is being written by another run; wait for it to
///   end or choose another name for the table (the file was left unchanged)
/// `openElsewhere`: the system says that another program holds it open
/// (Windows): "... is open in another program; close it there or choose ...".
std::string busyRefusal(RunFile role, const std::filesystem::path& path, bool openElsewhere);

/// Raises the error of the run's `role` file (ReportError for the report,
/// WorkbookSaveError for the workbook, ModelSaveError for the model file,
/// TableError for the table) with the text `message`.
[[noreturn]] void raiseFileError(RunFile role, const std::string& message);

/// An open file descriptor, closed when the handle ends (quietly: a close
/// whose failure matters is asked for with close()). Moves, never copies.
class FileHandle {
 public:
  FileHandle() = default;
  /// Takes `fd` over; -1 makes a handle of no file.
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const noexcept { return fd_; }
  bool isOpen() const noexcept { return fd_ >= 0; }
  /// Closes the file: 0, or the errno of a failed close (the descriptor is
  /// released either way). A handle of no file gives 0.
  int close() noexcept;

 private:
  int fd_ = -1;
};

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

  explicit BufferedOutput(RunFile role) : role_(role) {}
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
  RunFile role_;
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

#endif  // APP_CORE_PLATFORM_FILEOUTPUT_H
