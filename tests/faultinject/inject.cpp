// A library preloaded into dravik-convert (LD_PRELOAD) that makes one call
// fail: the Nth open, read or write of a file, or the Nth allocation, as
// DRAVIK_FAULT="KIND:N" asks (KIND one of open, read, write, alloc). Every
// other call goes on to the real function. Reads and writes count only file
// descriptors above 2, so the messages on standard error always get out; opens
// count every path. The C library's streams (the workbook library writes
// through them) count as well: opening one is an open, fread a read, and
// fwrite, fputs, fputc and fprintf each a write, since the C library's own
// calls of open, read and write are not seen here. A failed open says EMFILE,
// a read EIO, a write ENOSPC (a stream is also marked as failed, as a real
// failure marks it); a failed allocation throws std::bad_alloc. DRAVIK_NO_LOCKS=ERRNO (ENOLCK,
// EOPNOTSUPP or ENOSYS) makes every flock fail with that error, as on a file
// system that keeps no locks. When the call fails, a line naming
// it is appended to the file DRAVIK_FAULT_LOG, so a driver knows that the run
// got that far; a run without that line ended before its Nth call.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum Kind { kNone, kOpen, kRead, kWrite, kAlloc };

struct Plan {
  Kind kind = kNone;
  long target = 0;
  const char* log = nullptr;
};

// Read once, before the program's own code runs; getenv does not allocate.
Plan readPlan() {
  Plan plan;
  const char* request = std::getenv("DRAVIK_FAULT");
  if (request == nullptr) return plan;
  const struct {
    const char* name;
    Kind kind;
  } names[] = {{"open:", kOpen}, {"read:", kRead}, {"write:", kWrite}, {"alloc:", kAlloc}};
  for (const auto& n : names)
    if (std::strncmp(request, n.name, std::strlen(n.name)) == 0) {
      plan.kind = n.kind;
      plan.target = std::strtol(request + std::strlen(n.name), nullptr, 10);
    }
  plan.log = std::getenv("DRAVIK_FAULT_LOG");
  return plan;
}

const Plan& plan() {
  static const Plan p = readPlan();
  return p;
}

std::atomic<long> counts[5];

// Calls are counted from the start of main: what the C and C++ runtimes do
// before it (loading, static initialization) is not the program's to handle.
std::atomic<bool> mainStarted{false};

using Main = int (*)(int, char**, char**);
Main realMain = nullptr;

int countingMain(int argc, char** argv, char** envp) {
  mainStarted = true;
  return realMain(argc, argv, envp);
}

// Writes the log line with the raw system calls, so that nothing here is
// counted or allocates.
void logFailure(const char* what, long n) {
  if (plan().log == nullptr) return;
  char line[96];
  const int length = std::snprintf(line, sizeof line, "%s #%ld\n", what, n);
  const long fd =
      syscall(SYS_openat, AT_FDCWD, plan().log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (length > 0) static_cast<void>(syscall(SYS_write, fd, line, static_cast<std::size_t>(length)));
  syscall(SYS_close, fd);
}

// True when this call is the one to fail.
bool failsNow(Kind kind, const char* what) {
  if (plan().kind != kind || !mainStarted) return false;
  const long n = ++counts[kind];
  if (n != plan().target) return false;
  logFailure(what, n);
  return true;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool hasMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

extern "C" {

// The C runtime's entry calls main through this: main is wrapped so that
// counting starts with it.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  static const Start real = next<Start>("__libc_start_main");
  realMain = main;
  return real(countingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

// A file system that keeps no locks, when DRAVIK_NO_LOCKS names its error.
int flock(int fd, int operation) {
  static const int error = [] {
    const char* name = std::getenv("DRAVIK_NO_LOCKS");
    if (name == nullptr) return 0;
    if (std::strcmp(name, "ENOLCK") == 0) return ENOLCK;
    if (std::strcmp(name, "EOPNOTSUPP") == 0) return EOPNOTSUPP;
    if (std::strcmp(name, "ENOSYS") == 0) return ENOSYS;
    return 0;
  }();
  if (error != 0) {
    errno = error;
    return -1;
  }
  static const auto real = next<int (*)(int, int)>("flock");
  return real(fd, operation);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (hasMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return -1;
  }
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (hasMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return -1;
  }
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (hasMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return -1;
  }
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (hasMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return -1;
  }
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  return real(dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (fd > 2 && failsNow(kRead, "read")) {
    errno = EIO;
    return -1;
  }
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (fd > 2 && failsNow(kWrite, "write")) {
    errno = ENOSPC;
    return -1;
  }
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buffer, count);
}

// The C library's streams. A stream's failure also sets its error
// indicator, which ferror() reads, as glibc's own failed writes do.
namespace {

constexpr int kStreamError = 0x20;  // glibc's _IO_ERR_SEEN

bool streamFails(FILE* stream, Kind kind, const char* what) {
  if (stream == nullptr || fileno(stream) <= 2 || !failsNow(kind, what)) return false;
  stream->_flags |= kStreamError;
  errno = kind == kRead ? EIO : ENOSPC;
  return true;
}

}  // namespace

FILE* fopen(const char* path, const char* mode) {
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return nullptr;
  }
  static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return nullptr;
  }
  static const auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
  return real(path, mode);
}

FILE* fdopen(int fd, const char* mode) {
  if (failsNow(kOpen, "open")) {
    errno = EMFILE;
    return nullptr;
  }
  static const auto real = next<FILE* (*)(int, const char*)>("fdopen");
  return real(fd, mode);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  if (streamFails(stream, kRead, "read")) return 0;
  static const auto real = next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  return real(buffer, size, count, stream);
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (streamFails(stream, kWrite, "write")) return 0;
  static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  return real(buffer, size, count, stream);
}

int fputs(const char* text, FILE* stream) {
  if (streamFails(stream, kWrite, "write")) return EOF;
  static const auto real = next<int (*)(const char*, FILE*)>("fputs");
  return real(text, stream);
}

int fputc(int c, FILE* stream) {
  if (streamFails(stream, kWrite, "write")) return EOF;
  static const auto real = next<int (*)(int, FILE*)>("fputc");
  return real(c, stream);
}

int fprintf(FILE* stream, const char* format, ...) {
  if (streamFails(stream, kWrite, "write")) return -1;
  va_list args;
  va_start(args, format);
  const int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

}  // extern "C"

// Allocation: the throwing forms of operator new. The nothrow forms and
// operator delete are left to the runtime (they call these or free).
namespace {

void* allocate(std::size_t bytes) {
  if (failsNow(kAlloc, "alloc")) throw std::bad_alloc();
  using New = void* (*)(std::size_t);
  static const New real = next<New>("_Znwm");
  return real(bytes);
}

void* allocateArray(std::size_t bytes) {
  if (failsNow(kAlloc, "alloc")) throw std::bad_alloc();
  using New = void* (*)(std::size_t);
  static const New real = next<New>("_Znam");
  return real(bytes);
}

void* allocateAligned(std::size_t bytes, std::align_val_t align) {
  if (failsNow(kAlloc, "alloc")) throw std::bad_alloc();
  using New = void* (*)(std::size_t, std::align_val_t);
  static const New real = next<New>("_ZnwmSt11align_val_t");
  return real(bytes, align);
}

void* allocateAlignedArray(std::size_t bytes, std::align_val_t align) {
  if (failsNow(kAlloc, "alloc")) throw std::bad_alloc();
  using New = void* (*)(std::size_t, std::align_val_t);
  static const New real = next<New>("_ZnamSt11align_val_t");
  return real(bytes, align);
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocateArray(bytes); }
void* operator new(std::size_t bytes, std::align_val_t align) {
  return allocateAligned(bytes, align);
}
void* operator new[](std::size_t bytes, std::align_val_t align) {
  return allocateAlignedArray(bytes, align);
}
