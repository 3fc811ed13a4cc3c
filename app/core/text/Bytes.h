// Small byte operations for composing text quickly.
#ifndef APP_CORE_TEXT_BYTES_H
#define APP_CORE_TEXT_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dravik {

/// Copies the n bytes at s to p. The texts of a report are short, and
/// fixed-size copies of their two ends (which may overlap) beat a call of
/// memcpy; only what lies in [s, s + n) is read and [p, p + n) written.
inline void copyBytes(char* p, const char* s, std::size_t n) {
  if (n > 64) {
    std::memcpy(p, s, n);
  } else if (n > 32) {
    std::memcpy(p, s, 32);
    std::memcpy(p + n - 32, s + n - 32, 32);
  } else if (n > 16) {
    std::memcpy(p, s, 16);
    std::memcpy(p + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(p, s, 8);
    std::memcpy(p + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(p, s, 4);
    std::memcpy(p + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    p[0] = s[0];
    p[n / 2] = s[n / 2];
    p[n - 1] = s[n - 1];
  }
}

/// Copies the n bytes at s to p, n at most 64, as copyBytes does, and tells
/// whether they are all ASCII (below 0x80): the bytes are tested as they are
/// copied, eight at a time.
inline bool copyAsciiBytes(char* p, const char* s, std::size_t n) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&a, s + i, 8);
      std::memcpy(p + i, &a, 8);
      b |= a;
    }
    std::memcpy(&a, s + n - 8, 8);
    std::memcpy(p + n - 8, &a, 8);
    b |= a;
  } else if (n >= 4) {
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, s, 4);
    std::memcpy(&y, s + n - 4, 4);
    std::memcpy(p, &x, 4);
    std::memcpy(p + n - 4, &y, 4);
    b = x | y;
  } else if (n > 0) {
    const auto x = static_cast<unsigned char>(s[0]);
    const auto y = static_cast<unsigned char>(s[n / 2]);
    const auto z = static_cast<unsigned char>(s[n - 1]);
    p[0] = static_cast<char>(x);
    p[n / 2] = static_cast<char>(y);
    p[n - 1] = static_cast<char>(z);
    b = x | y | z;
  }
  return (b & 0x8080808080808080ull) == 0;
}

/// True when every byte of `text` is below 0x80: eight bytes at a time.
inline bool isAscii(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace dravik

#endif  // APP_CORE_TEXT_BYTES_H
