// Moving within an open file, as the system gives it: lseek(2) on Linux,
// _lseeki64 of the C runtime on Windows (64-bit offsets on both). Each
// system's half is a file of its own, chosen by the build.
#ifndef APP_CORE_PLATFORM_PLATFORMSEEK_H
#define APP_CORE_PLATFORM_PLATFORMSEEK_H

#include <cstdint>

namespace dravik {

/// Where seekFile() counts from.
enum class SeekFrom { Start, Current, End };

/// Moves the file position of `fd` to `offset` bytes from `from`: the new
/// position, or -1 with errno set.
std::int64_t seekFile(int fd, std::int64_t offset, SeekFrom from);

}  // namespace dravik

#endif  // APP_CORE_PLATFORM_PLATFORMSEEK_H
