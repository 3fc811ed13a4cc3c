// Files and paths as the system gives them. On Linux a file is a descriptor of
// open(2); on Windows a C runtime descriptor opened in binary mode (no CR LF
// translation, no stop at byte 0x1A) from the UTF-16 form of the path. Paths
// cross into and out of the program as UTF-8 on both. Each system's half is a
// file of its own (PlatformFile_posix.cpp, PlatformFile_windows.cpp), chosen
// by the build.
#ifndef APP_CORE_PLATFORM_PLATFORMFILE_H
#define APP_CORE_PLATFORM_PLATFORMFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace dravik {

/// Opens `path` for reading, not inherited by child processes. Returns the
/// descriptor, or -1 with errno set; a directory gives EISDIR on both systems.
int openFileForReading(const std::filesystem::path& path);

/// Creates `path` for writing, or empties the file that has that name (mode
/// 0666 less the umask on Linux). Returns the descriptor, or -1 with errno set:
/// a directory gives EISDIR, a path through a file ENOTDIR, on both systems.
int createFileForWriting(const std::filesystem::path& path);

/// Opens `path` for writing, creating it when it is missing but leaving what it
/// holds (mode 0666 less the umask on Linux): the report is checked and locked
/// through this descriptor before truncateFile() empties it. Returns the
/// descriptor, or -1 with errno set, with the errors of createFileForWriting.
/// `created`, when given, is set to whether this call made the file (a name
/// that a symbolic link leads to counts as found), so that a file refused
/// after all can be removed again.
int openFileForReplacing(const std::filesystem::path& path, bool* created = nullptr);

/// Whether the two open files are one file: the same device and inode on
/// Linux, the same volume serial number and file index on Windows.
bool sameFile(int fd1, int fd2);

/// Takes an exclusive lock on the whole of `fd` without waiting (flock on
/// Linux, LockFileEx on Windows): 0, 1 when another open file description or
/// process holds a lock on it, or -1 with errno set (never EINTR). The lock
/// ends when `fd` is closed.
int lockFileExclusive(int fd);

/// Empties the open file `fd` when it is a regular file (a device or a pipe is
/// left as it is): 0, or -1 with errno set (never EINTR).
int truncateFile(int fd);

/// What `fd` refers to: a regular file (with its size in bytes), a directory,
/// or something else (a device, a pipe), or nothing known.
enum class FileKind { Regular, Directory, Other };
FileKind fileKind(int fd, std::uint64_t& size);

/// One read or write call: the bytes moved (0 at the end of the input), or -1
/// with errno set. A call may move fewer bytes than asked for; a call that a
/// signal interrupted before it moved anything is made again, so EINTR never
/// comes back.
std::int64_t readFile(int fd, char* data, std::size_t bytes);
std::int64_t writeFile(int fd, const char* data, std::size_t bytes);

/// Closes `fd`: 0, or -1 with errno set. A close that a signal interrupted
/// counts as done: the descriptor is released either way, and it is never
/// closed twice.
int closeFile(int fd);

/// Creates a new file with a name of its own in `folder`, named after `stem`
/// (".STEM.XXXXXX" with six characters chosen to make it new), for writing
/// and not inherited by child processes, with the permissions a new file gets
/// (0666 less the umask on Linux). Returns the descriptor and sets `created`,
/// or returns -1 with errno set.
int createTemporaryFile(const std::filesystem::path& folder, const std::string& stem,
                        std::filesystem::path& created);

/// Renames `from` to `to`, replacing a file of that name in one step: 0, or -1
/// with errno set.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes the file `path`: 0, or -1 with errno set.
int removeFile(const std::filesystem::path& path);

/// What `path` names once symbolic links are followed: nothing yet, a regular
/// file, a directory, or something else (a device, a FIFO, a socket; on
/// Windows also a device name such as CON or NUL).
enum class PathKind { Missing, Regular, Directory, Other };
/// Sets `kind`: 0, or -1 with errno set for a path that cannot be looked at
/// (a missing name is no failure; a path through a file gives ENOTDIR).
int pathKind(const std::filesystem::path& path, PathKind& kind);

/// Opens the existing regular file `path` only to hold a lock on it while a
/// new file is made to replace it; the file is not changed. Returns the
/// descriptor, or -1 with errno set; on Windows EBUSY when another program
/// holds the file open without letting it be replaced.
int openFileForClaim(const std::filesystem::path& path);

/// Whether `err` (of lockFileExclusive) says that the file system keeps no
/// locks (ENOLCK, EOPNOTSUPP, ENOSYS), as some network file systems do.
bool locksUnsupported(int err);

/// Whether a file may be renamed over while this process holds it open (true
/// on POSIX systems; on Windows the claim is released just before).
bool replacesOpenFiles();

/// Renames `from` to `to` when no file has that name: 0, or -1 with errno set,
/// EEXIST when one has it by now.
int placeNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

/// Gives the open file `to` the permission bits of the open file `from`, and
/// its owner and group where the system permits (each is tried; a refusal
/// changes nothing). Does nothing on Windows.
void keepProtection(int from, int to);

/// Whether the file `path` names is this process's standard output: the same
/// file (device and inode on Linux, volume serial number and file index on
/// Windows), or on Windows the console (CON, CONOUT$, \\.\CON) when standard
/// output is the console.
bool isStandardOutput(const std::filesystem::path& path);

/// The longest file name, in bytes of its UTF-8 form, that the system takes
/// in a folder: 255 (UTF-16 units on Windows, 255 as well).
inline constexpr std::size_t kMaxFileNameBytes = 255;

/// Temporary files the process is writing: noted when created, forgotten when
/// renamed into place or removed, and removed by removeNotedFiles(), which a
/// signal handler may call (it only unlinks). At most kMaxNotedFiles at once;
/// a further one is not noted.
inline constexpr int kMaxNotedFiles = 4;
void noteTemporaryFile(const std::filesystem::path& path);
void forgetTemporaryFile(const std::filesystem::path& path);
void removeNotedFiles() noexcept;

/// The descriptor of standard output, set to pass bytes unchanged (Windows
/// would otherwise turn LF into CR LF there).
int binaryStandardOutput();

/// The system's text for an errno value, worded as on Linux on both systems.
std::string errorText(int err);

/// Whether `path` is in the system's device namespace, which takes a path as
/// it stands: on Windows one that begins with \\?\ (past the 260-character
/// limit) or \\.\ (a device such as \\.\NUL), with either separator; never
/// on Linux. Such a path is neither completed nor normalized: it is opened and
/// shown as the user gave it.
bool isNamespacePath(const std::filesystem::path& path);

/// Whether `path` names a file on a network share by its UNC path
/// (\\server\share\..., with either separator) on Windows; never on Linux,
/// where "//server" is "/server". The system completes such a path itself,
/// from the share, never from the working folder's drive.
bool isNetworkPath(const std::filesystem::path& path);

/// The path as UTF-8 text, for messages and the report.
std::string pathText(const std::filesystem::path& path);

/// The path that the UTF-8 text names.
std::filesystem::path pathFromText(const std::string& utf8);

}  // namespace dravik

#endif  // APP_CORE_PLATFORM_PLATFORMFILE_H
