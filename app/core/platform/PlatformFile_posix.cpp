// Files and paths on Linux and other POSIX systems: descriptors of open(2).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/core/platform/PlatformFile.h"

namespace dravik {

namespace {

// Repeats a call that a signal interrupted before it did anything (EINTR):
// the one place where the program waits out an interruption.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace

int openFileForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int createFileForWriting(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int openFileForReplacing(const std::filesystem::path& path, bool* created) {
  if (created == nullptr) return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  *created = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made >= 0) {
    *created = true;
    return made;
  }
  // A name made meanwhile, or a symbolic link to a name not there yet.
  if (errno != EEXIST) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool sameFile(int fd1, int fd2) {
  struct stat a {};
  struct stat b {};
  if (::fstat(fd1, &a) != 0 || ::fstat(fd2, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockFileExclusive(int fd) {
  if (retryInterrupted([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
  return errno == EWOULDBLOCK ? 1 : -1;
}

int truncateFile(int fd) {
  // A device or a pipe has nothing to empty (and O_TRUNC would leave it alone).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) return 0;
  // Nor has an empty file, such as a report just created. Truncating it anyway
  // is not free: ext4 marks a file truncated to length 0 to have its data
  // written out when it is closed (auto_da_alloc), which makes closing a new
  // report of hundreds of megabytes wait for that write-out, where O_TRUNC on a
  // new file never did.
  if (S_ISREG(st.st_mode) && st.st_size == 0) return 0;
  return retryInterrupted([fd] { return ::ftruncate(fd, 0); });
}

FileKind fileKind(int fd, std::uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileKind::Other;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  if (!S_ISREG(st.st_mode)) return FileKind::Other;
  size = static_cast<std::uint64_t>(st.st_size);
  return FileKind::Regular;
}

std::int64_t readFile(int fd, char* data, std::size_t bytes) {
  return retryInterrupted([&] { return ::read(fd, data, bytes); });
}

std::int64_t writeFile(int fd, const char* data, std::size_t bytes) {
  return retryInterrupted([&] { return ::write(fd, data, bytes); });
}

int closeFile(int fd) {
  // Never repeated: Linux has released the descriptor even when close() says
  // EINTR, and a second close could end a file another thread just opened.
  // Nothing is lost then: the data were written before.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return -1;
}

int createTemporaryFile(const std::filesystem::path& folder, const std::string& stem,
                        std::filesystem::path& created) {
  std::string name = (folder / ("." + stem + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp gives 0600; a new file gets what the umask leaves of 0666. The
  // owner can read and write it either way, so a failure changes nothing.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  static_cast<void>(::fchmod(fd, 0666 & ~mask));
  try {
    created = name;
  } catch (...) {
    // Out of memory: no file is left behind that the caller does not know of.
    ::unlink(name.c_str());
    ::close(fd);
    throw;
  }
  return fd;
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str());
}

int removeFile(const std::filesystem::path& path) { return ::unlink(path.c_str()); }

int pathKind(const std::filesystem::path& path, PathKind& kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return -1;
    kind = PathKind::Missing;
    return 0;
  }
  kind = S_ISREG(st.st_mode)   ? PathKind::Regular
         : S_ISDIR(st.st_mode) ? PathKind::Directory
                               : PathKind::Other;
  return 0;
}

int openFileForClaim(const std::filesystem::path& path) {
  // Read access is enough for a lock; a file the user may only write is
  // opened for writing, and O_NONBLOCK keeps the open from waiting should
  // the name have become a FIFO meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  return fd;
}

bool locksUnsupported(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
}

bool replacesOpenFiles() { return true; }

int placeNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without that kind of rename: a hard link fails just as
  // well when the name exists.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return -1;
  return ::rename(from.c_str(), to.c_str());
}

void keepProtection(int from, int to) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return;
  // Owner and group first: a change of owner may clear the set-user-ID bits,
  // which the mode then restores where they were.
  if (::fchown(to, st.st_uid, st.st_gid) != 0) static_cast<void>(::fchown(to, -1, st.st_gid));
  static_cast<void>(::fchmod(to, st.st_mode & 07777));
}

bool isStandardOutput(const std::filesystem::path& path) {
  struct stat a {};
  struct stat b {};
  if (::stat(path.c_str(), &a) != 0 || ::fstat(STDOUT_FILENO, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// The noted temporary files, in storage that a signal handler can read: a
// slot is filled before it is marked used, and unmarked before it is reused.
struct NotedFile {
  volatile std::sig_atomic_t used = 0;
  char path[4096];
};
NotedFile gNoted[kMaxNotedFiles];

}  // namespace

void noteTemporaryFile(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= sizeof gNoted[0].path) return;
  for (NotedFile& slot : gNoted) {
    if (slot.used != 0) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return;
  }
}

void forgetTemporaryFile(const std::filesystem::path& path) {
  for (NotedFile& slot : gNoted)
    if (slot.used != 0 && path.native() == slot.path) slot.used = 0;
}

void removeNotedFiles() noexcept {
  for (NotedFile& slot : gNoted)
    if (slot.used != 0) ::unlink(slot.path);
}

int binaryStandardOutput() { return STDOUT_FILENO; }

std::string errorText(int err) { return std::strerror(err); }

bool isNamespacePath(const std::filesystem::path&) { return false; }

bool isNetworkPath(const std::filesystem::path&) { return false; }

std::string pathText(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path pathFromText(const std::string& utf8) { return std::filesystem::path(utf8); }

}  // namespace dravik
