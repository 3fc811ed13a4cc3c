/*
 * Checks the exact text that myLib's vector and matrix writers send to std::cout, and how ReadMat
 * fills a matrix from std::cin. Output cases run inside a capture whose text is compared character
 * for character with the expected string. Input cases feed a fixed string to std::cin while the
 * prompt is captured. Both streams are global state, so local objects hold the redirections, and a
 * guard undoes format changes.
 */
#include "myLib/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <iostream>
#include <string>

#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using myLib::myVec;
using testsupport::CinFeed;
using testsupport::CoutCapture;
using testsupport::matrixOf;

namespace {

myVec vecOf(std::initializer_list<double> values) { return testsupport::vectorOf(values); }

// Restores std::cout's format (flags, precision, fill) when it goes.
class CoutFormatGuard {
 public:
  CoutFormatGuard() { saved_.copyfmt(std::cout); }
  ~CoutFormatGuard() { std::cout.copyfmt(saved_); }
  CoutFormatGuard(const CoutFormatGuard&) = delete;
  CoutFormatGuard& operator=(const CoutFormatGuard&) = delete;

 private:
  // A std::ios without a stream buffer can still hold format state. copyfmt leaves buffer and
  // error state alone, so saving and restoring never redirects std::cout.
  std::ios saved_{nullptr};
};

std::string captured(const std::function<void()>& act) {
  // The returned string is built before this capture is destroyed, so the text is read while the
  // capture is still active.
  CoutCapture out;
  act();
  return out.text();
}

}  // namespace

TEST(ConsoleOutput, WritesVectorsAndMatricesLineByLine) {
  const myVec pair = vecOf({1, 2.5});
  const myVec three = vecOf({1, 22, 333});
  const myVec formats = vecOf({-3, 1.0 / 3, 0.1234567, 2e6, 0.0001, 1e-7});
  const myVec empty;
  const myMat m22 = matrixOf({{1, 2.5}, {-3, 1e-7}});
  const myMat m12 = matrixOf({{1, 2.5}});
  const myMat emptyMat;
  // Without a width, three blanks precede each number. A vector width pads the number itself, so
  // width 5 writes 22 as three blanks and two digits. A matrix width puts one more blank before
  // the padded field, so width 6 takes seven characters per number.
  const struct {
    const char* what;
    std::function<void()> act;
    std::string text;
  } cases[] = {
      {"vector", [&] { myLib::WriteVec(pair); }, "   1   2.5\n"},
      {"general format with six digits", [&] { myLib::WriteVec(formats); },
       "   -3   0.333333   0.123457   2e+06   0.0001   1e-07\n"},
      {"vector in width 5", [&] { myLib::WriteVec(5, three); }, "    1   22  333\n"},
      {"numbers wider than the field touch", [&] { myLib::WriteVec(2, three); }, " 122333\n"},
      {"width 0 adds no fill", [&] { myLib::WriteVec(0, three); }, "122333\n"},
      {"negative width adds no fill", [&] { myLib::WriteVec(-4, pair); }, "12.5\n"},
      {"empty vector", [&] { myLib::WriteVec(empty); }, "Null Vector\n"},
      {"empty vector in width 5", [&] { myLib::WriteVec(5, empty); }, "Null Vector\n"},
      {"matrix", [&] { myLib::WriteMat(m22); }, "   1   2.5\n   -3   1e-07\n"},
      {"matrix in width 6", [&] { myLib::WriteMat(6, m12); }, "      1    2.5\n"},
      {"matrix in width 0", [&] { myLib::WriteMat(0, m22); }, " 1 2.5\n -3 1e-07\n"},
      {"empty matrix", [&] { myLib::WriteMat(emptyMat); }, "NULL Matrix\n"},
      {"empty matrix in width 6", [&] { myLib::WriteMat(6, emptyMat); }, "NULL Matrix\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(captured(c.act), c.text);
  }
  EXPECT_EQ(pair.vctrn, 2);
  EXPECT_EQ(pair.vctr[1], 2.5);
  EXPECT_EQ(m22.m, 2);
  EXPECT_EQ(m22.mtrx[1].vctr[1], 1e-7);
}

TEST(ConsoleOutput, UsesTheStreamFormatWithoutChangingIt) {
  const myVec v = vecOf({1.0 / 3, 2.5});
  const myMat a = matrixOf({{1.0 / 3, 2.5}});
  // Declared before the capture and therefore destroyed after it: the capture ends first, then the
  // format set below is undone.
  CoutFormatGuard guard;
  CoutCapture out;
  std::cout << std::fixed << std::setprecision(2);
  myLib::WriteVec(v);
  myLib::WriteVec(6, v);
  std::cout << std::setfill('*') << std::left;  // the padding stays blanks on the left
  myLib::WriteMat(6, a);
  EXPECT_EQ(out.text(), "   0.33   2.50\n  0.33  2.50\n   0.33   2.50\n");
  EXPECT_EQ(std::cout.precision(), 2);
  EXPECT_TRUE(std::cout.flags() & std::ios_base::fixed);
  EXPECT_EQ(std::cout.fill(), '*');
}

TEST(ConsoleInput, PromptsThenFillsRowByRow) {
  myMat a(2, 3);
  std::string prompt;
  {
    // Line breaks in the input need not match the rows. Whitespace of any kind separates numbers,
    // so the -3 on the second line still completes row 0.
    CinFeed in("1 2.5\n-3\n\n  4e2 5\t6\n");
    CoutCapture out;
    myLib::ReadMat(a);
    prompt = out.text();
  }
  EXPECT_EQ(prompt, "Input data for (2, 3) matrix\n");
  EXPECT_EQ(a[0][0], 1.0);
  EXPECT_EQ(a[0][1], 2.5);
  EXPECT_EQ(a[0][2], -3.0);
  EXPECT_EQ(a[1][0], 400.0);
  EXPECT_EQ(a[1][1], 5.0);
  EXPECT_EQ(a[1][2], 6.0);

  myMat empty;
  {
    CinFeed in("7");
    CoutCapture out;
    myLib::ReadMat(empty);
    prompt = out.text();
    double untouched = 0.0;
    // Had ReadMat taken the 7, this extraction would hit the end of input and leave 0.0.
    std::cin >> untouched;
    EXPECT_EQ(untouched, 7.0);  // nothing was read for the empty matrix
  }
  EXPECT_EQ(prompt, "Input data for (0, 0) matrix\n");
}

TEST(ConsoleInput, AFailedReadFollowsTheStreamRules) {
  myMat a = matrixOf({{9, 9, 9, 9}});
  {
    CinFeed in("1 x 3");
    CoutCapture out;
    myLib::ReadMat(a);
    EXPECT_TRUE(std::cin.fail());
    // The failure has to be checked before this call wipes it. Left set, it would make later
    // extractions from std::cin fail.
    std::cin.clear();
  }
  // "x" stores 0.0 and fails the stream; the reads after it change nothing.
  EXPECT_EQ(a[0][0], 1.0);
  EXPECT_EQ(a[0][1], 0.0);
  EXPECT_EQ(a[0][2], 9.0);
  EXPECT_EQ(a[0][3], 9.0);

  // Reading 5 reaches the end of input, so the next extraction is refused before parsing starts
  // and stores nothing. With "x" parsing does start, and its failure stores 0.0.
  myMat b = matrixOf({{9, 9}});
  {
    CinFeed in("5");  // input runs out: the element keeps its value
    CoutCapture out;
    myLib::ReadMat(b);
    std::cin.clear();
  }
  EXPECT_EQ(b[0][0], 5.0);
  EXPECT_EQ(b[0][1], 9.0);
}
