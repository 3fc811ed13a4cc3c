// The iconv that ReadStat converts texts with: on Linux the C library's, on
// Windows the project's own on the code page functions
// (app/core/platform/iconv/). The same cases run on both, so the C library
// shows that each expectation is what POSIX iconv does, and the Windows build
// that its iconv does the same: the bytes written, the errno, and how far the
// pointers and counts moved.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "app/core/text/PlatformCp932.h"

namespace {

struct Outcome {
  std::string written;
  int error = 0;           // errno of a failed call, 0 for success
  std::size_t inLeft = 0;  // input bytes not converted
  std::size_t outLeft = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "{written";
  for (const char c : o.written)
    os << ' ' << std::hex << (static_cast<unsigned>(c) & 0xFF) << std::dec;
  return os << ", errno " << o.error << ", in left " << o.inLeft << ", out left " << o.outLeft
            << "}";
}

// Converts `in` with room for `room` output bytes, in one call.
Outcome convert(const char* to, const char* from, const std::string& in, std::size_t room) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no converter from " << from << " to " << to;
    return {};
  }
  std::string input = in;
  std::string output(room, '\0');
  char* ip = input.data();
  char* op = output.data();
  Outcome o;
  o.inLeft = input.size();
  o.outLeft = room;
  errno = 0;
  const std::size_t status = iconv(cd, &ip, &o.inLeft, &op, &o.outLeft);
  if (status == static_cast<std::size_t>(-1)) o.error = errno;
  // The pointers moved exactly as far as the counts say.
  EXPECT_EQ(static_cast<std::size_t>(ip - input.data()), input.size() - o.inLeft);
  EXPECT_EQ(static_cast<std::size_t>(op - output.data()), room - o.outLeft);
  o.written = output.substr(0, room - o.outLeft);
  iconv_close(cd);
  return o;
}

TEST(Iconv, ConvertsAndStopsAsPosixSays) {
  const struct {
    const char* what;
    const char* to;
    const char* from;
    std::string in;
    std::size_t room;
    Outcome expected;
  } cases[] = {
      // Code page 932 with the characters Microsoft and NEC added (①, 髙).
      {"CP932", "UTF-8", "CP932", "A\x87\x40\xFB\xFC", 16, {"A\xE2\x91\xA0\xE9\xAB\x99", 0, 0, 9}},
      {"CP932 half-width katakana", "UTF-8", "CP932", "\xB1", 8, {"\xEF\xBD\xB1", 0, 0, 5}},
      {"CP932 bad trail byte",
       "UTF-8",
       "CP932",
       "A\x81\x20"
       "B",
       8,
       {"A", EILSEQ, 3, 7}},
      {"CP932 undefined single byte", "UTF-8", "CP932", "AB\xA0", 8, {"AB", EILSEQ, 1, 6}},
      {"CP932 byte 0xFD", "UTF-8", "CP932", "\xFD", 8, {"", EILSEQ, 1, 8}},
      {"CP932 lead byte cut off", "UTF-8", "CP932", "A\x82", 8, {"A", EINVAL, 1, 7}},
      {"CP932 output full", "UTF-8", "CP932", "\x87\x40\xFB\xFC", 4, {"\xE2\x91\xA0", E2BIG, 2, 1}},
      {"CP932 no room at all", "UTF-8", "CP932", "x", 0, {"", E2BIG, 1, 0}},
      {"UTF-8 to CP932",
       "CP932",
       "UTF-8",
       "\xE2\x91\xA0\xE9\xAB\x99",
       8,
       {"\x87\x40\xFB\xFC", 0, 0, 4}},
      {"UTF-8 to CP932, no such character", "CP932", "UTF-8", "a\xC3\xA9", 8, {"a", EILSEQ, 2, 7}},
      // UTF-8 itself, checked: overlong forms, surrogates, cut sequences.
      {"UTF-8", "UTF-8", "UTF-8", "a\xF0\x9F\x98\x80", 8, {"a\xF0\x9F\x98\x80", 0, 0, 3}},
      {"UTF-8 overlong", "UTF-8", "UTF-8", "a\xC0\x80", 8, {"a", EILSEQ, 2, 7}},
      {"UTF-8 surrogate", "UTF-8", "UTF-8", "\xED\xA0\x80", 8, {"", EILSEQ, 3, 8}},
      {"UTF-8 bad continuation", "UTF-8", "UTF-8", "\xE2\x41\x41", 8, {"", EILSEQ, 3, 8}},
      {"UTF-8 cut off", "UTF-8", "UTF-8", "ab\xE2\x91", 8, {"ab", EINVAL, 2, 6}},
      // UTF-16 and UTF-32, by hand on Windows.
      {"to UTF-16LE",
       "UTF-16LE",
       "UTF-8",
       "a\xE2\x91\xA0\xF0\x9F\x98\x80",
       16,
       {std::string("a\0\x60\x24\x3D\xD8\x00\xDE", 8), 0, 0, 8}},
      {"to UTF-16BE",
       "UTF-16BE",
       "UTF-8",
       "a\xF0\x9F\x98\x80",
       16,
       {std::string("\0a\xD8\x3D\xDE\x00", 6), 0, 0, 10}},
      {"from UTF-16LE",
       "UTF-8",
       "UTF-16LE",
       std::string("a\0\x3D\xD8\x00\xDE", 6),
       16,
       {"a\xF0\x9F\x98\x80", 0, 0, 11}},
      {"UTF-16LE lone low surrogate",
       "UTF-8",
       "UTF-16LE",
       std::string("a\0\x00\xDC", 4),
       16,
       {"a", EILSEQ, 2, 15}},
      {"UTF-16LE high surrogate cut off",
       "UTF-8",
       "UTF-16LE",
       std::string("a\0\x3D\xD8", 4),
       16,
       {"a", EINVAL, 2, 15}},
      {"UTF-16BE odd byte", "UTF-8", "UTF-16BE", std::string("\0a\0", 3), 16, {"a", EINVAL, 1, 15}},
      {"to UTF-32BE",
       "UTF-32BE",
       "UTF-8",
       "\xF0\x9F\x98\x80",
       8,
       {std::string("\0\x01\xF6\x00", 4), 0, 0, 4}},
      {"from UTF-32LE",
       "UTF-8",
       "UTF-32LE",
       std::string("\x60\x24\0\0\x41\0\0", 7),
       8,
       {"\xE2\x91\xA0", EINVAL, 3, 5}},
      {"UTF-32LE beyond U+10FFFF",
       "UTF-8",
       "UTF-32LE",
       std::string("\0\0\x11\0", 4),
       8,
       {"", EILSEQ, 4, 8}},
      // Single-byte code pages of ReadStat's table.
      {"WINDOWS-1252", "UTF-8", "WINDOWS-1252", "\x80\xE9", 8, {"\xE2\x82\xAC\xC3\xA9", 0, 0, 3}},
      {"ISO-8859-15", "UTF-8", "ISO-8859-15", "\xA4", 8, {"\xE2\x82\xAC", 0, 0, 5}},
      {"ISO-8859-1", "UTF-8", "ISO-8859-1", "\xE9", 8, {"\xC3\xA9", 0, 0, 6}},
      {"US-ASCII 8 bits", "UTF-8", "US-ASCII", "a\x80", 8, {"a", EILSEQ, 1, 7}},
      {"WINDOWS-1251", "UTF-8", "WINDOWS-1251", "\xC0", 8, {"\xD0\x90", 0, 0, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.to, c.from, c.in, c.room), c.expected);
  }
}

// Code page 932 as the program's own decoder reads it (glibc's "CP932" on
// Linux, the code page functions held to it on Windows, tested against
// tests/data/cp932_table.txt): every single byte and every pair of bytes
// decodes to the same text, and fails at the same byte for the same reason.
TEST(Iconv, Cp932AsTheProgramsDecoderReadsIt) {
  dravik::SystemCp932Decoder decoder;
  int differences = 0;
  for (int first = 0; first < 256; ++first)
    for (int second = -1; second < 256; ++second) {
      std::string in(1, static_cast<char>(first));
      if (second >= 0) in += static_cast<char>(second);
      const Outcome got = convert("UTF-8", "CP932", in, 16);
      char out[16];
      const dravik::SystemCp932Decoder::Result r = decoder.decode(in, out);
      Outcome expected;
      expected.written.assign(out, r.produced);
      expected.error = r.status == dravik::SystemCp932Decoder::Status::Ok        ? 0
                       : r.status == dravik::SystemCp932Decoder::Status::Invalid ? EILSEQ
                                                                                 : EINVAL;
      expected.inLeft = r.status == dravik::SystemCp932Decoder::Status::Ok ? 0 : in.size() - r.used;
      expected.outLeft = 16 - r.produced;
      if (got != expected && ++differences <= 10)
        ADD_FAILURE() << "bytes " << first << " " << second << ": iconv " << got << ", decoder "
                      << expected;
    }
  EXPECT_EQ(differences, 0);
}

TEST(Iconv, UnknownNamesAndResets) {
  errno = 0;
  EXPECT_EQ(iconv_open("UTF-8", "NO-SUCH-CHARSET"), reinterpret_cast<iconv_t>(-1));
  EXPECT_EQ(errno, EINVAL);
  const iconv_t cd = iconv_open("UTF-8", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(iconv_close(cd), 0);
}

#ifdef _WIN32
// The names of code page 932 and the other names of ReadStat's tables. (On
// Linux "SHIFT_JIS" is JIS X 0208 without Microsoft's additions, which is why
// ReadStat's build maps code page 932 to "CP932".)
TEST(Iconv, NamesOfReadStatsTables) {
  for (const char* name :
       {"CP932", "cp932", "SHIFT_JIS", "Shift-JIS", "SJIS", "WINDOWS-31J", "MS_KANJI"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(convert("UTF-8", name, "\x87\x40", 8).written, "\xE2\x91\xA0");
  }
  for (const char* name :
       {"CP437", "CP850", "CP866", "CP874", "WINDOWS-1250", "WINDOWS-1258", "ISO-8859-2",
        "ISO-8859-9", "ISO-8859-13", "KOI8-R", "KOI8-U", "MACROMAN", "ISO-IR-58", "ISO-IR-149",
        "BIG-5", "CP1361", "ASCII", "UTF8"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(convert("UTF-8", name, "az", 8), (Outcome{"az", 0, 0, 6}));
  }
  // Stateful or multi-byte sets beyond two bytes are refused, not half done.
  for (const char* name :
       {"ISO-2022-JP", "EUC-JP", "GB18030", "UTF-7", "CP65001", "ISO-8859-16", "UTF-8//TRANSLIT"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(iconv_open("UTF-8", name), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(errno, EINVAL);
  }
}
#endif

}  // namespace
