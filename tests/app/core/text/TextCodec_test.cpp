/*
 * Checks the conversions between UTF-8 and the encodings of input files. Raw bytes go through
 * decodeInput, which picks the encoding from a byte order mark or falls back to code page 932, and
 * either yields the whole text or describes the first bad bytes. Long inputs are compared with a
 * single call of SystemCp932Decoder. The way back goes through Cp932Encoder, which keeps a running
 * record of the characters it replaced until forgetReplaced is called.
 */
#include "app/core/text/TextCodec.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "app/core/text/PlatformCp932.h"

namespace {

using dravik::DecodedText;
using dravik::TextEncoding;

TEST(DecodeInput, CodePage932AndTheByteOrderMarks) {
  const struct {
    const char* what;
    // Inputs with zero bytes are built with an explicit length, since a std::string made from a
    // plain literal ends at the first zero. A literal is split where a letter such as "a" follows
    // a hex escape, which would otherwise take it as another hex digit.
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  } cases[] = {
      {"ASCII alone", "/ a,b\r\n12", TextEncoding::Cp932, "/ a,b\r\n12"},
      // 0x5C is the backslash in code page 932 (not the yen sign), 81 60 is
      // U+FF5E (not U+301C), 83 5C is a katakana whose trail byte is 0x5C, and
      // B1 a half-width katakana.
      {"code page 932", "a\\b\x81\x60\x83\x5C\xB1\x81\x40z", TextEncoding::Cp932,
       "a\\b\xEF\xBD\x9E\xE3\x82\xBD\xEF\xBD\xB1\xE3\x80\x80z"},
      {"Japanese stretches with long ASCII gaps",
       "\x94\x4E" + std::string(40, '1') + "\x97\xEE" + std::string(3, ' ') + "\x8C\x8E",
       TextEncoding::Cp932,
       "\xE5\xB9\xB4" + std::string(40, '1') + "\xE9\xBD\xA2" + std::string(3, ' ') +
           "\xE6\x9C\x88"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF/ \xE5\xB9\xB4", TextEncoding::Utf8, "/ \xE5\xB9\xB4"},
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "a\0\x74\x5E\x3D\xD8\x00\xDE",
                   10),
       TextEncoding::Utf16LE, "a\xE5\xB9\xB4\xF0\x9F\x98\x80"},
      {"UTF-16BE", std::string("\xFE\xFF\0a\x5E\x74", 6), TextEncoding::Utf16BE, "a\xE5\xB9\xB4"},
      {"UTF-32LE (tested before UTF-16LE)", std::string("\xFF\xFE\0\0a\0\0\0", 8),
       TextEncoding::Utf32LE, "a"},
      {"UTF-32BE", std::string("\0\0\xFE\xFF\0\0\x5E\x74", 8), TextEncoding::Utf32BE,
       "\xE5\xB9\xB4"},
      {"empty file", "", TextEncoding::Cp932, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedText d = dravik::decodeInput(c.bytes);
    EXPECT_TRUE(d.valid);
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to
    // win. Input without a mark, the empty file included, is reported as Cp932.
    EXPECT_EQ(d.encoding, c.encoding);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(DecodeInput, InvalidBytesAreFoundWithTheirOffset) {
  const struct {
    const char* what;
    std::string bytes;
    // Counted in bytes of the raw input, the mark included: with the 3-byte UTF-8 mark and "ok"
    // before it, the bad byte is at 5.
    std::size_t offset;
    // True where the input ends inside a character, as opposed to holding a wrong byte.
    bool truncated;
    // May be more than one byte: a high surrogate is reported together with the unit after it, 4
    // bytes, while a cut UTF-8 character is reported by its first byte alone.
    std::string invalidBytes;
    bool wellFormedUtf8;
    std::string decodedBefore;
  } cases[] = {
      // UTF-8 Japanese often happens to be valid code page 932 for a while; the
      // last byte of U+3000 (E3 80 80) is not.
      {"UTF-8 without a mark", "ab\ncd\xE5\xB9\xB4\xE9\xBD\xA2\xE3\x80\x80", 13, false, "\x80",
       true, "ab\ncd\xE8\x9F\xB7\xEF\xBD\xB4\xE9\xAE\xA8\xEF\xBD\xA2\xE7\xB8\xB2"},
      {"undefined single byte", "x\xA0", 1, false, "\xA0", false, "x"},
      {"lead byte at the end", "x\x81", 1, true, "\x81", false, "x"},
      {"lead byte with a bad trail", "\x82\xA0\x81\x0A", 2, false, "\x81\x0A", false,
       "\xE3\x81\x82"},
      {"UTF-8 mark, bad byte", "\xEF\xBB\xBFok\xFF", 5, false, "\xFF", false, "ok"},
      {"UTF-8 mark, cut character", "\xEF\xBB\xBFok\xE5\xB9", 5, true, "\xE5", false, "ok"},
      {"UTF-16 lone low surrogate", std::string("\xFF\xFEx\0\x00\xDC", 6), 4, false,
       std::string("\x00\xDC", 2), false, "x"},
      {"UTF-16 high surrogate without low", std::string("\xFF\xFE\x00\xD8x\0", 6), 2, false,
       std::string("\x00\xD8x\0", 4), false, ""},
      {"UTF-16 odd length", std::string("\xFE\xFF\0xy", 5), 4, true, "y", false, "x"},
      {"UTF-32 beyond U+10FFFF", std::string("\xFF\xFE\0\0\0\0\x11\0", 8), 4, false,
       std::string("\0\0\x11\0", 4), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedText d = dravik::decodeInput(c.bytes);
    EXPECT_FALSE(d.valid);
    // In the first row, code page 932 reads the 9 bytes after "ab\ncd" as E5 B9, B4, E9 BD, A2, E3
    // 80 and then a lone 80, so the error is at 5 + 8 = 13.
    EXPECT_EQ(d.errorOffset, c.offset);
    EXPECT_EQ(d.truncated, c.truncated);
    EXPECT_EQ(d.invalidBytes, c.invalidBytes);
    EXPECT_EQ(d.wellFormedUtf8, c.wellFormedUtf8);
    // The text decoded ahead of the bad bytes is kept, not dropped.
    EXPECT_EQ(d.text, c.decodedBefore);
  }
}

// The UTF-8 form of code page 932 bytes in one call of the system's converter.
std::string decodeWhole(const std::string& bytes) {
  dravik::SystemCp932Decoder converter;
  // Three bytes for each input byte is enough: a half-width katakana grows from 1 byte to 3, and a
  // double-byte character from 2 to at most 3.
  std::string out(3 * bytes.size(), '\0');
  const dravik::SystemCp932Decoder::Result r = converter.decode(bytes, out.data());
  EXPECT_EQ(r.status, dravik::SystemCp932Decoder::Status::Ok);
  out.resize(r.produced);
  return out;
}

TEST(DecodeInput, LongTextsDecodeAsInOneCall) {
  // Characters of every width: ASCII, a half-width katakana (1 byte, 3 of
  // UTF-8), double-byte characters with a trail byte in the ASCII range (83
  // 5C) and outside it, and one that is 2 bytes of UTF-8 too (Greek alpha).
  const std::string pieces[] = {"a",        " ",        "12,",      "\xB1", "\x83\x5C",
                                "\x94\x4E", "\x81\x40", "\x83\x9F", "\r\n"};
  std::mt19937 rng(5);
  const struct {
    const char* what;
    // A text is built in this order. asciiHead and asciiMiddle count bytes; mixed and mixedTail
    // count entries drawn from pieces, which are 1 to 3 bytes long.
    std::size_t asciiHead, mixed, asciiMiddle, mixedTail;
  } cases[] = {
      {"Japanese throughout, longer than one converter call", 0, 300000, 0, 0},
      {"Japanese at both ends of a long ASCII middle", 10, 200, 500000, 200},
      {"Japanese in the head only", 0, 100, 400000, 0},
      {"half-width katakana alone (the most growth)", 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes(c.asciiHead, 'x');
    // Whole pieces are appended, so the text is valid however the draws fall. The generator is
    // shared by the rows, so changing one row changes the random texts of those after it.
    for (std::size_t k = 0; k < c.mixed; ++k) bytes += pieces[rng() % std::size(pieces)];
    bytes += std::string(c.asciiMiddle, '7');
    for (std::size_t k = 0; k < c.mixedTail; ++k) bytes += pieces[rng() % std::size(pieces)];
    // Applies to the last row: 5 bytes of ASCII and 100,000 katakana bytes become 300,005 bytes of
    // UTF-8.
    if (c.mixed == 0) bytes += std::string(100000, '\xB1');
    const DecodedText d = dravik::decodeInput(bytes);
    ASSERT_TRUE(d.valid);
    // Splitting a long text between a lead byte and its trail, such as 83 and 5C, would show here
    // as a difference.
    EXPECT_EQ(d.text, decodeWhole(bytes));
  }
  // An invalid byte far into a long text: its offset and the text before it.
  std::string bytes;
  for (int k = 0; k < 100000; ++k) bytes += pieces[rng() % std::size(pieces)];
  // Every piece ends on a character boundary, so the A0 appended next cannot be taken as the trail
  // byte of an earlier lead byte.
  const std::size_t at = bytes.size();
  bytes += "\xA0" + std::string(1000, 'z');
  const DecodedText d = dravik::decodeInput(bytes);
  EXPECT_FALSE(d.valid);
  EXPECT_EQ(d.errorOffset, at);
  EXPECT_EQ(d.invalidBytes, "\xA0");
  EXPECT_EQ(d.text, decodeWhole(bytes.substr(0, at)));
}

TEST(Cp932Encoder, EncodesAndReplacesWhatItCannotHold) {
  dravik::Cp932Encoder encoder;
  const struct {
    const char* what;
    std::string utf8;
    std::string cp932;
    std::int64_t replaced;  // characters written as "?"
    std::uint32_t first;    // the first of them
  } cases[] = {
      {"ASCII", "Data file.../a\\b~", "Data file.../a\\b~", 0, 0},
      {"Japanese", "\xE5\xB9\xB4\xE9\xBD\xA2\xE3\x80\x80\xEF\xBD\xB1",
       "\x94\x4E\x97\xEE\x81\x40\xB1", 0, 0},
      {"U+FF5E", "\xEF\xBD\x9E", "\x81\x60", 0, 0},
      {"accented letters", "caf\xC3\xA9 na\xC3\xAFve", "caf? na?ve", 2, 0xE9},
      {"outside the BMP: one character, one ?", "a\xF0\x9F\x98\x80z", "a?z", 1, 0x1F600},
      {"a tag character (U+E0024) is left out, as iconv does", "a\xF3\xA0\x80\xA4z", "az", 0, 0},
      {"bytes that are not UTF-8: one ? each", "a\xFF\xE5\xB9z\x80", "a???z?", 4, 0xFFFD},
      {"between Japanese", "\xC3\xA9\xE5\xB9\xB4\xC3\xA9", "?\x94\x4E?", 2, 0xE9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker shows that append adds to the string and keeps what is already there.
    std::string out = "<";
    // One encoder serves all rows, so the record of the previous row has to be cleared first.
    encoder.forgetReplaced();
    encoder.append(out, c.utf8);
    EXPECT_EQ(out, "<" + c.cp932);
    EXPECT_EQ(encoder.replaced().count, c.replaced);
    // With nothing replaced, the value of first is not checked.
    if (c.replaced > 0) {
      EXPECT_EQ(encoder.replaced().first, c.first);
    }
  }
  // Without forgetting, the count goes on and the first stays the first.
  encoder.forgetReplaced();
  std::string out;
  encoder.append(out, "\xC3\xA9");
  encoder.append(out, "\xF0\x9F\x98\x80");
  EXPECT_EQ(encoder.replaced().count, 2);
  // The emoji replaced second raises the count but does not displace the U+00E9 recorded first.
  EXPECT_EQ(encoder.replaced().first, 0xE9u);
}

TEST(Utf8, LengthCountsCharactersAndValidationIsStrict) {
  EXPECT_EQ(dravik::utf8Length("age"), 3u);
  // Two characters of 3 bytes and two of ASCII: 8 bytes, but a length of 4.
  EXPECT_EQ(dravik::utf8Length("\xE5\xB9\xB4\xE9\xBD\xA2-0"), 4u);
  EXPECT_EQ(dravik::utf8Length("\xF0\x9F\x98\x80"), 1u);
  // The last character is U+10FFFF, the highest code point there is.
  EXPECT_TRUE(dravik::isValidUtf8("a\xC3\xA9\xE5\xB9\xB4\xF4\x8F\xBF\xBF"));
  // In order: an overlong form of "/", the surrogate U+D800, U+110000 just past the last code
  // point, a continuation byte alone, and a character cut short.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE5\xB9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dravik::isValidUtf8(bad));
  }
}

}  // namespace
