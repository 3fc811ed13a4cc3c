/*
 * Compares paths by file identity first and by resolved name only when one is missing, and gives
 * each descriptor a single owning handle.
 */
#include "app/core/platform/FileOutput.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace fs = std::filesystem;

bool namesSameFile(const fs::path& path, const fs::path& other) {
  std::error_code ec;
  if (fs::equivalent(path, other, ec)) return true;
  if (fs::exists(path, ec) && fs::exists(other, ec)) return false;
  // A missing tail is normalized as text, so with no links /d/x/../a.csv and /d/a.csv match before
  // a.csv exists.
  const fs::path a = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(other, ec);
  return !ec && a == b;
}

FileHandle::~FileHandle() { static_cast<void>(close()); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, a self-move would close the file it should keep.
  if (this != &other) {
    static_cast<void>(close());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileHandle::close() noexcept {
  if (fd_ < 0) return 0;
  // Cleared before closing, so a later close() or the destructor cannot close a reused descriptor
  // number.
  const int fd = std::exchange(fd_, -1);
  return closeFile(fd) == 0 ? 0 : errno;
}

}  // namespace dravik
