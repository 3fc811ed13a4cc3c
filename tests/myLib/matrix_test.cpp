/*
 * Tests the vector and matrix types of myLib, the functions that work on them and the library's
 * error type. Elements and message texts are compared exactly, so a change of rounding or wording
 * counts as a failure. A failing call is run inside a lambda through whatOf, and its text is
 * compared with the expected one; the operands are often checked afterwards to show that a refused
 * call changed nothing. Table-driven tests capture shared variables by reference, so their cases
 * run in order on the same objects, and SCOPED_TRACE names the case that failed.
 */
#include "myLib/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <locale>
#include <sstream>
#include <string>

#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using myLib::myVec;
using testsupport::CoutCapture;
using testsupport::matrixOf;
using testsupport::sameMatrix;
using testsupport::whatOf;

namespace {

myVec vecOf(std::initializer_list<double> values) { return testsupport::vectorOf(values); }

::testing::AssertionResult sameVector(const myVec& actual, std::initializer_list<double> expected) {
  // The size is compared first because the loop below indexes the array by the length of the
  // expected list; a shorter vector would be read past its end.
  if (actual.vctrn != static_cast<int>(expected.size()))
    return ::testing::AssertionFailure() << "size " << actual.vctrn;
  // Holds the rule that size 0 goes with a null array and another size with a non-null one. The
  // two conditions differ when either half of that rule is broken, and the loop can then rely on a
  // non-null array.
  if ((actual.vctrn == 0) != (actual.vctr == nullptr))
    return ::testing::AssertionFailure() << "array does not match the size";
  int i = 0;
  for (double e : expected) {
    // Exact comparison without a tolerance: -0.0 passes for 0.0, and a NaN element fails because
    // it is unequal to everything.
    if (actual.vctr[i] != e)
      return ::testing::AssertionFailure() << "[" << i << "] is " << actual.vctr[i];
    ++i;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// ---------------------------------------------------------------- myVec

TEST(MyVec, SetVsizeZeroFills) {
  myVec v;
  v.set_vsize(3);
  // Puts a value in place before the same size is set again. A set_vsize that returned early for
  // an unchanged size would leave 5.0 here and fail the check.
  v[1] = 5.0;
  v.set_vsize(3);
  EXPECT_EQ(v.vctrn, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 0.0);
}

TEST(MyVec, SetVsizeReplacesTheSizeOrRefusesAndKeepsTheVector) {
  myVec v = vecOf({1.0, 2.0});
  EXPECT_EQ(v.set_vsize(4), 0);
  EXPECT_TRUE(sameVector(v, {0.0, 0.0, 0.0, 0.0}));

  // Marks the vector: had a refused call cleared or refilled it, the 7.0 would be gone.
  v[3] = 7.0;
  // Zero is refused just as a negative size is, so set_vsize cannot turn a vector back into an
  // empty one.
  for (int nn : {0, -4}) {
    SCOPED_TRACE(nn);
    EXPECT_EQ(whatOf([&] { v.set_vsize(nn); }),
              "Invalid value for set_vsize of class myVec...nn = " + std::to_string(nn));
    EXPECT_TRUE(sameVector(v, {0.0, 0.0, 0.0, 7.0}));
  }
}

TEST(MyVec, CopiesAreDeepAndIndependent) {
  const myVec empty;
  const myVec emptyCopy(empty);
  EXPECT_TRUE(sameVector(emptyCopy, {}));

  myVec source = vecOf({1.5, -2.0, 3.0});
  myVec copy(source);
  // Different pointers show that the copy owns an array of its own; the write to copy[0] then
  // confirms that the source keeps its 1.5.
  EXPECT_NE(copy.vctr, source.vctr);
  copy[0] = 9.0;
  EXPECT_TRUE(sameVector(source, {1.5, -2.0, 3.0}));
  EXPECT_TRUE(sameVector(copy, {9.0, -2.0, 3.0}));
}

TEST(MyVec, AssignmentCopiesAndEndsOneConsoleLine) {
  myVec target = vecOf({0.0, 0.0, 0.0});
  const myVec source = vecOf({1.0, 2.5, -3.0});
  myVec empty1, empty2;
  // The cases depend on their order. The first gives target the values of source, the
  // self-assignment must then preserve them, and both are judged by the checks after the loop.
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"equal sizes", [&] { target = source; }},
      {"self-assignment", [&] { target = target; }},  // NOLINT: self-assignment on purpose
      {"empty to empty", [&] { empty1 = empty2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so that each assignment accounts for exactly one newline
    // instead of three adding up.
    CoutCapture out;
    c.act();
    EXPECT_EQ(out.text(), "\n");
  }
  EXPECT_TRUE(sameVector(target, {1.0, 2.5, -3.0}));
  EXPECT_NE(target.vctr, source.vctr);
  EXPECT_TRUE(sameVector(empty1, {}));
}

TEST(MyVec, FailedAssignmentWritesNothingAndKeepsTheTarget) {
  myVec empty;
  myVec three = vecOf({1.0, 2.0, 3.0});
  const myVec two = vecOf({8.0, 9.0});
  // One capture spans both failures. As a successful assignment ends a console line, empty text
  // here means the sizes are tested before anything is written.
  CoutCapture out;
  EXPECT_EQ(whatOf([&] { empty = three; }),
            "Size Mis-Match Error in =(myVec)...L.vctrn = 0,   R.vctrn = 3");
  // A smaller source is refused like a larger one: assignment never resizes its target, even when
  // the values would fit.
  EXPECT_EQ(whatOf([&] { three = two; }),
            "Size Mis-Match Error in =(myVec)...L.vctrn = 3,   R.vctrn = 2");
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(sameVector(empty, {}));
  EXPECT_TRUE(sameVector(three, {1.0, 2.0, 3.0}));
}

TEST(MyVec, IndexIsRangeTestedForReadingAndWriting) {
  myVec v = vecOf({1.0, 2.0, 3.0, 4.0, 5.0});
  // The same vector seen through a const reference, so that the const index operator is tested as
  // well and must read the 6.0 written through the other one.
  const myVec& cv = v;
  const myVec empty;
  v[4] = 6.0;
  EXPECT_EQ(cv[4], 6.0);
  const struct {
    const char* what;
    std::function<void()> act;
    int index;
  } cases[] = {
      {"read past the end", [&] { (void)v[7]; }, 7},
      {"write at the size", [&] { v[5] = 1.0; }, 5},
      {"negative", [&] { (void)v[-1]; }, -1},
      {"const read past the end", [&] { (void)cv[5]; }, 5},
      {"index 0 of an empty vector", [&] { (void)empty[0]; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty vector gives the same range text as a full one; unlike myMat, it has no separate
    // message for a missing object.
    EXPECT_EQ(whatOf(c.act), "Index Range Over Error in class myVec in myVec...Index = " +
                                 std::to_string(c.index));
  }
  // The attempted write at index 5 left no trace, since the error is raised by the index operator
  // before the assignment takes place. Only the valid write of 6.0 shows.
  EXPECT_TRUE(sameVector(v, {1.0, 2.0, 3.0, 4.0, 6.0}));
}

// ---------------------------------------------------------------- library error

TEST(LibError, TextIsCutTo99Characters) {
  // The lengths lie on both sides of the limit: 98 and 99 are kept whole, while 100 loses one
  // character and 120 loses 21.
  for (std::size_t length : {0u, 1u, 98u, 99u, 100u, 120u}) {
    SCOPED_TRACE(length);
    std::string text;
    // Cycling letters make a wrong cut visible: the last character kept, at index 98, is 'u'
    // because 98 % 26 is 20.
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    const std::string expected = text.substr(0, 99);

    std::ostringstream os;
    os << text;
    // Room for 99 characters and the terminating zero, which is where the limit of the test comes
    // from.
    char buffer[100];
    // With the buffer full of 'X', a missing terminator cannot be hidden by zeros that happened to
    // be there. At length 0 the first byte itself must become the terminator.
    std::fill(buffer, buffer + 100, 'X');
    myLib::StrToPChar(os, buffer);
    EXPECT_EQ(std::string(buffer), expected);

    EXPECT_EQ(whatOf([&] { myLib::raiseLibError(os); }), expected);
    EXPECT_EQ(std::string(myLib::LibError(text.c_str()).what()), expected);
  }
}

TEST(LibError, IsAStandardExceptionThatKeepsItsOwnCopy) {
  std::ostringstream os;
  os << "composed " << 42;
  // Catching by reference to std::exception proves the base class and keeps the dynamic type,
  // which the dynamic_cast below needs; a catch by value would slice the object.
  try {
    myLib::raiseLibError(os);
    FAIL() << "nothing raised";
  } catch (const std::exception& e) {
    os.str("changed");  // the error does not refer back to the stream
    EXPECT_STREQ(e.what(), "composed 42");
    EXPECT_NE(dynamic_cast<const myLib::LibError*>(&e), nullptr);
  }
}

namespace {

// Groups digits by three with a comma, as many user locales do.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // One char of value 3, not the digit '3'. The last group size repeats, so 1234567 would print as
  // 1,234,567.
  std::string do_grouping() const override { return "\3"; }
};

// Makes a grouping locale global while alive.
class GlobalGroupingLocale {
 public:
  // std::locale::global returns the locale it replaces, which is kept for the destructor. The new
  // locale takes ownership of the facet, so there is no delete for it here.
  GlobalGroupingLocale()
      : old_(std::locale::global(std::locale(std::locale::classic(), new GroupingPunct))) {}
  // Restores the locale even when a failed ASSERT leaves the test early, so that later tests do
  // not inherit the grouping.
  ~GlobalGroupingLocale() { std::locale::global(old_); }
  // A copy would restore the old locale at its own end, while the first object was still meant to
  // hold the grouping one.
  GlobalGroupingLocale(const GlobalGroupingLocale&) = delete;
  GlobalGroupingLocale& operator=(const GlobalGroupingLocale&) = delete;

 private:
  std::locale old_;
};

}  // namespace

TEST(LibError, ValuesArePlainDecimalWhateverTheGlobalLocale) {
  // Must come before the streams are made: a stream takes the global locale at its construction
  // and does not follow later changes.
  GlobalGroupingLocale grouping;
  std::ostringstream plain;
  plain << 12345;
  // An ASSERT rather than an EXPECT, because without active grouping the checks below would pass
  // and prove nothing.
  ASSERT_EQ(plain.str(), "12,345");  // a default stream would group the values

  myVec v;
  myMat a(2, 2);
  EXPECT_EQ(whatOf([&] { v.set_vsize(-12345); }),
            "Invalid value for set_vsize of class myVec...nn = -12345");
  EXPECT_EQ(whatOf([&] { (void)a[1000000]; }),
            "Index Range Over Error in class myMat...RowIndex = 1000000");
}

// ---------------------------------------------------------------- myMat

TEST(MyMat, ConstructionFromNonPositiveSizesGivesAnEmptyMatrix) {
  // The pair {-2, -2} has the positive product 4, so testing only the product would let it
  // through. The constructor accepts all these sizes quietly, whereas set_size raises an error for
  // sizes like them.
  const struct { int mm, nn; } cases[] = {{0, 5}, {3, 0}, {-1, 2}, {0, 0}, {-2, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mm) + " x " + std::to_string(c.nn));
    const myMat a(c.mm, c.nn);
    EXPECT_TRUE(sameMatrix(a, myMat()));
  }
  EXPECT_TRUE(sameMatrix(myMat(2, 3), matrixOf({{0, 0, 0}, {0, 0, 0}})));
}

TEST(MyMat, SetSizeDiscardsContentsOrRefusesAndKeepsTheMatrix) {
  myMat a = matrixOf({{1, 2}, {3, 4}});
  EXPECT_EQ(a.set_size(2, 2), 0);
  EXPECT_TRUE(sameMatrix(a, matrixOf({{0, 0}, {0, 0}})));
  EXPECT_EQ(a.set_size(1, 3), 0);
  EXPECT_TRUE(sameMatrix(a, matrixOf({{0, 0, 0}})));

  // A mark that each refused set_size must leave in place; a matrix cleared before the size test
  // would lose the 5.
  a[0][2] = 5.0;
  const struct { int mm, nn; } bad[] = {{0, 5}, {2, 0}, {-1, 3}, {0, 0}};
  for (const auto& c : bad) {
    SCOPED_TRACE(std::to_string(c.mm) + " x " + std::to_string(c.nn));
    EXPECT_EQ(whatOf([&] { a.set_size(c.mm, c.nn); }),
              "Error in set_size of class myMat...RowIndex = " + std::to_string(c.mm) +
                  "/ ColIndex = " + std::to_string(c.nn));
    EXPECT_TRUE(sameMatrix(a, matrixOf({{0, 0, 5}})));
  }

  myMat empty;
  EXPECT_EQ(empty.set_size(3, 1), 0);
  EXPECT_TRUE(sameMatrix(empty, matrixOf({{0}, {0}, {0}})));
}

TEST(MyMat, ElementAccessTestsExistenceThenRowThenColumn) {
  myMat a = matrixOf({{1, 2}, {3, 4}, {5, 6}});
  const myMat& ca = a;
  const myMat empty;
  a[2][1] = 7.0;
  EXPECT_EQ(ca[2][1], 7.0);
  // In a[i][j] the row index is evaluated first and yields a myVec, whose own operator then tests
  // the column. That is why column errors carry the myVec text, and why a[3][9] reports row 3.
  const struct {
    const char* what;
    std::function<void()> act;
    std::string text;
  } cases[] = {
      {"row 0 of an empty matrix", [&] { (void)empty[0]; },
       "The proper object of class myMat does not exist...RowSize = 0/ ColSize = 0"},
      {"row -1 of an empty matrix: existence first", [&] { (void)empty[-1]; },
       "The proper object of class myMat does not exist...RowSize = 0/ ColSize = 0"},
      {"row 3 of 3x2", [&] { a[3][0] = 1.0; },
       "Index Range Over Error in class myMat...RowIndex = 3"},
      {"row -1", [&] { (void)a[-1]; }, "Index Range Over Error in class myMat...RowIndex = -1"},
      {"const row 3", [&] { (void)ca[3]; }, "Index Range Over Error in class myMat...RowIndex = 3"},
      {"row 3 with column 9: row first", [&] { (void)a[3][9]; },
       "Index Range Over Error in class myMat...RowIndex = 3"},
      {"element (1, 2)", [&] { a[1][2] = 1.0; },
       "Index Range Over Error in class myVec in myVec...Index = 2"},
      {"const element (0, -1)", [&] { (void)ca[0][-1]; },
       "Index Range Over Error in class myVec in myVec...Index = -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whatOf(c.act), c.text);
  }
  EXPECT_TRUE(sameMatrix(a, matrixOf({{1, 2}, {3, 4}, {5, 7}})));
}

TEST(MyMat, AssignmentCopiesOnlyBetweenEqualSizes) {
  const myMat source = matrixOf({{1, 2, 3}, {4, 5, 6}});
  myMat empty;
  myMat wide = matrixOf({{9, 9, 9}, {9, 9, 9}});
  myMat tall = matrixOf({{7, 7}, {7, 7}, {7, 7}});

  CoutCapture out;  // unlike the vector's, the matrix assignment writes nothing
  EXPECT_EQ(whatOf([&] { empty = source; }),
            "Size Mis-Match Error in =(myMat)...L.m = 0,  L.n = 0/ R.m = 2 R.n = 3");
  EXPECT_TRUE(sameMatrix(empty, myMat()));
  EXPECT_EQ(whatOf([&] { tall = source; }),  // six elements each, but not the same shape
            "Size Mis-Match Error in =(myMat)...L.m = 3,  L.n = 2/ R.m = 2 R.n = 3");
  EXPECT_TRUE(sameMatrix(tall, matrixOf({{7, 7}, {7, 7}, {7, 7}})));

  // An empty matrix refuses a 2x3 source, so the target has to be given the same shape before the
  // assignment.
  empty.set_size(2, 3);
  empty = source;
  EXPECT_TRUE(sameMatrix(empty, source));
  empty[0][0] = -1.0;
  EXPECT_EQ(source[0][0], 1.0);

  wide = wide;  // NOLINT: self-assignment on purpose
  EXPECT_TRUE(sameMatrix(wide, matrixOf({{9, 9, 9}, {9, 9, 9}})));
  myMat e1, e2;
  e1 = e2;
  EXPECT_TRUE(sameMatrix(e1, myMat()));
  EXPECT_EQ(out.text(), "");
}

TEST(MyMat, CopiesAreDeepAndIndependent) {
  const myMat empty;
  EXPECT_TRUE(sameMatrix(myMat(empty), myMat()));

  myMat source = matrixOf({{1, 2}, {3, 4}, {5, 6}});
  CoutCapture out;  // a copy writes nothing to the console
  myMat copy(source);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(sameMatrix(copy, source));
  // Each side is changed at a different place, so storage shared in either direction would show in
  // one of the two comparisons.
  copy[1][1] = 0.5;
  source[2][0] = -5.0;
  EXPECT_TRUE(sameMatrix(source, matrixOf({{1, 2}, {3, 4}, {-5, 6}})));
  EXPECT_TRUE(sameMatrix(copy, matrixOf({{1, 2}, {3, 0.5}, {5, 6}})));
}

// ---------------------------------------------------------------- arithmetic

TEST(MatrixArithmetic, SumsDifferencesAndProducts) {
  const myMat a = matrixOf({{1, 2, 3}, {4, 5, 6}});
  const myMat b = matrixOf({{0.5, -1, 0}, {2, 0.25, -6}});
  const myMat col = matrixOf({{1}, {-1}, {2}});
  const myMat row = matrixOf({{2, 3, 4}});
  const myMat empty;
  // The results are computed while the table is built, so an unexpected error would end the test
  // before the first case is traced. The fractions used are exact in binary, which allows exact
  // comparison.
  const struct {
    const char* what;
    myMat actual;
    myMat expected;
  } cases[] = {
      {"a + b", a + b, matrixOf({{1.5, 1, 3}, {6, 5.25, 0}})},
      {"a - b", a - b, matrixOf({{0.5, 3, 3}, {2, 4.75, 12}})},
      {"2x3 * 3x1", a * col, matrixOf({{5}, {11}})},
      {"1x3 * 3x1 is the dot product", row * col, matrixOf({{7}})},
      {"3x1 * 1x3 is the outer product", col * row, matrixOf({{2, 3, 4}, {-2, -3, -4}, {4, 6, 8}})},
      {"a * a'", a * myLib::matTransp(a), matrixOf({{14, 32}, {32, 77}})},
      {"empty + empty", empty + empty, myMat()},
      {"empty - empty", empty - empty, myMat()},
      {"empty * empty", empty * empty, myMat()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(sameMatrix(c.actual, c.expected));
  }
  EXPECT_TRUE(sameMatrix(a, matrixOf({{1, 2, 3}, {4, 5, 6}})));
}

TEST(MatrixArithmetic, ProductSumsFromZeroInAscendingIndex) {
  // 1 + 1e16 rounds back to 1e16, so only the ascending order gives 0.0
  // (descending gives 1.0); and a sum started at 0.0 turns -0.0 into +0.0.
  const myMat L = matrixOf({{1.0, 1e16, -1e16}, {-0.0, -0.0, -0.0}});
  // The ones reduce each entry of the product to the sum of a row of L; for row 0 that is (1 +
  // 1e16) - 1e16 = 0.0.
  const myMat R = matrixOf({{1.0}, {1.0}, {1.0}});
  const myMat expected = matrixOf({{0.0}, {0.0}});
  EXPECT_TRUE(sameMatrix(L * R, expected));
  // The compound form is held to the same values, so it must add in the same order as the binary
  // operator.
  myMat target = L;
  target *= R;
  EXPECT_TRUE(sameMatrix(target, expected));
}

TEST(MatrixArithmetic, CompoundAssignmentsWorkInPlaceAndWithThemselves) {
  myMat a = matrixOf({{1, 2}, {3, 4}});
  const myMat b = matrixOf({{0.5, 0.5}, {-1, 2}});
  a += b;
  EXPECT_TRUE(sameMatrix(a, matrixOf({{1.5, 2.5}, {2, 6}})));
  a -= b;
  EXPECT_TRUE(sameMatrix(a, matrixOf({{1, 2}, {3, 4}})));
  a *= a;  // the product is complete before the target changes
  // The first row is 1*1 + 2*3 = 7 and 1*2 + 2*4 = 10. Had the 7 been stored at once, the second
  // entry would have come out as 7*2 + 2*4 = 22.
  EXPECT_TRUE(sameMatrix(a, matrixOf({{7, 10}, {15, 22}})));
  a += a;
  EXPECT_TRUE(sameMatrix(a, matrixOf({{14, 20}, {30, 44}})));
  a -= a;
  EXPECT_TRUE(sameMatrix(a, matrixOf({{0, 0}, {0, 0}})));

  myMat wide = matrixOf({{1, 0, 2}, {0, 1, -1}});
  const myMat b34 = matrixOf({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 1, 1, 1}});
  // A 2x3 target times 3x4 becomes 2x4, so *= may change the shape of its target, unlike += and
  // -=. The address check shows that it returns the target itself.
  EXPECT_EQ(&(wide *= b34), &wide);
  EXPECT_TRUE(sameMatrix(wide, matrixOf({{3, 4, 5, 6}, {4, 5, 6, 7}})));

  myMat e1, e2;
  e1 += e2;
  e1 -= e2;
  EXPECT_TRUE(sameMatrix(e1, myMat()));
}

TEST(MatrixArithmetic, SizeErrorsComeBeforeAnyChange) {
  myMat a23 = matrixOf({{1, 2, 3}, {4, 5, 6}});
  myMat b32 = matrixOf({{1, 2}, {3, 4}, {5, 6}});
  myMat c23 = matrixOf({{7, 8, 9}, {1, 2, 3}});
  myMat empty;
  myMat empty2;
  // Products need the left column count to equal the right row count, so 2x3 times 2x3 fails on 3
  // against 2. Two empty matrices pass that test with 0 and 0, and *= then fails because set_size
  // refuses zero, although the plain product of empties is valid.
  const struct {
    const char* what;
    std::function<void()> act;
    std::string text;
  } cases[] = {
      {"2x3 + 3x2", [&] { (void)(a23 + b32); },
       "Size Mis-Match Error in +(myMat)...L.m = 2,  L.n = 3/ R.m = 3 R.n = 2"},
      {"2x3 - empty", [&] { (void)(a23 - empty); },
       "Size Mis-Match Error in -(myMat)...L.m = 2,  L.n = 3/ R.m = 0 R.n = 0"},
      {"2x3 += 3x2", [&] { a23 += b32; },
       "Size Mis-Match Error in +=(myMat)...L.m = 2,  L.n = 3/ R.m = 3 R.n = 2"},
      {"empty -= 2x3", [&] { empty -= a23; },
       "Size Mis-Match Error in -=(myMat)...L.m = 0,  L.n = 0/ R.m = 2 R.n = 3"},
      {"2x3 * 2x3", [&] { (void)(a23 * c23); },
       "Matrix Size Error in *...r = 2, s = 3, t = 2, u = 3"},
      {"empty * 3x2", [&] { (void)(empty * b32); },
       "Matrix Size Error in *...r = 0, s = 0, t = 3, u = 2"},
      {"2x3 *= 2x3", [&] { a23 *= c23; }, "Size Mis-Match Error in *=(myMat)...L.n = 3,  R.m = 2"},
      {"3x2 *= empty", [&] { b32 *= empty; },
       "Size Mis-Match Error in *=(myMat)...L.n = 2,  R.m = 0"},
      {"empty *= empty reaches set_size(0, 0)", [&] { empty *= empty2; },
       "Error in set_size of class myMat...RowIndex = 0/ ColIndex = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whatOf(c.act), c.text);
    // All operands are checked after each case, because the later cases use the same objects and
    // rely on their starting values.
    EXPECT_TRUE(sameMatrix(a23, matrixOf({{1, 2, 3}, {4, 5, 6}})));
    EXPECT_TRUE(sameMatrix(b32, matrixOf({{1, 2}, {3, 4}, {5, 6}})));
    EXPECT_TRUE(sameMatrix(c23, matrixOf({{7, 8, 9}, {1, 2, 3}})));
    EXPECT_TRUE(sameMatrix(empty, myMat()));
  }
}

TEST(MatrixArithmetic, TransposeAndConversion) {
  EXPECT_TRUE(sameMatrix(myLib::matTransp(matrixOf({{1}, {2.5}, {-3}})), matrixOf({{1, 2.5, -3}})));
  const myMat a = matrixOf({{1, 2, 3}, {4, 5, 6}});
  EXPECT_TRUE(sameMatrix(myLib::matTransp(a), matrixOf({{1, 4}, {2, 5}, {3, 6}})));
  EXPECT_TRUE(sameMatrix(myLib::matTransp(myMat()), myMat()));

  double row0[] = {1.0, -2.0, 0.5};
  double row1[] = {4.0, 5.0, 6.0};
  // ConvToMat takes an array of row pointers, so the rows need not be adjacent in memory. The
  // sizes may be smaller than the data: 1 and 2 take just the first two values of row0.
  double* rows[] = {row0, row1};
  EXPECT_TRUE(sameMatrix(myLib::ConvToMat(rows, 2, 3), matrixOf({{1, -2, 0.5}, {4, 5, 6}})));
  EXPECT_TRUE(sameMatrix(myLib::ConvToMat(rows, 1, 2), matrixOf({{1, -2}})));
  EXPECT_EQ(row0[1], -2.0);
  // A size that is not positive reads nothing, so even a null pointer is safe.
  EXPECT_TRUE(sameMatrix(myLib::ConvToMat(nullptr, 0, 3), myMat()));
  EXPECT_TRUE(sameMatrix(myLib::ConvToMat(nullptr, 2, -1), myMat()));
}

TEST(MatrixArithmetic, MatAddWritesBlockUntilTheFirstFailingAccess) {
  myMat a = matrixOf({{1, 2}, {3, 4}});
  myMat b = matrixOf({{10, 20}, {30, 40}});
  // Larger than the operands and filled with -1, so that each element matAdd leaves alone can be
  // recognised.
  myMat c = matrixOf({{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}});

  EXPECT_EQ(myLib::matAdd(a, b, c, 1, 2), 0);  // only the top-left block
  EXPECT_TRUE(sameMatrix(c, matrixOf({{11, 22, -1}, {-1, -1, -1}, {-1, -1, -1}})));

  EXPECT_EQ(whatOf([&] { myLib::matAdd(a, b, c, 3, 2); }),
            "Index Range Over Error in class myMat...RowIndex = 2");
  // Rows 0 and 1 were written before row 2 of an operand failed, and they stay written: 3 + 30 =
  // 33 and 4 + 40 = 44. Unlike the operators, matAdd does not test the sizes beforehand or undo
  // its work.
  EXPECT_TRUE(sameMatrix(c, matrixOf({{11, 22, -1}, {33, 44, -1}, {-1, -1, -1}})));

  EXPECT_EQ(whatOf([&] { myLib::matAdd(a, b, c, 2, 3); }),
            "Index Range Over Error in class myVec in myVec...Index = 2");

  EXPECT_EQ(myLib::matAdd(a, a, a, 2, 2), 0);  // the target may be an operand
  EXPECT_TRUE(sameMatrix(a, matrixOf({{2, 4}, {6, 8}})));
  myMat empty;
  // With sizes of 0 no element is accessed, so even empty matrices are accepted; the 1x1 call
  // below does reach the empty target and raises the existence error.
  EXPECT_EQ(myLib::matAdd(empty, empty, empty, 0, 0), 0);
  EXPECT_EQ(whatOf([&] { myLib::matAdd(a, b, empty, 1, 1); }),
            "The proper object of class myMat does not exist...RowSize = 0/ ColSize = 0");
}

TEST(MatrixArithmetic, ScalarUtilities) {
  EXPECT_EQ(myLib::sqr(-1.5), 2.25);
  double x = 1.0, y = -2.0;
  myLib::dswap(x, y);
  EXPECT_EQ(x, -2.0);
  EXPECT_EQ(y, 1.0);
  // Swaps the same pair back, so dswap and swapd are shown to have the same effect.
  myLib::swapd(x, y);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(y, -2.0);
  int i = 3, j = 5;
  myLib::iswap(i, j);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 3);
}
