// An open file that closes itself, and whether two paths name one file: what
// every file a run writes is built on.
#ifndef APP_CORE_PLATFORM_FILEOUTPUT_H
#define APP_CORE_PLATFORM_FILEOUTPUT_H

#include <filesystem>

namespace dravik {

/// Whether `path` and `other` name one file: the same device and inode (the
/// same volume and file index on Windows) where both exist, else the same path
/// once symbolic links and "." and ".." are resolved. A path that cannot be
/// resolved names no other file.
bool namesSameFile(const std::filesystem::path& path, const std::filesystem::path& other);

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

}  // namespace dravik

#endif  // APP_CORE_PLATFORM_FILEOUTPUT_H
