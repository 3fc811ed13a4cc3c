// The encoding of an input file that has no fixed one (a CSV file): a
// byte-order mark decides, else the bytes, unless the user names one.
#ifndef APP_CORE_TEXT_ENCODINGCHOICE_H
#define APP_CORE_TEXT_ENCODINGCHOICE_H

#include <string>
#include <string_view>

#include "app/core/text/TextCodec.h"

namespace dravik {

/// The encoding asked for (`--encoding`): found from the file, or forced.
enum class EncodingRequest { Detect, Utf8, Cp932 };

/// Reads an `--encoding` value: "utf-8" (or "utf8"), "cp932" (or "shift-jis",
/// "shift_jis", "sjis"), in any case. Returns the problem in words ("" when
/// `value` is one of them), `request` set only then.
std::string parseEncodingRequest(std::string_view value, EncodingRequest& request);

/// A file's text and how its encoding was chosen.
struct ChosenText {
  /// The text as decodeInput gives it: the encoding read, the UTF-8 text
  /// without a byte-order mark, or where the bytes are not valid in it.
  DecodedText decoded;
  /// The file begins with a byte-order mark, which decided (unless forced).
  bool byteOrderMark = false;
  /// The user named the encoding.
  bool forced = false;
  /// Every byte is ASCII: the text is the same in either encoding.
  bool asciiOnly = false;
};

/// Decodes a file's bytes:
/// - Detect: a byte-order mark (UTF-8, UTF-16, UTF-32) decides; otherwise
///   bytes that are well-formed UTF-8 and not all ASCII are UTF-8; otherwise
///   code page 932, as the sectioned file is read (ASCII alone included);
/// - Utf8: UTF-8, a UTF-8 byte-order mark skipped; any other byte-order mark
///   is invalid UTF-8;
/// - Cp932: code page 932 whatever the first bytes are.
/// Bytes not valid in the encoding chosen come back as decodeInput gives them
/// (`decoded.valid` false, the offset and bytes of the first invalid one).
/// Raises ConverterError when the code page 932 converter cannot be opened.
ChosenText decodeChosen(std::string bytes, EncodingRequest request);

/// The encoding read, as the report's header names it: "UTF-8", "UTF-8 with
/// a byte-order mark", "code page 932 (Shift-JIS)", "UTF-16LE", ..., or
/// "ASCII" for a text of ASCII alone whose encoding was not forced.
std::string chosenEncodingName(const ChosenText& chosen);

}  // namespace dravik

#endif  // APP_CORE_TEXT_ENCODINGCHOICE_H
