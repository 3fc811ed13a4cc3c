#include "myLib/matrix.h"

#include <gtest/gtest.h>

#include "tests/support/capture.h"

using myLib::myMat;
using myLib::myVec;
using testsupport::whatOf;

TEST(MyVec, SetVsizeZeroFills) {
  myVec v;
  v.set_vsize(3);
  v[1] = 5.0;
  v.set_vsize(3);
  EXPECT_EQ(v.vctrn, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 0.0);
}
