/*
 * Chooses between UTF-8 and code page 932 for a file's bytes and records how the choice was made.
 * parseEncodingRequest turns the user's word into a request, decodeChosen inspects the raw bytes
 * and then moves them into one decoder, and chosenEncodingName words the outcome from the flags
 * decodeChosen set. An invalid text is reported in the result's fields.
 */
#include "app/core/text/EncodingChoice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool hasByteOrderMark(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL bytes: as a plain C string the last mark would be empty and match
  // every file. The UTF-32LE mark, FF FE 00 00, is caught by its first two bytes.
  return startsWith(bytes, kUtf8Mark) || startsWith(bytes, "\xFF\xFE"sv) ||
         startsWith(bytes, "\xFE\xFF"sv) || startsWith(bytes, "\x00\x00\xFE\xFF"sv);
}

// UTF-8 without a byte-order mark, checked: the first invalid byte as
// decodeInput reports it for a file with one.
DecodedText decodeUtf8(std::string bytes) {
  DecodedText result;
  result.encoding = TextEncoding::Utf8;
  // A view into `bytes`, which may therefore be moved into the result only after the loop.
  const std::string_view body(bytes);
  std::size_t i = 0;
  while (i < body.size()) {
    if (static_cast<unsigned char>(body[i]) < 0x80) {
      i = asciiRunEnd(body, i);
      continue;
    }
    const std::size_t len = utf8SequenceLength(body.substr(i));
    if (len == 0) {
      // Truncated: a text cut short at the end of the file, not a wrong byte.
      const bool truncated = utf8TruncatedAt(body, i);
      result.valid = false;
      result.errorOffset = i;
      result.truncated = truncated;
      // Just the byte at the error, even when a longer sequence is broken there; the text keeps
      // the valid part before it.
      result.invalidBytes = bytes.substr(i, 1);
      result.text.assign(body.substr(0, i));
      return result;
    }
    i += len;
  }
  result.text = std::move(bytes);
  return result;
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

}  // namespace

std::string parseEncodingRequest(std::string_view value, EncodingRequest& request) {
  const std::string name = lowerAscii(value);
  if (name == "utf-8" || name == "utf8") {
    request = EncodingRequest::Utf8;
  } else if (name == "cp932" || name == "shift-jis" || name == "shift_jis" || name == "sjis") {
    request = EncodingRequest::Cp932;
  } else {
    return "the encoding is utf-8 or cp932, not " + quotedText(value);
  }
  return "";
}

ChosenText decodeChosen(std::string bytes, EncodingRequest request) {
  ChosenText chosen;
  chosen.forced = request != EncodingRequest::Detect;
  // This flag and the next are read from `bytes` before a branch below moves it away.
  chosen.byteOrderMark = hasByteOrderMark(bytes);
  chosen.asciiOnly = asciiRunEnd(bytes, 0) == bytes.size();
  switch (request) {
    case EncodingRequest::Detect:
      // Bytes C3 A9 are well-formed and become UTF-8; 82 A0 are not, since 82 cannot start a
      // sequence, and go to decodeInput, as marked and pure ASCII files do.
      if (!chosen.byteOrderMark && !chosen.asciiOnly && isValidUtf8(bytes))
        chosen.decoded = decodeUtf8(std::move(bytes));
      else
        chosen.decoded = decodeInput(std::move(bytes));
      break;
    case EncodingRequest::Utf8:
      if (startsWith(bytes, kUtf8Mark)) {
        chosen.decoded = decodeInput(std::move(bytes));
      } else {
        chosen.byteOrderMark = false;  // another one is no mark in UTF-8
        chosen.decoded = decodeUtf8(std::move(bytes));
      }
      break;
    case EncodingRequest::Cp932:
      chosen.byteOrderMark = false;
      chosen.decoded = decodeCp932Input(std::move(bytes));
      break;
  }
  return chosen;
}

std::string chosenEncodingName(const ChosenText& chosen) {
  const TextEncoding encoding = chosen.decoded.encoding;
  // Tested first: a forced ASCII file skips it and is named by the encoding the user asked for.
  if (chosen.asciiOnly && !chosen.forced) return "ASCII";
  if (encoding == TextEncoding::Utf8 && chosen.byteOrderMark) return "UTF-8 with a byte-order mark";
  return encodingName(encoding);
}

}  // namespace dravik
