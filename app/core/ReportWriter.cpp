#include "app/core/ReportWriter.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/core/LargeMemory.h"
#include "app/core/PlatformFile.h"
#include "app/core/RowComposer.h"
#include "app/core/TextCodec.h"

namespace dravik {

namespace {

// The buffer is handed to the system once it holds this much: a report of a
// million cases goes out in about four hundred write calls, from a buffer
// that stays in the processor's cache.
constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;
// Room beyond the threshold, so that a line seldom makes the buffer grow.
constexpr std::size_t kSlack = std::size_t{1} << 16;

std::string quoted(const std::filesystem::path& path) { return "\"" + pathText(path) + "\""; }

}  // namespace

struct ReportWriter::Impl {
  std::filesystem::path path;
  int fd = -1;
  // Code page 932 bytes not yet written: data[0 .. size).
  LargeArray<char> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::unique_ptr<Cp932Encoder> encoder;
  std::uint64_t written = 0;
  std::chrono::nanoseconds writeTime{0};

  // Room for `bytes` more bytes; a line longer than the slack grows the buffer.
  char* room(std::size_t bytes) {
    if (capacity - size < bytes) {
      std::size_t newCapacity = capacity * 2;
      if (newCapacity < size + bytes) newCapacity = size + bytes;
      LargeArray<char> grown(newCapacity, 1);
      if (size > 0) std::memcpy(grown.data(), data.data(), size);
      data = std::move(grown);
      capacity = newCapacity;
    }
    return data.data() + size;
  }

  // Writes the whole buffer; on failure returns errno and keeps what is unwritten.
  int writeOut() noexcept {
    std::size_t done = 0;
    int err = 0;
    const auto start = std::chrono::steady_clock::now();
    while (done < size) {
      const std::int64_t n = writeFile(fd, data.data() + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    writeTime += std::chrono::steady_clock::now() - start;
    written += done;
    if (done > 0 && done < size) std::memmove(data.data(), data.data() + done, size - done);
    size -= done;
    return err;
  }

  [[noreturn]] void raiseWriteError(int err) const {
    throw ReportError("cannot write the report file " + quoted(path) + ": " + errorText(err));
  }

  void requireOpen() const {
    if (fd < 0) throw ReportError("the report file is not open");
  }
};

ReportWriter::ReportWriter() : impl_(new Impl) {}

ReportWriter::~ReportWriter() {
  if (impl_->fd >= 0) {
    static_cast<void>(impl_->writeOut());  // a destructor cannot report it; close() does
    closeFile(impl_->fd);
  }
  delete impl_;
}

void ReportWriter::open(const std::filesystem::path& path, int inputFd) {
  close();
  if (!impl_->encoder) impl_->encoder = std::make_unique<Cp932Encoder>();
  const int fd = openFileForReplacing(path);
  if (fd < 0)
    throw ReportError("cannot create the report file " + quoted(path) + ": " + errorText(errno));
  // Compared by the open files, not by their names: a name can be made to
  // point elsewhere between a check and the opening, an open file cannot.
  if (inputFd >= 0 && sameFile(fd, inputFd)) {
    closeFile(fd);
    throw ReportError("the report file " + quoted(path) +
                      " is the input data file itself; choose another name for the report "
                      "(the input file was left unchanged)");
  }
  const int locked = lockFileExclusive(fd);
  if (locked != 0) {
    const int err = errno;
    closeFile(fd);
    if (locked > 0)
      throw ReportError("the report file " + quoted(path) +
                        " is being written by another run; wait for it to end or choose another "
                        "name for the report (the file was left unchanged)");
    throw ReportError("cannot lock the report file " + quoted(path) + ": " + errorText(err));
  }
  if (truncateFile(fd) != 0) {
    const int err = errno;
    closeFile(fd);
    throw ReportError("cannot create the report file " + quoted(path) + ": " + errorText(err));
  }
  impl_->fd = fd;
  impl_->path = path;
  impl_->encoder->forgetReplaced();
  impl_->size = 0;
  impl_->written = 0;
  impl_->writeTime = std::chrono::nanoseconds{0};
  if (impl_->capacity < kFlushThreshold + kSlack) {
    impl_->data = LargeArray<char>(kFlushThreshold + kSlack, 1);
    impl_->capacity = kFlushThreshold + kSlack;
  }
}

bool ReportWriter::isOpen() const { return impl_->fd >= 0; }

const std::filesystem::path& ReportWriter::path() const { return impl_->path; }

void ReportWriter::writeLine(std::string_view utf8) {
  impl_->requireOpen();
  char* const end = RowComposer::composeLine(impl_->room(utf8.size() + 2), utf8, *this);
  impl_->size = static_cast<std::size_t>(end - impl_->data.data());
  if (impl_->size >= kFlushThreshold) flush();
}

char* ReportWriter::reserve(std::size_t bytes) {
  impl_->requireOpen();
  return impl_->room(bytes);
}

void ReportWriter::commit(char* end) {
  impl_->size = static_cast<std::size_t>(end - impl_->data.data());
  if (impl_->size >= kFlushThreshold) flush();
}

char* ReportWriter::encode(char* out, std::string_view utf8) {
  return impl_->encoder->encode(out, utf8);
}

const ReplacedCharacters& ReportWriter::replacedCharacters() const {
  static const ReplacedCharacters none;
  return impl_->encoder ? impl_->encoder->replaced() : none;
}

void ReportWriter::forgetReplacedCharacters() {
  if (impl_->encoder) impl_->encoder->forgetReplaced();
}

std::uint64_t ReportWriter::bytesWritten() const { return impl_->written; }

std::chrono::nanoseconds ReportWriter::writeTime() const { return impl_->writeTime; }

void ReportWriter::flush() {
  if (impl_->fd < 0) return;
  const int err = impl_->writeOut();
  if (err != 0) impl_->raiseWriteError(err);
}

bool ReportWriter::tryFlush() noexcept {
  if (impl_->fd < 0) return true;
  return impl_->writeOut() == 0;
}

void ReportWriter::close() {
  if (impl_->fd < 0) return;
  const int writeErr = impl_->writeOut();
  impl_->size = 0;
  const int closeErr = closeFile(impl_->fd) == 0 ? 0 : errno;
  impl_->fd = -1;
  if (writeErr != 0) impl_->raiseWriteError(writeErr);
  if (closeErr != 0 && closeErr != EINTR)
    throw ReportError("cannot close the report file " + quoted(impl_->path) + ": " +
                      errorText(closeErr));
}

}  // namespace dravik
