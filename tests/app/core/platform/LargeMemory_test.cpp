/*
 * Fills arrays of several sizes, reads them back, moves them, and checks that big ones start on a
 * 2 MiB boundary.
 */
#include "app/core/platform/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

namespace {

TEST(LargeArray, HoldsItsElementsAlignedWhenLargeAndRefusesImpossibleSizes) {
  // False only means that alignment is not checked. The last row is 131072 doubles of 8 bytes,
  // exactly 1 MiB, and must already be aligned.
  const struct {
    std::size_t rows, columns;
    bool aligned;  // on a 2 MiB boundary
  } cases[] = {{0, 100, false}, {1, 1000, false}, {3, 1000000, true}, {1, (1 << 20) / 8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    dravik::LargeArray<double> a(c.rows, c.columns);
    ASSERT_EQ(a.size(), c.rows * c.columns);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<double>(i);
    for (std::size_t i = 0; i < a.size(); i += 4099) EXPECT_EQ(a[i], static_cast<double>(i));
    if (c.aligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::uintptr_t{1} << 21), 0u);
    }
    dravik::LargeArray<double> moved(std::move(a));
    EXPECT_EQ(moved.size(), c.rows * c.columns);
    EXPECT_EQ(a.size(), 0u);
  }
  // A size whose bytes do not fit the address space is refused, not wrapped.
  EXPECT_THROW(dravik::LargeArray<double>(SIZE_MAX / 4, 3), std::bad_alloc);
}

}  // namespace
