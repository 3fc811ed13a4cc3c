#include "app/core/input/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/input/InputError.h"
#include "app/core/platform/LargeMemory.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

std::string tooLargeProblem(std::uint64_t maxBytes) {
  const std::string bound = maxBytes % (std::uint64_t{1} << 30) == 0
                                ? std::to_string(maxBytes >> 30) + " GiB"
                                : std::to_string(maxBytes) + " bytes";
  return "the file is larger than " + bound +
         ", the most one run reads; split the cases over several files";
}

}  // namespace

InputFile::InputFile(std::filesystem::path path, std::uint64_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {
  fd_ = openFileForReading(path_);
  if (fd_ < 0) {
    const int err = errno;
    if (err == EISDIR) throw InputError(path_, 0, "cannot open the file: it is a directory");
    throw InputError(path_, 0, "cannot open the file: " + errorText(err));
  }
  // Refused before the report is asked for, so nothing is written.
  std::uint64_t size = 0;
  if (fileKind(fd_, size) == FileKind::Regular && size > maxBytes_) {
    closeFile(fd_);
    fd_ = -1;
    throw InputError(path_, 0, tooLargeProblem(maxBytes_));
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) closeFile(fd_);
}

void InputFile::read() {
  if (read_) return;
  read_ = true;
  std::string& bytes = bytes_;
  // No read asks for more than the bound plus one byte in all: that byte
  // shows that the file is too large.
  const std::uint64_t most = maxBytes_ + 1;
  std::uint64_t fileSize = 0;
  std::size_t size = 0;
  if (fileKind(fd_, fileSize) == FileKind::Regular && fileSize > 0) {
    std::size_t capacity =
        static_cast<std::size_t>(fileSize) + 1;  // the end shows without a regrowth
    // Room beyond the file for decoding it in place (the text grows where it
    // is not ASCII), untouched unless it is used.
    bytes.reserve(capacity + capacity / 16 + (1 << 16));
    adviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(capacity);
    for (;;) {
      // A file that grows while it is read.
      if (size == bytes.size()) bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, most));
      const std::int64_t got = readFile(fd_, bytes.data() + size, bytes.size() - size);
      if (got < 0) {
        readProblem_ = "cannot read the file: " + errorText(errno);
        break;
      }
      if (got == 0) break;
      size += static_cast<std::size_t>(got);
      if (size > maxBytes_) {
        readProblem_ = tooLargeProblem(maxBytes_);
        break;
      }
    }
  } else {
    // A device or a pipe has no size to check up front: it is read a piece at
    // a time and only what arrived is kept, so that memory follows the bytes
    // read and reading stops at the bound instead of filling the memory. The
    // buffer doubles up to 1 MiB; beyond, it is given its largest size at
    // once (the bound, one byte, and the room for decoding in place), whose
    // pages the system provides only as the bytes arrive. A buffer doubled
    // up to the bound would, while its bytes are copied, hold about twice
    // the bound, and the smaller buffers it leaves behind would stay with
    // the allocator.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const std::size_t largest =
        static_cast<std::size_t>(most) + static_cast<std::size_t>(most / 16) + (1 << 16);
    const std::size_t lastDoubling = std::min<std::size_t>(std::size_t{1} << 20, largest / 4);
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    bytes.reserve(kPiece);
    for (;;) {
      const std::size_t ask =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, most - size));
      const std::int64_t got = readFile(fd_, piece.get(), ask);
      if (got < 0) {
        readProblem_ = "cannot read the file: " + errorText(errno);
        break;
      }
      if (got == 0) break;
      const auto count = static_cast<std::size_t>(got);
      if (size + count > bytes.capacity()) {
        const std::size_t doubled = std::max(bytes.capacity() * 2, size + count);
        bytes.reserve(doubled <= lastDoubling ? doubled : largest);
        if (bytes.capacity() >= largest) adviseHugePages(bytes.data(), bytes.capacity());
      }
      bytes.append(piece.get(), count);
      size += count;
      if (size > maxBytes_) {
        readProblem_ = tooLargeProblem(maxBytes_);
        break;
      }
    }
    // Room for decoding in place, as for a file.
    if (readProblem_.empty()) bytes.reserve(size + size / 16 + (1 << 16));
  }
  if (readProblem_.empty())
    bytes.resize(size);
  else
    bytes = std::string();  // the memory goes back before the report is opened
  // Too large is known before the report is asked for: refused now, so that
  // an existing report stays as it was.
  if (size > maxBytes_) throw InputError(path_, 0, readProblem_);
}

bool InputFile::decode() {
  read();
  if (!readProblem_.empty()) return false;
  if (!decodeDone_) {
    decodeDone_ = true;
    zipArchive_ = bytes_.rfind("PK\x03\x04", 0) == 0;
    if (chosen_ && (utf8WithoutMark_ || request_ != EncodingRequest::Detect)) {
      chosenText_ = decodeChosen(std::move(bytes_), request_);
      decoded_ = std::move(chosenText_.decoded);
      chosenText_.decoded = DecodedText();
      chosenText_.decoded.encoding = decoded_.encoding;
      // The encoding was chosen: code page 932 is then no guess to warn of.
      decoded_.utf8Reading = std::string();
    } else {
      decoded_ = decodeInput(std::move(bytes_));
      chosenText_.decoded.encoding = decoded_.encoding;
    }
    bytes_ = std::string();
  }
  return decoded_.valid;
}

void InputFile::chooseEncoding(EncodingRequest request, bool utf8WithoutMark) {
  chosen_ = true;
  request_ = request;
  utf8WithoutMark_ = utf8WithoutMark;
}

void InputFile::refuseReadProblem() const {
  if (!readProblem_.empty()) throw InputError(path_, 0, readProblem_);
}

void InputFile::dropBytes() {
  read();
  refuseReadProblem();
  bytes_ = std::string();
}

void InputFile::takeText(std::string text) {
  // A read that failed is refused now, before the report exists, as the
  // reader that made the text would have refused it.
  dropBytes();
  decodeDone_ = true;
  decoded_ = DecodedText();
  decoded_.encoding = TextEncoding::Utf8;
  decoded_.text = std::move(text);
  chosenText_ = ChosenText();
  chosenText_.decoded.encoding = TextEncoding::Utf8;
  chosenText_.forced = true;
}

std::string InputFile::encodingText() const { return chosenEncodingName(chosenText_); }

void InputFile::load() {
  read();
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
  if (!readProblem_.empty()) {
    throw InputError(path_, 0, readProblem_);
  }
  if (decode()) return;
  const std::int64_t line = lineAfter(decoded_.text);
  const char* name = encodingName(decoded_.encoding);
  std::string problem;
  if (decoded_.truncated) {
    problem = "the file ends in the middle of a character (bytes " +
              hexBytes(decoded_.invalidBytes) + "): it is not complete " + name + " text";
  } else {
    const bool one = decoded_.invalidBytes.size() == 1;
    problem = std::string(one ? "the byte " : "the bytes ") + hexBytes(decoded_.invalidBytes) +
              (one ? " is" : " are") + " not valid " + name + " text";
  }
  // A zip archive (an Excel workbook, an OpenDocument file) is no text at all.
  if (zipArchive_)
    problem +=
        "; the file is a zip archive, such as an Excel workbook (.xlsx), which is read from a "
        "file (not a pipe or a device) when no other --input-format is given";
  else if (decoded_.encoding == TextEncoding::Cp932 && decoded_.wellFormedUtf8)
    problem +=
        "; the file looks like UTF-8 without a byte-order mark: save it as Shift-JIS, or as "
        "UTF-8 with a byte-order mark";
  throw InputError(path_, line, problem);
}

}  // namespace dravik
