// Report rows composed in place: the one place that turns the report's UTF-8
// texts into code page 932 bytes and ends its lines with CR LF.
#ifndef APP_CORE_REPORT_ROWCOMPOSER_H
#define APP_CORE_REPORT_ROWCOMPOSER_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/core/report/ReportWriter.h"
#include "app/core/text/Bytes.h"
#include "app/core/text/TextCodec.h"

namespace dravik {

/// Composes rows of report text directly in the writer's buffer, a window of
/// room at a time, so that no text is copied on its way to the file: each
/// piece makes sure of its room (handing what was composed so far to the
/// writer when the window is used up), writes its code page 932 bytes, and
/// endRow() ends the line with CR LF. handOver() gives the writer the rest;
/// what is composed but not handed over when the composer is dropped (an
/// exception passing through) is lost, like a line never written.
///
/// Widths count characters, not bytes: a full-width character counts as one.
/// An ASCII text is its own code page 932 form, one byte per character; other
/// text goes through the writer's encoder, and a character that code page 932
/// cannot hold becomes "?".
class RowComposer {
 public:
  /// A window of 64 KiB suits rows written case after case; 0 takes exactly
  /// the room each piece needs, for a single line.
  static constexpr std::size_t kCaseWindow = std::size_t{1} << 16;

  explicit RowComposer(ReportWriter& writer, std::size_t window = kCaseWindow)
      : writer_(writer), window_(window) {}
  RowComposer(const RowComposer&) = delete;
  RowComposer& operator=(const RowComposer&) = delete;

  /// `utf8` as it is.
  void text(std::string_view utf8) {
    room(utf8.size());
    p_ = composeText(p_, utf8, writer_);
  }

  /// Bytes that are ASCII text, composed earlier (a cached cell): copied as
  /// they are.
  void ascii(std::string_view bytes) {
    room(bytes.size());
    copyBytes(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
  }

  /// `count` blanks.
  void blanks(std::size_t count) {
    room(count);
    std::memset(p_, ' ', count);
    p_ += count;
  }

  /// A blank, then `utf8` right-aligned in `width` characters (at most 15): a
  /// field of the data echo, a cell of the results table.
  [[gnu::always_inline]] void field(std::string_view utf8, std::size_t width) {
    room(kFieldRoom + utf8.size());
    char* p = p_;
    std::memcpy(p, "                ", kFieldRoom);
    if (utf8.size() <= width) {
      if (copyAsciiBytes(p + 1 + (width - utf8.size()), utf8.data(), utf8.size())) {
        p_ = p + 1 + width;
        return;
      }
      std::memcpy(p, "                ", kFieldRoom);  // blanks again over what was copied
    }
    const bool plain = isAscii(utf8);
    const std::size_t chars = plain ? utf8.size() : utf8Length(utf8);
    p += 1 + (chars < width ? width - chars : 0);
    if (!plain) {
      p_ = writer_.encode(p, utf8);
      return;
    }
    copyBytes(p, utf8.data(), utf8.size());
    p_ = p + utf8.size();
  }

  /// `value` right-aligned in `width` characters.
  void number(std::int32_t value, std::size_t width) {
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(res.ptr - digits);
    room(length + width);
    if (length < width) {
      std::memset(p_, ' ', width - length);
      p_ += width - length;
    }
    std::memcpy(p_, digits, length);
    p_ += length;
  }

  /// Ends the row with CR LF.
  void endRow() {
    room(2);
    p_ = composeLineEnd(p_);
  }

  /// A whole line, `utf8` and its end, at `out`, which has room for
  /// utf8.size() + 2 bytes; returns the end. For the writer's own writeLine,
  /// which has the room at hand without a composer.
  static char* composeLine(char* out, std::string_view utf8, ReportWriter& writer) {
    return composeLineEnd(composeText(out, utf8, writer));
  }

  /// Gives the writer everything composed so far; it may write it out (and
  /// raise ReportError when that fails).
  void handOver() {
    if (p_ != nullptr) writer_.commit(p_);
    p_ = end_ = nullptr;
  }

 private:
  // Most texts are short and ASCII, their own code page 932 form: copied as
  // they are tested, and encoded over the copy when they are not ASCII.
  static char* composeText(char* out, std::string_view utf8, ReportWriter& writer) {
    if (utf8.size() <= 64 && copyAsciiBytes(out, utf8.data(), utf8.size()))
      return out + utf8.size();
    return writer.encode(out, utf8);
  }
  static char* composeLineEnd(char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return out;
  }

  // Room a field may take beyond its bytes: the blank and the alignment.
  static constexpr std::size_t kFieldRoom = 16;

  void room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - p_) < bytes) refill(bytes);
  }
  void refill(std::size_t bytes) {
    handOver();
    const std::size_t size = bytes > window_ ? bytes : window_;
    p_ = writer_.reserve(size);
    end_ = p_ + size;
  }

  ReportWriter& writer_;
  std::size_t window_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace dravik

#endif  // APP_CORE_REPORT_ROWCOMPOSER_H
