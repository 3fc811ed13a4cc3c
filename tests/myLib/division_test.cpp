/*
 * Checks calcInvMat and the matrix operators / and /=, which multiply the left operand by the
 * inverse of the right one. Table cases pass plain nested vectors through matOf, call the library,
 * and compare results exactly, using inputs whose inverses are known. Failures show up in two
 * ways: calcInvMat returns status 1 for a singular matrix, while the operators throw, and whatOf
 * turns the exception into text. The last test swaps the global locale for a while, so it must put
 * it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "myLib/inverse.h"
#include "myLib/matrix.h"
#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using testsupport::whatOf;

namespace {

using Rows = std::vector<std::vector<double>>;

myMat matOf(const Rows& rows) { return testsupport::matrixOf(rows); }

// Compares with ==, without tolerance. The size assertions come before the indexing they protect;
// a failed one leaves only this helper, and the calling test goes on.
void expectMatEq(const myMat& actual, const Rows& expected) {
  ASSERT_EQ(actual.m, static_cast<int>(expected.size()));
  for (int i = 0; i < actual.m; ++i) {
    ASSERT_EQ(actual.n, static_cast<int>(expected[i].size()));
    for (int j = 0; j < actual.n; ++j) EXPECT_EQ(actual[i][j], expected[i][j]) << i << "," << j;
  }
}

}  // namespace

TEST(CalcInvMat, InvertsOrReportsSingular) {
  const struct {
    const char* what;
    Rows a;
    // Order 1 needs a magnitude strictly above this value: 1e-15 fails at 1e-15, 2e-15 passes. For
    // larger orders the largest entry may equal it, and later pivots are judged relative to the
    // matrix.
    double rzero;
    int status;
    // Elimination on {{2, 1}, {1, 1}} meets pivots 2 and 1 - 0.5 = 0.5, both exact in binary, so
    // equality is a fair test. Rows with status 1 leave this empty.
    Rows inverse;  // exact, checked when status is 0
  } cases[] = {
      {"no row swap on a tie-free first column", {{2, 1}, {1, 1}}, 1e-15, 0, {{1, -1}, {-1, 2}}},
      {"swap at k = 0", {{0, 1}, {1, 0}}, 1e-15, 0, {{0, 1}, {1, 0}}},
      {"anti-diagonal 3x3",
       {{0, 0, 1}, {0, 2, 0}, {4, 0, 0}},
       1e-15,
       0,
       {{0, 0, 0.25}, {0, 0.5, 0}, {1, 0, 0}}},
      {"exactly zero last pivot", {{1, 2}, {2, 4}}, 1e-15, 1, {}},
      {"pivot 1e-10 below the relative threshold", {{1, 1}, {1, 1 + 1e-10}}, 1e-15, 1, {}},
      {"order 1 at the tolerance", {{1e-15}}, 1e-15, 1, {}},
      {"order 1 above the tolerance", {{2e-15}}, 1e-15, 0, {{1.0 / 2e-15}}},
      {"order 1 negative", {{-4}}, 1e-15, 0, {{-0.25}}},
      {"largest entry equal to rzero",
       {{1e-15, 0}, {0, 1e-15}},
       1e-15,
       0,
       {{1.0 / 1e-15, 0}, {0, 1.0 / 1e-15}}},
      {"largest entry below rzero", {{1e-16, 0}, {0, 1e-16}}, 1e-15, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat a = matOf(c.a);
    myMat inv(a.m, a.m);
    EXPECT_EQ(myLib::calcInvMat(a, inv, a.m, c.rzero), c.status);
    if (c.status == 0) expectMatEq(inv, c.inverse);
    expectMatEq(a, c.a);  // the input is a private copy
  }
}

TEST(CalcInvMat, NearlySingularStillInverts) {
  // Elimination leaves a second pivot of about 1e-8, which passes at the same rzero that rejects
  // 1e-10 in the table above. The two cases bracket the relative threshold.
  const myMat a = matOf({{1, 1}, {1, 1 + 1e-8}});
  myMat inv(2, 2);
  ASSERT_EQ(myLib::calcInvMat(a, inv, 2, 1e-15), 0);
  // The inverse is about 1e8 * [[1, -1], [-1, 1]]; the entry 1e-8 itself is
  // represented only to about 1e-8 relative.
  EXPECT_NEAR(inv[0][0] / 1e8, 1.0, 1e-7);
  EXPECT_NEAR(inv[0][1] / 1e8, -1.0, 1e-7);
  EXPECT_NEAR(inv[1][1] / 1e8, 1.0, 1e-7);
  // Entries of inv near 1e8 carry rounding of about 1e-8, which the product brings into the
  // identity; 1e-7 allows for that.
  const myMat identity = a * inv;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0 : 0.0, 1e-7);
}

TEST(CalcInvMat, FailedOrder1LeavesOutputUntouched) {
  myMat inv(1, 1);
  // 7.0 is a marker that no inverse here would produce. Both failing calls share inv, so it has to
  // survive a zero and then a NaN.
  inv[0][0] = 7.0;
  EXPECT_EQ(myLib::calcInvMat(matOf({{0.0}}), inv, 1, 1e-15), 1);
  EXPECT_EQ(inv[0][0], 7.0);
  myMat nan(1, 1);
  nan[0][0] = std::nan("");
  EXPECT_EQ(myLib::calcInvMat(nan, inv, 1, 1e-15), 1);
  EXPECT_EQ(inv[0][0], 7.0);
}

TEST(CalcInvMat, ReadsOnlyTheLeadingBlock) {
  // The order passed is 2 although the matrix is 3x3. An entry of 99 leaking in would spoil the
  // inverse of {{2, 1}, {1, 1}}, and a write outside the block would disturb the zeros in inv.
  const myMat a = matOf({{2, 1, 99}, {1, 1, 99}, {99, 99, 99}});
  myMat inv(3, 3);
  ASSERT_EQ(myLib::calcInvMat(a, inv, 2, 1e-15), 0);
  expectMatEq(inv, {{1, -1, 0}, {-1, 2, 0}, {0, 0, 0}});
}

TEST(CalcInvMat, TooSmallOutputRaisesIndexError) {
  // Row 0 exists in this output but column 1 does not, so the error comes from myVec's index check
  // and not from the row check.
  myMat inv(1, 1);
  EXPECT_EQ(whatOf([&] {
              myLib::calcInvMat(matOf({{2, 1}, {1, 1}}), inv, 2, 1e-15);
            }),
            "Index Range Over Error in class myVec in myVec...Index = 1");
}

TEST(MatrixDivision, MultipliesByTheInverse) {
  // The inverse of R is {{1, -1}, {-1, 2}}, so the first row of L / R is 1 - 2 = -1 and -1 + 4 =
  // 3.
  const myMat L = matOf({{1, 2}, {3, 4}});
  const myMat R = matOf({{2, 1}, {1, 1}});
  expectMatEq(L / R, {{-1, 3}, {-1, 5}});
  expectMatEq(matOf({{1, 2, 3}}) / matOf({{0, 0, 1}, {0, 2, 0}, {4, 0, 0}}), {{3, 1, 0.25}});

  myMat inPlace = L;
  // The returned reference must be the left operand itself, not a copy, so that the operator can
  // be chained.
  myMat& self = (inPlace /= R);
  EXPECT_EQ(&self, &inPlace);
  expectMatEq(inPlace, {{-1, 3}, {-1, 5}});
  expectMatEq(L, {{1, 2}, {3, 4}});
  expectMatEq(R, {{2, 1}, {1, 1}});
}

TEST(MatrixDivision, ErrorsLeaveOperandsUnchanged) {
  myMat row = matOf({{1, 2}});
  myMat rowOf3 = matOf({{1, 2, 3}});
  const myMat singular = matOf({{1, 2}, {2, 4}});
  const myMat wide = matOf({{1, 2, 3}, {4, 5, 6}});
  const myMat square = matOf({{2, 1}, {1, 1}});
  myMat empty;
  // In the messages for /, r and s are the left operand's size, t and u the divisor's. Two empty
  // matrices pass the size check, 0 against 0, and fail only at the inversion. The cases share
  // operands, so the checks after the loop would notice a failed /= that had already changed its
  // left side.
  const struct {
    const char* what;
    std::function<void()> act;
    std::string text;
  } cases[] = {
      {"1x3 / 2x2", [&] { (void)(rowOf3 / square); },
       "Matrix Size Error in /...r = 1, s = 3, t = 2, u = 2"},
      {"divisor not square", [&] { (void)(row / wide); },
       "Matrix Size Error in /...r = 1, s = 2, t = 2, u = 3"},
      {"singular divisor", [&] { (void)(row / singular); }, "Matrix Inversion Error in /...ck = 1"},
      {"empty / empty", [&] { (void)(empty / empty); }, "Matrix Inversion Error in /...ck = 1"},
      {"1x3 /= 2x2", [&] { rowOf3 /= square; },
       "Size Mis-Match Error in /=(myMat)...L.n = 3,  R.m = 2,  R.n = 2"},
      {"/= non-square", [&] { row /= wide; },
       "Size Mis-Match Error in /=(myMat)...L.n = 2,  R.m = 2,  R.n = 3"},
      {"/= singular", [&] { row /= singular; }, "Matrix Inversion Error in /...ck = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whatOf(c.act), c.text);
  }
  expectMatEq(row, {{1, 2}});
  expectMatEq(rowOf3, {{1, 2, 3}});
  expectMatEq(singular, {{1, 2}, {2, 4}});
  EXPECT_EQ(empty.m, 0);
}

namespace {

// Groups digits by three with a comma, as many user locales do.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // This is the character with value 3, not the digit '3'. The last group size repeats, so 1234567
  // prints as 1,234,567.
  std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// The sizes in a division error are plain decimal whatever the global locale.
TEST(MatrixDivision, ErrorValuesArePlainDecimalWhateverTheGlobalLocale) {
  // The new locale owns the facet and deletes it with its last user. Only streams constructed
  // after this call pick up the grouping, so plain must come later.
  const std::locale old =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  std::ostringstream plain;
  plain << 1000;
  const std::string grouped = plain.str();
  // Sizes need at least four digits for grouping to show.
  myMat big(1000, 1000);
  const myMat square = matOf({{2, 1}, {1, 1}});
  const std::string divided = whatOf([&] { (void)(big / square); });
  const std::string dividedInPlace = whatOf([&] { big /= square; });
  // Restored before the assertion below, which returns from the test on failure and would
  // otherwise leave the grouping locale active for later tests.
  std::locale::global(old);
  ASSERT_EQ(grouped, "1,000");  // a default stream would group the values
  EXPECT_EQ(divided, "Matrix Size Error in /...r = 1000, s = 1000, t = 2, u = 2");
  EXPECT_EQ(dividedInPlace, "Size Mis-Match Error in /=(myMat)...L.n = 1000,  R.m = 2,  R.n = 2");
}
