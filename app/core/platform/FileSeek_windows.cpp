// Moving in an open file on Windows: the C runtime's 64-bit _lseeki64 (its
// _lseek takes a 32-bit long, which ends at 2 GiB).
#include "app/core/platform/FileSeek.h"

#include <io.h>
#include <stdio.h>

namespace dravik {

std::int64_t seekFile(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET); }

}  // namespace dravik
