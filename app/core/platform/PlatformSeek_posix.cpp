/*
 * Turns the portable starting point into lseek's whence and hands back its result, so -1 and errno
 * come straight from lseek.
 */
#include "app/core/platform/PlatformSeek.h"

#include <unistd.h>

namespace dravik {

std::int64_t seekFile(int fd, std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::Start     ? SEEK_SET
                     : from == SeekFrom::Current ? SEEK_CUR
                                                 : SEEK_END;
  return static_cast<std::int64_t>(lseek(fd, static_cast<off_t>(offset), whence));
}

}  // namespace dravik
