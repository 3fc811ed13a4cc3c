// Conversion between the file encodings and the UTF-8 text used inside the
// system: code page 932 through the system's converter (PlatformCp932.h), and
// the Unicode forms that a byte-order mark selects.
#ifndef APP_CORE_TEXT_TEXTCODEC_H
#define APP_CORE_TEXT_TEXTCODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/text/PlatformCp932.h"
#include "app/core/text/Utf8.h"

namespace dravik {

/// The encoding an input file is read in.
enum class TextEncoding { Cp932, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

/// The name of an encoding as a user knows it ("code page 932", "UTF-16LE", ...).
const char* encodingName(TextEncoding encoding);

/// The UTF-8 text of an input file.
struct DecodedText {
  TextEncoding encoding = TextEncoding::Cp932;
  /// The text without its byte-order mark. When the bytes are not valid in the
  /// encoding, the text decoded before the first invalid byte.
  std::string text;
  bool valid = true;
  /// When not valid: offset of the first invalid byte in the file.
  std::size_t errorOffset = 0;
  /// When not valid: the file ends in the middle of a character.
  bool truncated = false;
  /// When not valid: the bytes of the character that could not be decoded
  /// (one unit of the encoding, or a lead byte and its trail byte).
  std::string invalidBytes;
  /// When not valid and read as code page 932: the whole file is well-formed
  /// UTF-8, so it is most likely UTF-8 saved without a byte-order mark.
  bool wellFormedUtf8 = false;
  /// When valid, read as code page 932 and the bytes are well-formed UTF-8
  /// holding non-ASCII bytes as well (most likely UTF-8 saved without a
  /// byte-order mark): the offset of the first non-ASCII byte, which is the
  /// same in the text (only ASCII comes before it), and the bytes from it to
  /// the next blank, tab, comma, slash or line end (at most about 4 KiB, whole
  /// characters), as UTF-8 reads them. Empty otherwise.
  std::size_t utf8ReadingOffset = 0;
  std::string utf8Reading;
};

/// Decodes the whole content of an input file. A byte-order mark selects UTF-8,
/// UTF-32 (FF FE 00 00 or 00 00 FE FF, tested before UTF-16) or UTF-16; without
/// one the bytes are code page 932. Bytes below 0x80 are the same in ASCII and
/// code page 932, so only the other stretches go through the converter, and a
/// file of ASCII alone is returned without copying. Raises ConverterError when
/// the "CP932" converter cannot be opened.
DecodedText decodeInput(std::string bytes);

/// Decodes the whole content of a file as code page 932, whatever its first
/// bytes: what decodeInput does for a file without a byte-order mark.
DecodedText decodeCp932Input(std::string bytes);

/// Encodes UTF-8 text as code page 932. A character that code page 932 cannot
/// hold, and a byte that is not part of well-formed UTF-8, become one "?".
/// ASCII is copied without a converter call.
class Cp932Encoder {
 public:
  /// Raises ConverterError when the "CP932" converter cannot be opened.
  Cp932Encoder();
  ~Cp932Encoder();
  Cp932Encoder(const Cp932Encoder&) = delete;
  Cp932Encoder& operator=(const Cp932Encoder&) = delete;

  /// Appends the code page 932 form of `utf8` to `out`.
  void append(std::string& out, std::string_view utf8);
  /// Writes the code page 932 form of `utf8` at `out`, which has room for
  /// utf8.size() bytes (the encoded form is never longer), and returns its end.
  char* encode(char* out, std::string_view utf8);

  /// The characters written as "?" since the encoder was made or last told to
  /// forget them (a byte that is not well-formed UTF-8 counts as U+FFFD).
  const ReplacedCharacters& replaced() const;
  void forgetReplaced();

 private:
  char* encodeNonAscii(char* out, std::string_view run);
  std::unique_ptr<SystemCp932Encoder> converter_;
};

}  // namespace dravik

#endif  // APP_CORE_TEXT_TEXTCODEC_H
