#include "app/core/platform/FileOutput.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

const char* fileName(RunFile file) {
  switch (file) {
    case RunFile::Input:
      return "the input data file";
    case RunFile::Report:
      return "the report file";
    case RunFile::Workbook:
      return "the workbook";
    case RunFile::Model:
      return "the model file";
    case RunFile::Table:
      break;
  }
  return "the results table";
}

// The noun of "choose another name for the ...".
const char* fileNoun(RunFile file) {
  switch (file) {
    case RunFile::Input:
      return "input";
    case RunFile::Report:
      return "report";
    case RunFile::Workbook:
      return "workbook";
    case RunFile::Model:
      return "model file";
    case RunFile::Table:
      break;
  }
  return "table";
}

}  // namespace

bool namesSameFile(const fs::path& path, const fs::path& other) {
  std::error_code ec;
  if (fs::equivalent(path, other, ec)) return true;
  if (fs::exists(path, ec) && fs::exists(other, ec)) return false;
  const fs::path a = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(other, ec);
  return !ec && a == b;
}

std::string sameFileRefusal(RunFile role, const fs::path& path, RunFile other) {
  std::string text = std::string(fileName(role)) + " " + quotedPath(path) + " is " +
                     fileName(other) + " itself; choose another name for the " + fileNoun(role);
  if (other == RunFile::Input) text += " (the input file was left unchanged)";
  return text;
}

std::string appliedModelRefusal(RunFile role, const fs::path& path) {
  return std::string(fileName(role)) + " " + quotedPath(path) +
         " is the model file to convert with; choose another name for the " + fileNoun(role);
}

std::string fileFailureText(RunFile role, std::string_view action, const fs::path& path,
                            std::string_view reason) {
  std::string text = "cannot ";
  text += action;
  text += " ";
  text += fileName(role);
  text += " " + quotedPath(path) + ": ";
  text += reason;
  return text;
}

std::string busyRefusal(RunFile role, const fs::path& path, bool openElsewhere) {
  std::string text = std::string(fileName(role)) + " " + quotedPath(path);
  if (openElsewhere)
    text += " cannot be replaced: it may be open in another program; close it there";
  else
    text += " is being written by another run; wait for it to end";
  return text + " or choose another name for the " + fileNoun(role) +
         " (the file was left unchanged)";
}

void raiseFileError(RunFile role, const std::string& message) {
  switch (role) {
    case RunFile::Table:
      throw TableError(message);
    case RunFile::Model:
      throw ModelSaveError(message);
    case RunFile::Workbook:
      throw WorkbookSaveError(message);
    case RunFile::Input:
    case RunFile::Report:
      break;
  }
  throw ReportError(message);
}

FileHandle::~FileHandle() { static_cast<void>(close()); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileHandle::close() noexcept {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  return closeFile(fd) == 0 ? 0 : errno;
}

void BufferedOutput::start(int fd, const fs::path& path) {
  if (capacity_ < kFlushAt + kSlack) {
    data_ = LargeArray<char>(kFlushAt + kSlack, 1);
    capacity_ = kFlushAt + kSlack;
  }
  path_ = path;
  fd_ = fd;
  size_ = 0;
  written_ = 0;
  writeTime_ = std::chrono::nanoseconds{0};
}

void BufferedOutput::stop() noexcept {
  fd_ = -1;
  size_ = 0;
}

char* BufferedOutput::room(std::size_t bytes) {
  if (capacity_ - size_ < bytes) {
    std::size_t newCapacity = capacity_ * 2;
    if (newCapacity < size_ + bytes) newCapacity = size_ + bytes;
    LargeArray<char> grown(newCapacity, 1);
    if (size_ > 0) std::memcpy(grown.data(), data_.data(), size_);
    data_ = std::move(grown);
    capacity_ = newCapacity;
  }
  return data_.data() + size_;
}

void BufferedOutput::append(std::string_view bytes) {
  char* const p = room(bytes.size());
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  commit(p + bytes.size());
}

int BufferedOutput::tryFlush() noexcept {
  std::size_t done = 0;
  int err = 0;
  const auto begin = std::chrono::steady_clock::now();
  while (done < size_) {
    const std::int64_t n = writeFile(fd_, data_.data() + done, size_ - done);
    if (n < 0) {
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  writeTime_ += std::chrono::steady_clock::now() - begin;
  written_ += done;
  if (done > 0 && done < size_) std::memmove(data_.data(), data_.data() + done, size_ - done);
  size_ -= done;
  return err;
}

void BufferedOutput::flush() {
  if (onFlush_) onFlush_();
  if (const int err = tryFlush(); err != 0) raiseWriteError(err);
}

void BufferedOutput::raiseWriteError(int err) const {
  raiseFileError(role_, fileFailureText(role_, "write", path_, errorText(err)));
}

}  // namespace dravik
