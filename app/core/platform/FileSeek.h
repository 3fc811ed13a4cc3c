// Moving to a place in an open file, for the readers that read a file out of
// order (the zip archive of a workbook has its directory at its end). Each
// system's half is a file of its own (FileSeek_posix.cpp, FileSeek_windows.cpp),
// chosen by the build, over the descriptors of PlatformFile.h.
#ifndef APP_CORE_PLATFORM_FILESEEK_H
#define APP_CORE_PLATFORM_FILESEEK_H

#include <cstdint>

namespace dravik {

/// Moves the file position of `fd` to byte `offset` from the file's start
/// (64-bit on both systems): the new position, or -1 with errno set.
std::int64_t seekFile(int fd, std::int64_t offset);

}  // namespace dravik

#endif  // APP_CORE_PLATFORM_FILESEEK_H
