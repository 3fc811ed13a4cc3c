/*
 * Sorts a sequence by its lead byte, and validation walks a whole text with that test, passing
 * over ASCII in runs. Counting and decoding check nothing themselves, so they need text already
 * found well-formed.
 */
#include "app/core/text/Utf8.h"

namespace dravik {

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text
  // gives 0.
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < n && p[k] >= lo && p[k] <= hi;
  };
  // Well-formed sequences as Unicode defines them (no overlong forms, no
  // surrogates, nothing above U+10FFFF).
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  // E0 9F BF would be U+07FF, which fits in two bytes, so the second byte starts at A0.
  if (b0 == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2) ? 3 : 0;
  if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  // ED A0 80 would be U+D800, the first surrogate.
  if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b0 == 0xF0) return cont(1, 0x90, 0xBF) && cont(2) && cont(3) ? 4 : 0;
  if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  // F4 90 80 80 would be U+110000, just past the last code point.
  if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

bool utf8TruncatedAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // A stray byte also gets 2 here; the lead range below rejects it.
  const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  bool truncated = lead >= 0xC2 && lead <= 0xF4 && text.size() - at < want;
  for (std::size_t k = at + 1; truncated && k < text.size(); ++k)
    truncated = (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
  return truncated;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      i = asciiRunEnd(text, i);
      continue;
    }
    const std::size_t len = utf8SequenceLength(text.substr(i));
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::uint32_t utf8Value(std::string_view s, std::size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // The mask below would drop bit 6 of an ASCII byte, turning 0x41 into 0x01.
  if (len == 1) return p[0];
  // For E3 81 82 the mask is 0x0F, leaving 3; the trail bytes then give 0xC1 and 0x3042.
  std::uint32_t cp = p[0] & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return cp;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace dravik
