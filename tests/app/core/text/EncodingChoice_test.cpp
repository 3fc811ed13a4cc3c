/*
 * Runs byte strings through the choice of an input's encoding and checks the decoded UTF-8 text,
 * the encoding reported and its display name. Detection and forced requests go through the same
 * decoding call, for well-formed bytes first and then for bytes that fail, where the position and
 * the offending byte are checked too. One pair of constants, the same text in code page 932 and in
 * UTF-8, serves as input and expected output, and is also encoded back.
 */
#include "app/core/text/EncodingChoice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dravik::ChosenText;
using dravik::EncodingRequest;
using dravik::TextEncoding;

// 表 95 5C and ソ 83 5C (trail byte 0x5C, the backslash), ① 87 40 (NEC), 髙 FB FC
// (IBM), ｱ B1 (half-width): in code page 932 and in UTF-8.
const std::string kCp932 = "\x95\x5C\x83\x5C\x87\x40\xFB\xFC\xB1,\\";
// The last backslash is a 0x5C of its own, which decoding must keep apart from the two trail bytes
// of the same value.
const std::string kUtf8 = "\xE8\xA1\xA8\xE3\x82\xBD\xE2\x91\xA0\xE9\xAB\x99\xEF\xBD\xB1,\\";

// Forcing shows where the bytes are ambiguous: E8 A1 A8 is 表 in UTF-8, but as code page 932 it is
// E8 A1 (陦) and the half-width A8 (ｨ).
TEST(EncodingChoice, ByteOrderMarkThenUtf8ThenCodePage932UnlessForced) {
  const struct {
    const char* what;
    std::string bytes;
    EncodingRequest request;
    TextEncoding encoding;
    std::string text;
    const char* name;
  } cases[] = {
      {"ASCII alone", "a,b\r\n1,2", EncodingRequest::Detect, TextEncoding::Cp932, "a,b\r\n1,2",
       "ASCII"},
      {"UTF-8 without a mark", kUtf8, EncodingRequest::Detect, TextEncoding::Utf8, kUtf8, "UTF-8"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + kUtf8, EncodingRequest::Detect, TextEncoding::Utf8,
       kUtf8, "UTF-8 with a byte-order mark"},
      {"code page 932", kCp932, EncodingRequest::Detect, TextEncoding::Cp932, kUtf8,
       "code page 932 (Shift-JIS)"},
      {"UTF-16LE by its mark", std::string("\xFF\xFE\x68\x88", 4), EncodingRequest::Detect,
       TextEncoding::Utf16LE, "\xE8\xA1\xA8", "UTF-16LE"},
      {"forced code page 932 over well-formed UTF-8", "\xE8\xA1\xA8", EncodingRequest::Cp932,
       TextEncoding::Cp932, "\xE9\x99\xA6\xEF\xBD\xA8", "code page 932 (Shift-JIS)"},
      {"forced code page 932 over ASCII", "a", EncodingRequest::Cp932, TextEncoding::Cp932, "a",
       "code page 932 (Shift-JIS)"},
      {"forced UTF-8", kUtf8, EncodingRequest::Utf8, TextEncoding::Utf8, kUtf8, "UTF-8"},
      {"forced UTF-8 skips its mark",
       "\xEF\xBB\xBF"
       "a",
       EncodingRequest::Utf8, TextEncoding::Utf8, "a", "UTF-8 with a byte-order mark"},
      {"empty", "", EncodingRequest::Detect, TextEncoding::Cp932, "", "ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChosenText chosen = dravik::decodeChosen(c.bytes, c.request);
    EXPECT_TRUE(chosen.decoded.valid);
    EXPECT_EQ(chosen.decoded.encoding, c.encoding);
    EXPECT_EQ(chosen.decoded.text, c.text);
    // The name needs the whole result: detected ASCII and code page 932 both report Cp932, and
    // UTF-8 reports the same encoding with or without a mark.
    EXPECT_EQ(dravik::chosenEncodingName(chosen), c.name);
  }
}

TEST(EncodingChoice, InvalidBytesOfTheEncodingChosen) {
  const struct {
    const char* what;
    std::string bytes;
    EncodingRequest request;
    TextEncoding encoding;
    // Counted in input bytes from 0.
    std::size_t offset;
    bool truncated;
    // Just the first byte of the failed sequence: E8 A1 at the end of the input gives E8.
    std::string invalid;
  } cases[] = {
      {"code page 932 forced as UTF-8", "ab" + kCp932, EncodingRequest::Utf8, TextEncoding::Utf8, 2,
       false, "\x95"},
      {"UTF-8 cut short", "ab\xE8\xA1", EncodingRequest::Utf8, TextEncoding::Utf8, 2, true, "\xE8"},
      {"a UTF-16 mark forced as UTF-8",
       "\xFF\xFE"
       "a",
       EncodingRequest::Utf8, TextEncoding::Utf8, 0, false, "\xFF"},
      {"neither UTF-8 nor code page 932: a lead byte at the end", "a\x95", EncodingRequest::Detect,
       TextEncoding::Cp932, 1, true, "\x95"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChosenText chosen = dravik::decodeChosen(c.bytes, c.request);
    EXPECT_FALSE(chosen.decoded.valid);
    EXPECT_EQ(chosen.decoded.encoding, c.encoding);
    EXPECT_EQ(chosen.decoded.errorOffset, c.offset);
    EXPECT_EQ(chosen.decoded.truncated, c.truncated);
    EXPECT_EQ(chosen.decoded.invalidBytes, c.invalid);
    // The text before the error is kept. Comparing it with the raw input works because each prefix
    // here is ASCII or empty; a case with other characters before the error needs its own expected
    // text.
    EXPECT_EQ(chosen.decoded.text, c.bytes.substr(0, c.offset));
  }
}

TEST(EncodingChoice, CodePage932RoundTrips) {
  const ChosenText chosen = dravik::decodeChosen(kCp932, EncodingRequest::Detect);
  dravik::Cp932Encoder encoder;
  std::string back;
  encoder.append(back, chosen.decoded.text);
  // 髙 also has the code EE E0 in code page 932, so equal bytes require the encoder to pick FB FC.
  EXPECT_EQ(back, kCp932);
  EXPECT_EQ(encoder.replaced().count, 0);
}

TEST(EncodingChoice, RequestsByName) {
  const struct {
    const char* value;
    EncodingRequest request;
    std::string problem;
  } cases[] = {
      {"utf-8", EncodingRequest::Utf8, ""},
      {"UTF8", EncodingRequest::Utf8, ""},
      {"cp932", EncodingRequest::Cp932, ""},
      {"Shift_JIS", EncodingRequest::Cp932, ""},
      {"sjis", EncodingRequest::Cp932, ""},
      {"latin1", EncodingRequest::Detect, "the encoding is utf-8 or cp932, not \"latin1\""},
      {"", EncodingRequest::Detect, "the encoding is utf-8 or cp932, not \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A refused name must leave Detect here, the value set before the call.
    EncodingRequest request = EncodingRequest::Detect;
    EXPECT_EQ(dravik::parseEncodingRequest(c.value, request), c.problem);
    EXPECT_EQ(request, c.request);
  }
}

}  // namespace
