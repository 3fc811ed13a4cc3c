// UTF-8, the form of all text inside the system: the well-formed sequences,
// code points and character counts that the codecs, the report's widths and the
// messages rely on. Standard library only, so that the platform's converters
// can use it without depending on the codec above them.
#ifndef APP_CORE_TEXT_UTF8_H
#define APP_CORE_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dravik {

/// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or
/// 0 when it does not start with one (a stray or missing continuation byte, an
/// overlong form, a surrogate, a value above U+10FFFF, or `text` is empty).
std::size_t utf8SequenceLength(std::string_view text);

/// True when the ill-formed sequence at `at` of `text` (utf8SequenceLength
/// gives 0 there) is a valid lead byte followed only by continuation bytes,
/// fewer than it needs, up to the end of `text`: a text cut short rather than
/// a wrong byte.
bool utf8TruncatedAt(std::string_view text, std::size_t at);

/// True when all of `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

/// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF, not a
/// surrogate) to `out`.
void appendUtf8(std::string& out, std::uint32_t cp);

/// Number of characters (code points) of UTF-8 text: what report widths count.
std::size_t utf8Length(std::string_view text);

/// The code point of the well-formed UTF-8 sequence of `len` bytes (as
/// utf8SequenceLength gives it) at the start of `s`.
std::uint32_t utf8Value(std::string_view s, std::size_t len);

/// The character an encoder's "?" stands for: the code point at the start of
/// `s`, whose well-formed sequence has `len` bytes, or U+FFFD for a byte that
/// starts none (len 0).
inline std::uint32_t replacedCharacter(std::string_view s, std::size_t len) {
  return len == 0 ? 0xFFFD : utf8Value(s, len);
}

/// The end of the run of ASCII bytes of `data` (n bytes) that starts at `i`.
/// Inline: the codecs call it for every stretch of text they convert.
// Eight bytes at a time while none of them has its high bit set.
inline std::size_t asciiRunEnd(const char* data, std::size_t n, std::size_t i) {
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

inline std::size_t asciiRunEnd(std::string_view text, std::size_t i) {
  return asciiRunEnd(text.data(), text.size(), i);
}

}  // namespace dravik

#endif  // APP_CORE_TEXT_UTF8_H
