#include "app/core/report/ReportWriter.h"

#include <cerrno>
#include <memory>
#include <string>

#include "app/core/platform/PlatformFile.h"
#include "app/core/report/RowComposer.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

struct ReportWriter::Impl {
  std::filesystem::path path;
  FileHandle file;
  BufferedOutput out{kReportFile};
  std::unique_ptr<Cp932Encoder> encoder;
  bool locksUnsupported = false;

  void requireOpen() const {
    if (!file.isOpen()) throw ReportError("the report file is not open");
  }
};

ReportWriter::ReportWriter() : impl_(new Impl) {}

ReportWriter::~ReportWriter() {
  // A destructor cannot report a failed write; close() does.
  if (impl_->file.isOpen()) static_cast<void>(impl_->out.tryFlush());
  delete impl_;
}

void ReportWriter::open(const std::filesystem::path& path, int inputFd) {
  close();
  if (!impl_->encoder) impl_->encoder = std::make_unique<Cp932Encoder>();
  bool created = false;
  FileHandle file(openFileForReplacing(path, &created));
  if (!file.isOpen())
    throw ReportError(fileFailureText(kReportFile, "create", path, errorText(errno)));
  // A file this call made and then refused goes again: no empty report is left.
  const auto refuse = [&](const std::string& message) {
    if (created) {
      static_cast<void>(file.close());
      removeFile(path);
    }
    throw ReportError(message);
  };
  // Compared by the open files, not by their names: a name can be made to
  // point elsewhere between a check and the opening, an open file cannot.
  if (inputFd >= 0 && sameFile(file.get(), inputFd))
    refuse(sameFileRefusal(kReportFile, path, kInputFile));
  // Only a regular file is locked: a device such as /dev/null is written by
  // any number of runs at once, and its lock would be shared by all of them.
  std::uint64_t size = 0;
  impl_->locksUnsupported = false;
  if (fileKind(file.get(), size) == FileKind::Regular) {
    const int locked = lockFileExclusive(file.get());
    if (locked > 0) refuse(busyRefusal(kReportFile, path, false));
    if (locked < 0) {
      if (!dravik::locksUnsupported(errno))
        refuse(fileFailureText(kReportFile, "lock", path, errorText(errno)));
      impl_->locksUnsupported = true;
    }
  }
  if (truncateFile(file.get()) != 0)
    refuse(fileFailureText(kReportFile, "create", path, errorText(errno)));
  // The writer holds the emptied file before its buffer is made: a failure to
  // make it leaves an open, empty report for the front end to name.
  impl_->file = std::move(file);
  impl_->path = path;
  impl_->encoder->forgetReplaced();
  impl_->out.start(impl_->file.get(), path);
}

bool ReportWriter::isOpen() const { return impl_->file.isOpen(); }

bool ReportWriter::locksUnsupported() const { return impl_->locksUnsupported; }

const std::filesystem::path& ReportWriter::path() const { return impl_->path; }

void ReportWriter::writeLine(std::string_view utf8) {
  impl_->requireOpen();
  // The encoded text never needs more bytes than its UTF-8 form, for example 2 instead of 3 for a
  // full-width character; the 2 extra are for CR LF.
  impl_->out.commit(RowComposer::composeLine(impl_->out.room(utf8.size() + 2), utf8, *this));
}

char* ReportWriter::reserve(std::size_t bytes) {
  impl_->requireOpen();
  return impl_->out.room(bytes);
}

// Relies on the open check made by the reserve() before it.
void ReportWriter::commit(char* end) { impl_->out.commit(end); }

char* ReportWriter::encode(char* out, std::string_view utf8) {
  return impl_->encoder->encode(out, utf8);
}

const ReplacedCharacters& ReportWriter::replacedCharacters() const {
  // Stands in until the first open() makes an encoder.
  static const ReplacedCharacters none;
  return impl_->encoder ? impl_->encoder->replaced() : none;
}

void ReportWriter::forgetReplacedCharacters() {
  if (impl_->encoder) impl_->encoder->forgetReplaced();
}

std::uint64_t ReportWriter::bytesWritten() const { return impl_->out.bytesWritten(); }

std::chrono::nanoseconds ReportWriter::writeTime() const { return impl_->out.writeTime(); }

void ReportWriter::flush() {
  if (impl_->file.isOpen()) impl_->out.flush();
}

bool ReportWriter::tryFlush() noexcept {
  // With no open file there is nothing left unwritten, which counts as success.
  if (!impl_->file.isOpen()) return true;
  return impl_->out.tryFlush() == 0;
}

void ReportWriter::close() {
  if (!impl_->file.isOpen()) return;
  const int writeErr = impl_->out.tryFlush();
  impl_->out.stop();
  const int closeErr = impl_->file.close();
  if (writeErr != 0) impl_->out.raiseWriteError(writeErr);
  if (closeErr != 0)
    throw ReportError(fileFailureText(kReportFile, "close", impl_->path, errorText(closeErr)));
}

}  // namespace dravik
