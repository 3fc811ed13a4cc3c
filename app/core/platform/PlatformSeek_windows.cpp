/*
 * Maps the starting point to the C runtime's SEEK constants and returns the 64-bit result of
 * _lseeki64, -1 included, unchanged.
 */
#include "app/core/platform/PlatformSeek.h"

#include <io.h>

#include <cstdio>

namespace dravik {

std::int64_t seekFile(int fd, std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::Start     ? SEEK_SET
                     : from == SeekFrom::Current ? SEEK_CUR
                                                 : SEEK_END;
  return _lseeki64(fd, offset, whence);
}

}  // namespace dravik
