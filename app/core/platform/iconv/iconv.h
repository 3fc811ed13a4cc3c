/* The iconv of POSIX, for the Windows build: the character sets ReadStat
 * (scripts/build-readstat) converts SPSS and Stata texts from and to, on the
 * Windows code page functions (MultiByteToWideChar, WideCharToMultiByte), with
 * UTF-8, UTF-16 and UTF-32 converted by hand. Linux uses the C library's iconv;
 * this header is seen only by the Windows build.
 *
 * Names (case does not matter; a "//TRANSLIT" or "//IGNORE" suffix is refused
 * as an unknown name, since neither is done): UTF-8, UTF8; UTF-16LE, UTF-16BE,
 * UTF-32LE, UTF-32BE; CP932, SHIFT_JIS, SHIFT-JIS, SJIS, WINDOWS-31J, MS_KANJI
 * (code page 932, held to the C library's "CP932": the single bytes 0x80, 0xA0
 * and 0xFD-0xFF are invalid); WINDOWS-1250 to WINDOWS-1258 and CP1250 to
 * CP1258; ISO-8859-1 to -9, -13 and -15; US-ASCII, ASCII; CPnnn and the other
 * names of ReadStat's code page table whose Windows code page holds each
 * character in one or two bytes (CP437, CP850, ..., CP874, ISO-IR-58 and GBK
 * for 936, ISO-IR-149 for 949, BIG-5 for 950, CP1361, KOI8-R, KOI8-U, MACROMAN
 * and the other Mac code pages). Any other name, or a code page this Windows
 * does not have, fails with EINVAL.
 *
 * iconv() converts as POSIX says: the whole characters that fit, advancing
 * *inbuf, *inbytesleft, *outbuf and *outbytesleft past each character as it is
 * written; then (size_t)-1 with errno EILSEQ (*inbuf at an invalid sequence,
 * or at a character the target cannot hold), E2BIG (*inbuf at the first
 * character that did not fit) or EINVAL (*inbuf at a character cut off by the
 * end of the input), or the count of irreversible conversions, always 0. A
 * null inbuf or *inbuf resets the state, which no supported set has: 0. */
#ifndef APP_CORE_PLATFORM_ICONV_ICONV_H
#define APP_CORE_PLATFORM_ICONV_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

/* A converter from `fromcode` to `tocode`, or (iconv_t)-1 with errno EINVAL
 * (an unknown name) or ENOMEM. */
iconv_t iconv_open(const char *tocode, const char *fromcode);

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);

/* Releases the converter: 0. */
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif /* APP_CORE_PLATFORM_ICONV_ICONV_H */
