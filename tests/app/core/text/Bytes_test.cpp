/*
 * Checks the byte copies and the ASCII test at every short length, where code working in blocks
 * would go wrong at its edges. Targets carry 16 dots on both sides, so a write outside the range
 * shows up in the comparison.
 */
#include "app/core/text/Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CopyBytes, CopiesEveryLengthExactlyAndNothingAround) {
  std::string source;
  for (int k = 0; k < 200; ++k) source += static_cast<char>('A' + k % 26);
  for (std::size_t n = 0; n <= 150; ++n) {
    SCOPED_TRACE(n);
    std::string target(n + 32, '.');
    dravik::copyBytes(target.data() + 16, source.data() + 3, n);
    EXPECT_EQ(target, std::string(16, '.') + source.substr(3, n) + std::string(16, '.'));
  }
}

TEST(CopyAsciiBytes, CopiesAndTellsWhetherEveryByteWasAscii) {
  std::string source;
  for (int k = 0; k < 64; ++k) source += static_cast<char>('a' + k % 26);
  for (std::size_t n = 0; n <= 64; ++n) {
    for (std::size_t high = 0; high <= n; ++high) {  // high == n: none
      SCOPED_TRACE(std::to_string(n) + " bytes, high byte at " + std::to_string(high));
      std::string text = source.substr(0, n);
      if (high < n) text[high] = '\xE5';
      std::string target(n + 32, '.');
      // The copy must be complete even when the answer is false: with n 5 and high 2, all five
      // bytes arrive, the third being E5.
      EXPECT_EQ(dravik::copyAsciiBytes(target.data() + 16, text.data(), n), high == n);
      EXPECT_EQ(target, std::string(16, '.') + text + std::string(16, '.'));
    }
  }
}

TEST(IsAscii, LooksAtEveryByte) {
  EXPECT_TRUE(dravik::isAscii(""));
  // 7F is the highest ASCII byte and 80, below, the lowest that is not.
  EXPECT_TRUE(dravik::isAscii("C0000001 hq 21 402.43 35.607 1 1 1 1 1\x7F"));
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    std::string text(20, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(dravik::isAscii(text));
  }
}

}  // namespace
