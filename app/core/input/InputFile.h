// The input data file: opened when it is chosen, read whole and decoded into
// UTF-8 when the run starts reading it, then walked line by line.
#ifndef APP_CORE_INPUT_INPUTFILE_H
#define APP_CORE_INPUT_INPUTFILE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/core/cost/Limits.h"
#include "app/core/input/Fields.h"
#include "app/core/text/EncodingChoice.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

/// An input data file. The file is opened by the constructor and stays open
/// until load() has read it. Raises InputError (app/core/input/InputError.h).
class InputFile {
 public:
  /// Opens `path` for reading; raises InputError when it cannot be opened, is
  /// a directory, or is a regular file larger than `maxBytes`. load() reads a
  /// stream (a device, a pipe) up to the same bound.
  explicit InputFile(std::filesystem::path path, std::uint64_t maxBytes = kMaxInputBytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Reads the whole file into memory and keeps it open, so that the report
  /// can be compared with it (descriptor()) before anything is written. A
  /// stream (or a file growing while it is read) beyond the bound raises
  /// InputError here, having held at most the bound, one 64 KiB piece and the
  /// room for decoding; any other failure to read is kept and raised by
  /// load(). Reading again does nothing.
  void read();
  /// The open file, or -1 once load() has closed it.
  int descriptor() const { return fd_; }

  /// Decodes the bytes read (reading them first unless read() has) and keeps
  /// the file open: false when reading failed or the bytes are not valid in
  /// the file's encoding, which load() then raises. Decoding again does
  /// nothing.
  bool decode();

  /// Reads the whole file unless read() has, closes it and decodes it (TextCodec). Raises
  /// InputError when reading fails or when the bytes are not valid in the
  /// file's encoding; the message gives the line and the bytes, and suggests
  /// UTF-8 without a byte-order mark when the file is well-formed UTF-8.
  void load();

  /// The bytes read, before decode() (which drops them): what a format is
  /// known by.
  std::string_view bytes() const { return bytes_; }
  /// The decoded text (valid after load()).
  std::string_view text() const { return decoded_.text; }
  /// Decodes with `request` (EncodingChoice.h) instead of the sectioned
  /// file's rule; `utf8WithoutMark`: valid UTF-8 with non-ASCII bytes and no
  /// byte-order mark is UTF-8 (a CSV file) rather than code page 932. Before
  /// decode().
  void chooseEncoding(EncodingRequest request, bool utf8WithoutMark);
  /// Takes `text` (UTF-8) as the decoded text: the table a reader of another
  /// format (a workbook, a statistics file) made of the file, which the run
  /// then reads as a CSV text. The bytes read are dropped, the file stays
  /// open; decode() is true from here on. After read(), before decode().
  void takeText(std::string text);
  /// Raises the failure of read() (an InputError naming the file's reason)
  /// now, before the report exists: for a format whose report names what the
  /// read found (a CSV file's encoding), which a failed read cannot say.
  void refuseReadProblem() const;
  /// Drops the bytes read, raising the failure of read() first: for a reader
  /// of another format, which reads the file itself, so that the bytes and
  /// the text it makes are not held at once.
  void dropBytes();
  /// The encoding the text was read in, for the report ("UTF-8", "code page
  /// 932 (Shift-JIS)"); after decode().
  std::string encodingText() const;
  TextEncoding encoding() const { return decoded_.encoding; }
  /// The file was read as code page 932 by the sectioned file's rule (no
  /// byte-order mark, no encoding asked for) but is well-formed UTF-8 with
  /// non-ASCII bytes: what UTF-8 reads from the first non-ASCII byte to the
  /// next separator or line end, and that byte's offset in text(); empty
  /// otherwise (DecodedText::utf8Reading). After load().
  std::string_view utf8Reading() const { return decoded_.utf8Reading; }
  std::size_t utf8ReadingOffset() const { return decoded_.utf8ReadingOffset; }

 private:
  std::filesystem::path path_;
  std::uint64_t maxBytes_;
  int fd_ = -1;
  bool read_ = false;
  bool decodeDone_ = false;
  std::string bytes_;
  // The failure of read(), raised by load(): empty when the bytes are whole.
  std::string readProblem_;
  DecodedText decoded_;
  // The encoding asked for, when the rule is not the sectioned file's.
  bool chosen_ = false;
  bool utf8WithoutMark_ = false;
  EncodingRequest request_ = EncodingRequest::Detect;
  ChosenText chosenText_;
  bool zipArchive_ = false;  // the bytes begin as a zip archive's
};

/// Reads the lines of a text one after another: a line ends at CR LF, LF or
/// CR, and the line end is not part of it; a last line without a line end is a
/// line, and a line end at the very end of the text adds no empty line.
class LineCursor {
 public:
  /// Starts at byte `offset` of `text`, where the line after line number
  /// `lineNumber` begins (0 and 0 for the start of the text).
  explicit LineCursor(std::string_view text, std::size_t offset = 0, std::int64_t lineNumber = 0)
      : text_(text), offset_(offset), lineNumber_(lineNumber) {}

  /// The next line, or false at the end of the text.
  bool next(std::string_view& line) {
    const std::size_t n = text_.size();
    if (offset_ >= n) return false;
    const char* data = text_.data();
    const std::size_t end = lineEnd(data, offset_, n);
    line = text_.substr(offset_, end - offset_);
    offset_ = end;
    if (end < n) offset_ += (data[end] == '\r' && end + 1 < n && data[end + 1] == '\n') ? 2 : 1;
    ++lineNumber_;
    return true;
  }

  /// The next line, as next() gives it, with onField(begin, end) called for
  /// the byte ranges within it of its first `maxFields` fields, as
  /// splitFields(line, maxFields, onField) would: one scan finds both. The
  /// calls come before `line` is set; the line starts at offset() as it was.
  template <typename OnField>
  bool nextSplit(std::string_view& line, int maxFields, OnField&& onField) {
    const std::size_t n = text_.size();
    if (offset_ >= n) return false;
    const std::size_t end = splitLineAt(text_, offset_, maxFields, onField);
    line = text_.substr(offset_, end - offset_);
    offset_ = end;
    if (end < n) offset_ += (text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n') ? 2 : 1;
    ++lineNumber_;
    return true;
  }

  /// Where the line after the last one read begins.
  std::size_t offset() const { return offset_; }
  /// 1-based number of the last line read; 0 before the first.
  std::int64_t lineNumber() const { return lineNumber_; }

 private:
  // The first CR or LF at or after `i`, or n: eight bytes at a time (on a
  // little-endian machine), each tested for both with the zero-byte test of
  // (word XOR the byte).
  static std::size_t lineEnd(const char* data, std::size_t i, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t lf = word ^ (kOnes * '\n');
        const std::uint64_t cr = word ^ (kOnes * '\r');
        // The lowest byte flagged is exact; flags above a true one may be false.
        const std::uint64_t found = ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
        if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
      }
    }
    while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
    return i;
  }

  std::string_view text_;
  std::size_t offset_;
  std::int64_t lineNumber_;
};

/// A section marker line: at least one character, the first being "/".
inline bool isMarkerLine(std::string_view line) { return !line.empty() && line.front() == '/'; }

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTFILE_H
