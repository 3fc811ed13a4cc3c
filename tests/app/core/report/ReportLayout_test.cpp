#include "app/core/report/ReportLayout.h"

#include "app/core/cost/RunCost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Disk amounts in a message: a small amount is not shown as "0 MB", a need is
// rounded up and free space down, so that the message never understates the
// one or overstates the other.
TEST(ReportLayout, DiskAmountsShowSmallAmountsInBytesAndKilobytes) {
  const struct {
    double bytes;
    bool roundUp;
    const char* text;
  } cases[] = {
      {0, false, "0 bytes"},        {17, true, "17 bytes"},        {9999, false, "9999 bytes"},
      {10000, false, "10 kB"},      {12345, true, "13 kB"},        {12345, false, "12 kB"},
      {9999999, false, "9999 kB"},  {10000000, false, "10 MB"},    {8000009e6, true, "8000009 MB"},
      {2.5e9 + 1, true, "2501 MB"}, {2.5e9 + 1, false, "2500 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dravik::diskAmountText(c.bytes, c.roundUp), c.text);
  }
}

}  // namespace
