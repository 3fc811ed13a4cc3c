// Files and paths on Windows: C runtime descriptors opened in binary mode from
// the UTF-16 form of the path.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwctype>
#include <system_error>
#include <utility>

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace {

// The C runtime moves at most an int's worth of bytes per call.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

// The error_code form keeps a missing or unreachable path from throwing; such a path simply
// answers false.
bool isDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Windows says "path not found" where a folder on the way is a file; Linux
// says ENOTDIR.
bool passesThroughFile(const std::filesystem::path& path) {
  std::error_code ec;
  // Walks up from the parent until the path is empty (relative) or is its own parent (a root).
  // Folders that do not exist are skipped, so the nearest ancestor that does exist decides: for
  // a\b\c.txt where a is a file, a\b is not found and a then answers true.
  for (std::filesystem::path p = path.parent_path(); !p.empty() && p != p.parent_path();
       p = p.parent_path()) {
    const std::filesystem::file_status s = std::filesystem::status(p, ec);
    if (s.type() == std::filesystem::file_type::not_found) continue;
    // An ancestor whose status cannot be read leaves ec set and counts as no file, so failure()
    // then keeps the plain ENOENT.
    return !ec && s.type() != std::filesystem::file_type::directory;
  }
  return false;
}

// A directory cannot be opened as a file: Windows says "access denied".
int failure(const std::filesystem::path& path) {
  // Copied before anything else: the checks below make system calls of their own, which may change
  // errno.
  const int err = errno;
  if (err == EACCES && isDirectory(path))
    errno = EISDIR;
  else if (err == ENOENT && passesThroughFile(path))
    errno = ENOTDIR;
  else
    errno = err;
  return -1;
}

}  // namespace

int openFileForReading(const std::filesystem::path& path) {
  // Asked before the open, so that a directory gives EISDIR without a failed open to translate.
  if (isDirectory(path)) {
    errno = EISDIR;
    return -1;
  }
  // _O_BINARY keeps CR LF pairs and Ctrl-Z bytes as they are in the file; _O_NOINHERIT keeps the
  // descriptor out of child processes.
  const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  return fd < 0 ? failure(path) : fd;
}

int createFileForWriting(const std::filesystem::path& path) {
  // An existing file loses its contents as soon as this open succeeds. The permission bits count
  // only when the file is new.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  return fd < 0 ? failure(path) : fd;
}

// Opens without _O_TRUNC, so the old contents stay until the caller empties the file, for instance
// with truncateFile(). With a non-null `created` the caller also learns whether this call made the
// file.
int openFileForReplacing(const std::filesystem::path& path, bool* created) {
  constexpr int kFlags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
  if (created != nullptr) {
    *created = false;
    // Opening and creating are two separate steps because a single open with _O_CREAT does not
    // tell which of the two happened.
    const int found = ::_wopen(path.c_str(), kFlags);
    if (found >= 0) return found;
    if (errno == ENOENT) {
      // _O_EXCL makes this fail if another process created the file since the open above, so
      // *created becomes true only for a file made here.
      const int made = ::_wopen(path.c_str(), kFlags | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
      if (made >= 0) {
        *created = true;
        return made;
      }
    }
  }
  // The only open when `created` is null. Otherwise it is the fallback: it opens a file that
  // another process made between the two attempts, and where they failed for another reason, errno
  // comes from this last call.
  const int fd = ::_wopen(path.c_str(), kFlags | _O_CREAT, _S_IREAD | _S_IWRITE);
  return fd < 0 ? failure(path) : fd;
}

// Compares identity rather than names, so two hard links to one file count as the same. A
// descriptor without a handle, or one Windows gives no information on, answers false.
bool sameFile(int fd1, int fd2) {
  const auto h1 = reinterpret_cast<HANDLE>(::_get_osfhandle(fd1));
  const auto h2 = reinterpret_cast<HANDLE>(::_get_osfhandle(fd2));
  if (h1 == INVALID_HANDLE_VALUE || h2 == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  if (!::GetFileInformationByHandle(h1, &a) || !::GetFileInformationByHandle(h2, &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Returns 0 with the lock held, 1 when someone else holds it, and -1 with errno set on other
// failures. A caller must therefore not treat every nonzero result as an error.
int lockFileExclusive(int fd) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // The zeroed OVERLAPPED starts the range at byte 0, and the two MAXDWORD halves of the length
  // stretch it over the whole file, including bytes appended later.
  OVERLAPPED at{};
  if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &at))
    return 0;
  const DWORD err = ::GetLastError();
  // With LOCKFILE_FAIL_IMMEDIATELY the call does not wait; these codes mean that the range is
  // taken, not that locking failed.
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING)
    return 1;
  errno = EIO;
  return -1;
}

int truncateFile(int fd) {
  // A device has nothing to empty (and _O_TRUNC would leave it alone).
  struct _stat64 st {};
  if (::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) return 0;
  // _chsize_s returns the error code itself instead of -1, so it is copied to errno to match the
  // other functions.
  const errno_t err = ::_chsize_s(fd, 0);
  if (err == 0) return 0;
  errno = err;
  return -1;
}

// `size` is written only for a regular file; for the other kinds it keeps the caller's value.
FileKind fileKind(int fd, std::uint64_t& size) {
  struct _stat64 st {};
  // A failed query has no result of its own: it reads as Other, just as a pipe or a console does.
  if (::_fstat64(fd, &st) != 0) return FileKind::Other;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return FileKind::Directory;
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return FileKind::Other;
  size = static_cast<std::uint64_t>(st.st_size);
  return FileKind::Regular;
}

// One call may deliver less than asked, and never more than kMaxCall: a request for 3 GiB gets at
// most 1 GiB. Callers that need all of it must loop until 0 (the end) or -1.
std::int64_t readFile(int fd, char* data, std::size_t bytes) {
  return ::_read(fd, data, static_cast<unsigned>(bytes < kMaxCall ? bytes : kMaxCall));
}

// Capped like readFile(), so a large buffer needs several calls, each continuing after the count
// returned by the one before.
std::int64_t writeFile(int fd, const char* data, std::size_t bytes) {
  return ::_write(fd, data, static_cast<unsigned>(bytes < kMaxCall ? bytes : kMaxCall));
}

int closeFile(int fd) { return ::_close(fd); }

// Makes a file named like ".stem.k3x9qa" in `folder` and returns its open descriptor. `created` is
// set only on success.
int createTemporaryFile(const std::filesystem::path& folder, const std::string& stem,
                        std::filesystem::path& created) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Names are tried in a sequence that differs between processes and calls;
  // _O_EXCL makes sure that an existing file is never taken over.
  static unsigned counter = 0;
  // The process ID sets processes apart, the tick count sets runs apart, and the counter sets
  // apart calls that fall within the same tick.
  unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^
                  static_cast<unsigned>(GetTickCount64()) ^ (++counter * 40503u);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (int c = 0; c < 6; ++c) {
      // A linear congruential step. Its low bits repeat after short periods, so the letter is
      // picked from bit 16 upwards. The 36 is the number of letters without the terminating null.
      seed = seed * 1103515245u + 12345u;
      suffix += kLetters[(seed >> 16) % 36];
    }
    // Built through pathFromText(), so `stem` is taken as UTF-8 and not in the system's ANSI code
    // page.
    std::filesystem::path name = folder / pathFromText("." + stem + "." + suffix);
    const int fd = ::_wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      created = std::move(name);  // cannot fail: the file is never left behind unknown
      return fd;
    }
    // Only a name already in use is worth another attempt; a missing folder or a refused access
    // would fail the same way each time.
    if (errno != EEXIST) return failure(name);
  }
  // Reached only after 100 names in a row were taken.
  errno = EEXIST;
  return -1;
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails (as EIO below) instead of
  // turning into a copy. `from` should therefore lie on the same volume as `to`.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  // Read at once, since isDirectory() below makes system calls that can overwrite it.
  const DWORD err = GetLastError();
  errno = err == ERROR_ACCESS_DENIED       ? (isDirectory(to) ? EISDIR : EACCES)
          : err == ERROR_FILE_NOT_FOUND    ? ENOENT
          : err == ERROR_PATH_NOT_FOUND    ? ENOENT
          : err == ERROR_SHARING_VIOLATION ? EBUSY
                                           : EIO;
  return -1;
}

int removeFile(const std::filesystem::path& path) { return ::_wunlink(path.c_str()); }

namespace {

// A name the system keeps for a device in every folder (CON, NUL, COM1,
// LPT1, CONIN$, ...; with any extension), or a path in the device namespace
// (\\.\NAME).
bool isDeviceName(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.rfind(L"\\\\.\\", 0) == 0 || text.rfind(L"//./", 0) == 0) return true;
  // Only the last component counts, up to its first dot and without trailing spaces or colons:
  // logs\nul.txt gives "nul", which becomes "NUL" and matches.
  std::wstring stem = path.filename().native();
  stem = stem.substr(0, stem.find(L'.'));
  while (!stem.empty() && (stem.back() == L' ' || stem.back() == L':')) stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* name : kNames)
    if (stem == name) return true;
  // Exactly four characters with a digit from 1 to 9: COM1 is a device, while COM0 and COM10 are
  // ordinary names.
  return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

int pathKind(const std::filesystem::path& path, PathKind& kind) {
  // Names are tested before the file system is asked, so a device answers Other whatever status()
  // would say of it.
  if (isDeviceName(path)) {
    kind = PathKind::Other;
    return 0;
  }
  std::error_code ec;
  const std::filesystem::file_status s = std::filesystem::status(path, ec);
  // Tested before `ec`, because a missing path may set the error code as well and would otherwise
  // end up as EIO.
  if (s.type() == std::filesystem::file_type::not_found) {
    if (passesThroughFile(path)) {
      errno = ENOTDIR;
      return -1;
    }
    kind = PathKind::Missing;
    return 0;
  }
  if (ec) {
    // `ec` carries a Windows error code here, not an errno value, hence the comparison with
    // ERROR_ACCESS_DENIED.
    errno = ec.value() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
  }
  kind = s.type() == std::filesystem::file_type::regular     ? PathKind::Regular
         : s.type() == std::filesystem::file_type::directory ? PathKind::Directory
                                                             : PathKind::Other;
  return 0;
}

// Opens an existing file only and returns a descriptor for reading, or -1 with errno set.
int openFileForClaim(const std::filesystem::path& path) {
  // DELETE access, as the rename that replaces the file needs it: a program
  // that holds the file open without sharing deletion (a spreadsheet that
  // shows it) refuses it now rather than after the run.
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    errno = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? EBUSY
            : err == ERROR_ACCESS_DENIED                                  ? EACCES
            : err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND  ? ENOENT
                                                                          : EIO;
    return -1;
  }
  // On success the descriptor owns the handle, and closeFile() closes both. On failure the handle
  // still belongs to this function and has to be closed here.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

// lockFileExclusive() above sets EBADF or EIO but not ENOSYS, so its failures are reported as real
// errors here.
bool locksUnsupported(int err) { return err == ENOSYS; }

// Windows refuses to rename over a file that another program holds open without sharing deletion;
// replaceFile() then fails.
bool replacesOpenFiles() { return false; }

int placeNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail. The check and the
  // move are one step, so a file that appears at the last moment is not overwritten, as it could
  // be with a separate test beforehand.
  if (MoveFileExW(from.c_str(), to.c_str(), 0) != 0) return 0;
  const DWORD err = GetLastError();
  errno = err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? EEXIST
          : err == ERROR_ACCESS_DENIED                            ? EACCES
          : err == ERROR_SHARING_VIOLATION                        ? EBUSY
          : err == ERROR_PATH_NOT_FOUND                           ? ENOENT
                                                                  : EIO;
  return -1;
}

void keepProtection(int, int) {}

namespace {

// The console's names: CON and CONOUT$ in any folder (with any extension), or
// \\.\CON and \\.\CONOUT$ in the device namespace.
bool namesConsole(const std::filesystem::path& path) {
  std::wstring name = path.native();
  if (isNamespacePath(path)) {
    // Drops the four characters of the prefix, so \\.\conout$ becomes "conout$". In this branch
    // the rest must match whole, with no extension cut off.
    name = name.substr(4);
  } else {
    name = path.filename().native();
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && (name.back() == L' ' || name.back() == L':')) name.pop_back();
  }
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name == L"CON" || name == L"CONOUT$";
}

}  // namespace

bool isStandardOutput(const std::filesystem::path& path) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A process without a console or a redirection can have a null standard handle.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  // GetConsoleMode() succeeds only on a console handle, so it serves as the test for one. A
  // console has no file identity to compare, which leaves the name.
  if (::GetConsoleMode(out, &mode)) return namesConsole(path);
  if (::GetFileType(out) != FILE_TYPE_DISK || isDeviceName(path)) return false;
  // Opened without access, only to ask which file it is.
  const HANDLE named =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A file that does not exist yet cannot be the one that standard output already writes to.
  if (named == INVALID_HANDLE_VALUE) return false;
  // The 128-bit file ID, which is unique on ReFS too, where the 64-bit index
  // of GetFileInformationByHandle may not be; the index where no file ID can
  // be had (before Windows 8).
  bool same = false;
  FILE_ID_INFO idA{};
  FILE_ID_INFO idB{};
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  // Both IDs must be had before they are compared. If either query fails, both sides fall back to
  // the index, so the two kinds of identity are never mixed.
  if (::GetFileInformationByHandleEx(named, FileIdInfo, &idA, sizeof idA) &&
      ::GetFileInformationByHandleEx(out, FileIdInfo, &idB, sizeof idB))
    same = idA.VolumeSerialNumber == idB.VolumeSerialNumber &&
           std::memcmp(idA.FileId.Identifier, idB.FileId.Identifier,
                       sizeof idA.FileId.Identifier) == 0;
  else if (::GetFileInformationByHandle(named, &a) && ::GetFileInformationByHandle(out, &b))
    same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

namespace {

// A slot in static storage with a flag that a signal handler may read. Removing the files then
// needs no allocation.
struct NotedFile {
  volatile std::sig_atomic_t used = 0;
  // Room for the longest path Windows accepts, 32767 characters, and the terminating null.
  wchar_t path[32768];
};
NotedFile gNoted[kMaxNotedFiles];

}  // namespace

void noteTemporaryFile(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // A path that does not fit is not noted, nor is one that comes when all slots are taken; neither
  // case is reported.
  if (text.size() >= std::size(gNoted[0].path)) return;
  for (NotedFile& slot : gNoted) {
    if (slot.used != 0) continue;
    // The path is copied, with its null, before `used` is set. In the other order, a removal that
    // interrupts this function could read half a path.
    std::memcpy(slot.path, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    slot.used = 1;
    return;
  }
}

void forgetTemporaryFile(const std::filesystem::path& path) {
  // Compares the exact spelling, so the path must be passed as it was noted. The flag alone frees
  // the slot; the old text stays until it is overwritten.
  for (NotedFile& slot : gNoted)
    if (slot.used != 0 && path.native() == slot.path) slot.used = 0;
}

void removeNotedFiles() noexcept {
  // Failed removals are ignored, and the slots stay marked.
  for (NotedFile& slot : gNoted)
    if (slot.used != 0) ::_wunlink(slot.path);
}

int binaryStandardOutput() {
  // In text mode the C runtime would write each LF as CR LF and so alter binary output.
  static_cast<void>(::_setmode(1, _O_BINARY));
  return 1;
}

std::string errorText(int err) {
  // glibc's words, where the Microsoft runtime words them differently or not at all.
  switch (err) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case ENOSPC:
      return "No space left on device";
    case EEXIST:
      return "File exists";
    case EINVAL:
      return "Invalid argument";
    case EIO:
      return "Input/output error";
    case EMFILE:
      return "Too many open files";
    case ENAMETOOLONG:
      return "File name too long";
    case EROFS:
      return "Read-only file system";
    case EBUSY:
      return "Device or resource busy";
    case EPIPE:
      return "Broken pipe";
    case EFBIG:
      return "File too large";
    case ENOMEM:
      return "Cannot allocate memory";
    default:
      return std::strerror(err);
  }
}

bool isNamespacePath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return text.size() >= 4 && separator(text[0]) && separator(text[1]) &&
         (text[2] == L'?' || text[2] == L'.') && separator(text[3]);
}

// True for \\server\share. A share written as \\?\UNC\server\share begins like a namespace path
// and answers false.
bool isNetworkPath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return text.size() >= 3 && separator(text[0]) && separator(text[1]) && !separator(text[2]) &&
         !isNamespacePath(path);
}

std::string pathText(const std::filesystem::path& path) {
  // u8string() gives UTF-8 whatever the ANSI code page is; the bytes are then copied unchanged
  // into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path pathFromText(const std::string& utf8) {
  // The char8_t string tells the path constructor that the bytes are UTF-8; a plain std::string
  // would be read in the ANSI code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace dravik
