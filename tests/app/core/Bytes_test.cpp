/*
 * Checks copyBytes for each length from 0 to 150 and isAscii with one byte of 0x80 at each place
 * of a 20-byte text.
 */
#include "app/core/Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CopyBytes, CopiesEveryLengthExactlyAndNothingAround) {
  std::string source;
  for (int k = 0; k < 200; ++k) source += static_cast<char>('A' + k % 26);
  for (std::size_t n = 0; n <= 150; ++n) {
    SCOPED_TRACE(n);
    // Sixteen dots on each side would show a write outside the n bytes copied.
    std::string target(n + 32, '.');
    dravik::copyBytes(target.data() + 16, source.data() + 3, n);
    EXPECT_EQ(target, std::string(16, '.') + source.substr(3, n) + std::string(16, '.'));
  }
}

TEST(IsAscii, LooksAtEveryByte) {
  EXPECT_TRUE(dravik::isAscii(""));
  EXPECT_TRUE(dravik::isAscii("C0000001 hq 21 402.43 35.607 1 1 1 1 1\x7F"));
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    std::string text(20, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(dravik::isAscii(text));
  }
}

}  // namespace
