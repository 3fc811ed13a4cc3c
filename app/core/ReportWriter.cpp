#include "app/core/ReportWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "app/core/TextCodec.h"

namespace dravik {

namespace {

// The buffer is handed to the system once it holds this much: a report of a
// million cases goes out in about a hundred write calls.
constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

struct ReportWriter::Impl {
  std::filesystem::path path;
  int fd = -1;
  std::string buffer;  // code page 932 bytes not yet written
  std::unique_ptr<Cp932Encoder> encoder;

  // Writes the whole buffer; on failure returns errno and keeps what is unwritten.
  int writeOut() noexcept {
    std::size_t done = 0;
    int err = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer.erase(0, done);
    return err;
  }

  [[noreturn]] void raiseWriteError(int err) const {
    throw ReportError("cannot write the report file " + quoted(path) + ": " + std::strerror(err));
  }
};

ReportWriter::ReportWriter() : impl_(new Impl) {}

ReportWriter::~ReportWriter() {
  if (impl_->fd >= 0) {
    static_cast<void>(impl_->writeOut());  // a destructor cannot report it; close() does
    ::close(impl_->fd);
  }
  delete impl_;
}

void ReportWriter::open(const std::filesystem::path& path) {
  close();
  if (!impl_->encoder) impl_->encoder = std::make_unique<Cp932Encoder>();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw ReportError("cannot create the report file " + quoted(path) + ": " +
                      std::strerror(errno));
  impl_->fd = fd;
  impl_->path = path;
  impl_->buffer.clear();
  impl_->buffer.reserve(kFlushThreshold + (kFlushThreshold >> 2));
}

bool ReportWriter::isOpen() const { return impl_->fd >= 0; }

const std::filesystem::path& ReportWriter::path() const { return impl_->path; }

void ReportWriter::write(std::string_view utf8) {
  if (impl_->fd < 0) throw ReportError("the report file is not open");
  impl_->encoder->append(impl_->buffer, utf8);
  if (impl_->buffer.size() >= kFlushThreshold) flush();
}

void ReportWriter::writeLine(std::string_view utf8) {
  if (impl_->fd < 0) throw ReportError("the report file is not open");
  impl_->encoder->append(impl_->buffer, utf8);
  impl_->buffer += "\r\n";
  if (impl_->buffer.size() >= kFlushThreshold) flush();
}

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
  impl_->buffer.clear();
  const int closeErr = ::close(impl_->fd) == 0 ? 0 : errno;
  impl_->fd = -1;
  if (writeErr != 0) impl_->raiseWriteError(writeErr);
  if (closeErr != 0 && closeErr != EINTR)
    throw ReportError("cannot close the report file " + quoted(impl_->path) + ": " +
                      std::strerror(closeErr));
}

}  // namespace dravik
