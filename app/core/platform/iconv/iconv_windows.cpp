/*
 * Converts text one character at a time by way of its Unicode code point: readOne() decodes it
 * from the source form, writeOne() encodes it into a small buffer, and iconv() copies it out once
 * it is known to fit. iconv_open() resolves both names through sideOf() and keeps the outcome in a
 * heap object that iconv_close() frees. That object does not change after opening; progress lives
 * in the caller's pointers and counts. These move only after a whole character is written, so a
 * call that stopped can be resumed at the same character.
 */
#include "app/core/platform/iconv/iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

// How one side of a converter reads or writes its characters.
enum class Form { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, CodePage };

// The last three fields have a meaning only with Form::CodePage; for the Unicode forms they keep
// their defaults.
struct Side {
  Form form = Form::Utf8;
  UINT codePage = 0;
  bool doubleByte = false;  // a code page whose characters take one or two bytes
  bool ascii = false;       // a code page whose bytes 0x00-0x7F are ASCII (not EBCDIC)
};

struct Converter {
  Side from;
  Side to;
};

struct NamedCodePage {
  const char* name;
  UINT codePage;
};

// The names besides CPnnn, WINDOWS-nnnn and ISO-8859-n that ReadStat's code
// page tables use, and the usual aliases of code page 932.
constexpr NamedCodePage kNames[] = {{"SHIFT_JIS", 932},
                                    {"SHIFT-JIS", 932},
                                    {"SJIS", 932},
                                    {"WINDOWS-31J", 932},
                                    {"MS_KANJI", 932},
                                    {"US-ASCII", 20127},
                                    {"ASCII", 20127},
                                    {"ISO-IR-58", 936},
                                    {"GBK", 936},
                                    {"ISO-IR-149", 949},
                                    {"BIG-5", 950},
                                    {"BIG5", 950},
                                    {"KOI8-R", 20866},
                                    {"KOI8-U", 21866},
                                    {"MACROMAN", 10000},
                                    {"MACARABIC", 10004},
                                    {"MACHEBREW", 10005},
                                    {"MACGREEK", 10006},
                                    {"MACCYRILLIC", 10007},
                                    {"MACROMANIA", 10010},
                                    {"MACUKRAINE", 10017},
                                    {"MACTHAI", 10021},
                                    {"MACCENTRALEUROPE", 10029},
                                    {"MACICELAND", 10079},
                                    {"MACTURKISH", 10081},
                                    {"MACCROATIAN", 10082},
                                    {"ASMO-708", 708}};

// ISO-8859-n as Windows numbers them.
UINT isoCodePage(unsigned part) {
  // Parts 1 to 9 follow on from 28590, so ISO-8859-2 is 28592. Other parts, such as 10 or 16, give
  // 0 and are refused as unknown names.
  if (part >= 1 && part <= 9) return 28590 + part;
  if (part == 13) return 28603;
  if (part == 15) return 28605;
  return 0;
}

// The decimal number that is all of `text`, or 0.
unsigned numberOf(const std::string& text) {
  // Five digits at most keep the number below 100000, far from overflow. Since 0 means "no
  // number", "932" gives 932 while "932X" and "" give 0.
  if (text.empty() || text.size() > 5) return 0;
  unsigned n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

bool sideOf(const char* name, Side& side) {
  if (name == nullptr) return false;
  // Upper case is made by hand for a-z only, so the result does not depend on the locale.
  std::string n(name);
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (n == "UTF-8" || n == "UTF8") {
    side.form = Form::Utf8;
    return true;
  }
  const struct {
    const char* name;
    Form form;
  } unicodeForms[] = {{"UTF-16LE", Form::Utf16LE},
                      {"UTF-16BE", Form::Utf16BE},
                      {"UTF-32LE", Form::Utf32LE},
                      {"UTF-32BE", Form::Utf32BE}};
  for (const auto& u : unicodeForms)
    if (n == u.name) {
      side.form = u.form;
      return true;
    }
  // 0 means not found yet, and each rule below runs only while it is 0. "windows-1252" misses the
  // table and the CP rule, then yields 1252 from the text after its eight-character prefix.
  UINT cp = 0;
  for (const NamedCodePage& named : kNames)
    if (n == named.name) cp = named.codePage;
  if (cp == 0 && n.rfind("CP", 0) == 0) cp = numberOf(n.substr(2));
  if (cp == 0 && n.rfind("WINDOWS-", 0) == 0) cp = numberOf(n.substr(8));
  if (cp == 0 && n.rfind("ISO-8859-", 0) == 0) cp = isoCodePage(numberOf(n.substr(9)));
  // UTF-8 is reached only by its own names above; "CP65001" is refused here, as is UTF-7, which
  // keeps a state.
  if (cp == 0 || cp == CP_UTF8 || cp == CP_UTF7) return false;
  // Only code pages of one- and two-byte characters: no state (ISO-2022),
  // no sequences of three or four bytes (EUC-JP, GB18030).
  CPINFO info;
  if (!IsValidCodePage(cp) || !GetCPInfo(cp, &info) || info.MaxCharSize > 2) return false;
  side.form = Form::CodePage;
  side.codePage = cp;
  side.doubleByte = info.MaxCharSize == 2;
  // Probes the code page once, at opening: `ascii` holds only if all 128 low bytes convert to the
  // code points of the same value. readCodePage() and writeOne() can then pass such characters
  // through without a system call.
  char bytes[128];
  wchar_t wide[128];
  for (int b = 0; b < 128; ++b) bytes[b] = static_cast<char>(b);
  side.ascii = MultiByteToWideChar(cp, 0, bytes, 128, wide, 128) == 128;
  for (int b = 0; side.ascii && b < 128; ++b) side.ascii = wide[b] == static_cast<wchar_t>(b);
  return true;
}

// What reading one character found.
enum class Read { Ok, Invalid, Cut };

// The bytes 0xA1-0xDF between the two ranges are the single-byte half-width katakana.
bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Reads one UTF-8 character, well-formed only (no overlong forms, no
// surrogates, nothing above U+10FFFF); a valid beginning cut off by the end is Cut.
Read readUtf8(const unsigned char* p, std::size_t n, std::uint32_t& cp, std::size_t& len) {
  // Needs at least one byte of input, which the loop in iconv() guarantees.
  const unsigned char b = p[0];
  if (b < 0x80) {
    cp = b;
    len = 1;
    return Read::Ok;
  }
  // The range allowed for the second byte, narrowed for four lead bytes: after E0 and F0 smaller
  // values would be overlong forms, after ED larger ones would be surrogates, and after F4 larger
  // ones would pass U+10FFFF. Later bytes use the full 0x80-0xBF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms; 0x80-0xBF cannot begin a
  // character at all.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0Fu;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07u;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return Read::Invalid;
  }
  for (std::size_t k = 1; k < len; ++k) {
    // The bytes present are checked before a missing one is noticed: E2 82 at the end of the input
    // is Cut, but E2 41 is Invalid.
    if (k >= n) return Read::Cut;
    const unsigned char c = p[k];
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return Read::Invalid;
    // Each further byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3Fu);
  }
  return Read::Ok;
}

std::uint32_t unit16(const unsigned char* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
}

Read readCodePage(const Side& side, const unsigned char* p, std::size_t n, std::uint32_t& cp,
                  std::size_t& len) {
  const unsigned char b = p[0];
  const bool cp932 = side.codePage == 932;
  // The common case, settled without asking Windows.
  if (b < 0x80 && side.ascii) {
    cp = b;
    len = 1;
    return Read::Ok;
  }
  if (cp932 && (b == 0x80 || b == 0xA0 || b >= 0xFD)) return Read::Invalid;
  len =
      side.doubleByte && (cp932 ? isCp932Lead(b) : IsDBCSLeadByteEx(side.codePage, b) != 0) ? 2 : 1;
  // A lead byte at the very end is Cut and not Invalid, so the caller can supply the second byte
  // with the next input.
  if (len > n) return Read::Cut;
  // Two units, because one character of a code page may become a surrogate pair. Two units that
  // are not a pair are refused below, since `cp` holds a single code point.
  wchar_t wide[2];
  const int got =
      MultiByteToWideChar(side.codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                          static_cast<int>(len), wide, 2);
  if (got == 1) {
    cp = static_cast<std::uint16_t>(wide[0]);
    if (cp >= 0xD800 && cp <= 0xDFFF) return Read::Invalid;
  } else if (got == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 &&
             wide[1] <= 0xDFFF) {
    cp = 0x10000 + ((static_cast<std::uint32_t>(wide[0]) - 0xD800) << 10) +
         (static_cast<std::uint32_t>(wide[1]) - 0xDC00);
  } else {
    return Read::Invalid;
  }
  // US-ASCII is 7 bits: Windows passes the other bytes through.
  if (side.codePage == 20127 && b >= 0x80) return Read::Invalid;
  return Read::Ok;
}

// `cp` and `len` are to be used only when the result is Ok; on the other results they may hold
// partial values.
Read readOne(const Side& side, const unsigned char* p, std::size_t n, std::uint32_t& cp,
             std::size_t& len) {
  switch (side.form) {
    case Form::Utf8:
      return readUtf8(p, n, cp, len);
    case Form::Utf16LE:
    case Form::Utf16BE: {
      const bool big = side.form == Form::Utf16BE;
      if (n < 2) return Read::Cut;
      cp = unit16(p, big);
      len = 2;
      // A low surrogate may only follow a high one, so it cannot begin a character.
      if (cp >= 0xDC00 && cp <= 0xDFFF) return Read::Invalid;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // The first half of a pair is valid so far, so a missing second half is Cut.
        if (n < 4) return Read::Cut;
        const std::uint32_t low = unit16(p + 2, big);
        if (low < 0xDC00 || low > 0xDFFF) return Read::Invalid;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        len = 4;
      }
      return Read::Ok;
    }
    case Form::Utf32LE:
    case Form::Utf32BE: {
      if (n < 4) return Read::Cut;
      // Widened to 32 unsigned bits before the shift; a plain byte would be promoted to int, and a
      // shift by 24 could reach its sign bit.
      cp = side.form == Form::Utf32BE ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                         std::uint32_t{p[2]} << 8 | p[3])
                                      : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                                         std::uint32_t{p[1]} << 8 | p[0]);
      len = 4;
      return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? Read::Invalid : Read::Ok;
    }
    case Form::CodePage:
      break;
  }
  return readCodePage(side, p, n, cp, len);
}

// Writes `cp` in the target's form into `out` (room for 4 bytes): the byte
// count, or 0 when the target cannot hold it.
std::size_t writeOne(const Side& side, std::uint32_t cp, unsigned char* out) {
  // Relies on readOne() having ruled out surrogates and values above U+10FFFF; they are not
  // checked again here.
  switch (side.form) {
    case Form::Utf8:
      if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
      }
      if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
      }
      // U+20AC takes this branch: its top four, middle six and low six bits give E2 82 AC.
      if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
      }
      out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      return 4;
    case Form::Utf16LE:
    case Form::Utf16BE: {
      const bool big = side.form == Form::Utf16BE;
      const auto put = [big](unsigned char* at, std::uint32_t unit) {
        at[big ? 0 : 1] = static_cast<unsigned char>(unit >> 8);
        at[big ? 1 : 0] = static_cast<unsigned char>(unit & 0xFF);
      };
      if (cp < 0x10000) {
        put(out, cp);
        return 2;
      }
      // The reverse of the pairing in readOne(): 0x1F600 less 0x10000 is 0xF600, whose upper ten
      // bits give D83D and whose lower ten give DE00.
      put(out, 0xD800 + ((cp - 0x10000) >> 10));
      put(out + 2, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      return 4;
    }
    case Form::Utf32LE:
    case Form::Utf32BE:
      for (int k = 0; k < 4; ++k) {
        const unsigned char byte = static_cast<unsigned char>(cp >> (8 * k));
        // Step k handles the k-th lowest byte, which belongs at index k in little-endian and at 3
        // - k in big-endian order.
        out[side.form == Form::Utf32BE ? 3 - k : k] = byte;
      }
      return 4;
    case Form::CodePage:
      break;
  }
  if (cp < 0x80 && side.ascii) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  wchar_t wide[2];
  int units = 1;
  if (cp < 0x10000) {
    wide[0] = static_cast<wchar_t>(cp);
  } else {
    wide[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    units = 2;
  }
  // No best fit ("?" or a look-alike for a character the code page lacks):
  // such a character cannot be held, as in the C library's iconv.
  BOOL usedDefault = FALSE;
  const int got = WideCharToMultiByte(side.codePage, WC_NO_BEST_FIT_CHARS, wide, units,
                                      reinterpret_cast<char*>(out), 4, nullptr, &usedDefault);
  // A replaced character still yields a positive count, so `usedDefault` has to be checked as
  // well.
  if (got <= 0 || usedDefault) return 0;
  // The same single bytes that readCodePage() refuses, so that no text is written which could not
  // be read back.
  if (side.codePage == 932 && got == 1 && (out[0] == 0x80 || out[0] == 0xA0 || out[0] >= 0xFD))
    return 0;
  return static_cast<std::size_t>(got);
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* tocode, const char* fromcode) {
  Converter c;
  // Both names are resolved before anything is allocated, so a refusal leaves nothing to free.
  if (!sideOf(tocode, c.to) || !sideOf(fromcode, c.from)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  // The nothrow form turns a failed allocation into a null pointer, which C callers can be told of
  // as ENOMEM.
  auto* made = new (std::nothrow) Converter(c);
  if (made == nullptr) {
    errno = ENOMEM;
    return reinterpret_cast<iconv_t>(-1);
  }
  return made;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
  if (cd == nullptr || cd == reinterpret_cast<iconv_t>(-1)) {
    errno = EBADF;
    return static_cast<size_t>(-1);
  }
  // No supported set keeps a state: a reset has nothing to write.
  if (inbuf == nullptr || *inbuf == nullptr) return 0;
  const Converter& c = *static_cast<const Converter*>(cd);
  // Empty input is a success and returns 0 at once.
  while (*inbytesleft > 0) {
    const auto* in = reinterpret_cast<const unsigned char*>(*inbuf);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    const Read read = readOne(c.from, in, *inbytesleft, cp, len);
    if (read != Read::Ok) {
      // A cut character is EINVAL, telling the caller to keep the remaining bytes and put the next
      // input behind them; EILSEQ means that more input will not help.
      errno = read == Read::Cut ? EINVAL : EILSEQ;
      return static_cast<size_t>(-1);
    }
    // writeOne() may need up to four bytes, more than the caller's buffer may have left, so it
    // writes here first.
    unsigned char bytes[4];
    const std::size_t written = writeOne(c.to, cp, bytes);
    if (written == 0) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    // Checked before anything is copied: with 2 bytes left and a 3-byte character, nothing is
    // written and the input pointer stays on that character.
    if (written > *outbytesleft) {
      errno = E2BIG;
      return static_cast<size_t>(-1);
    }
    std::memcpy(*outbuf, bytes, written);
    *outbuf += written;
    *outbytesleft -= written;
    *inbuf += len;
    *inbytesleft -= len;
  }
  return 0;
}

int iconv_close(iconv_t cd) {
  // A null pointer is harmless to delete, but the (iconv_t)-1 of a failed iconv_open() must not be
  // passed, as no object lies behind it.
  delete static_cast<Converter*>(cd);
  return 0;
}

}  // extern "C"
