// Moving in an open file on Linux and other POSIX systems: lseek(2), whose
// offsets are 64-bit on 64-bit systems.
#include "app/core/platform/FileSeek.h"

#include <unistd.h>

namespace dravik {

std::int64_t seekFile(int fd, std::int64_t offset) {
  return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(offset), SEEK_SET));
}

}  // namespace dravik
