// A variable of 1,000 categories through the batch command: the exact solver's
// eigenvalues checked against an independent count of the eigenvalues of
// S = diag(c) - c c'/n, and the result columns, read back exactly from the CSV
// table, centred, of unit variance and uncorrelated over the cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ConvertCommand.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// The number of eigenvalues of S = diag(c) - z z' (z = c / sqrt(n)) below x,
// for x equal to no count: by Sylvester's law of inertia applied to the
// bordered matrix [[D, z], [z', 1]] with D = diag(c - x), in two ways, the
// negative eigenvalues of D - z z' are those of D plus one when
// 1 - z' D^-1 z < 0. No eigen-solver takes part.
int eigenvaluesBelow(const std::vector<double>& c, double n, double x) {
  int count = 0;
  double f = 1.0;
  for (const double ci : c) {
    if (ci < x) ++count;
    f -= ci * ci / n / (ci - x);
  }
  return count + (f < 0.0 ? 1 : 0);
}

TEST(ManyCategories, AThousandCategoriesConvertWithExactEigenvaluesAndUncorrelatedScores) {
  const int p = 1000;
  const int n = 5000;
  // Every category used once, the rest skewed towards the low codes, so the
  // counts range from 1 to a few hundred with many repeated (deflated) and
  // many distinct.
  std::vector<int> code(n);
  std::mt19937_64 random(11);
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;
    code[static_cast<std::size_t>(i)] = i < p ? i + 1 : 1 + static_cast<int>(p * u * u);
  }
  std::string text = "many categories\n/\n1\n/\ncode\n/\n" + std::to_string(p) + "\n/\n";
  for (const int c : code) text += std::to_string(c) + "\n";
  text += "/\n";
  std::vector<double> count(p, 0.0);
  for (const int c : code) count[static_cast<std::size_t>(c - 1)] += 1.0;

  TempDir dir;
  writeBytes(dir / "in.txt", text);
  const testsupport::CommandResult r =
      testsupport::convertLine(dir, "-q --csv table.csv in.txt report.txt");
  ASSERT_EQ(r.status, 0) << r.err;

  // The eigenvalues as printed, 5 decimals, descending; the zero eigenvalue of
  // the constant vector is not printed.
  const std::string report = readBytes(dir / "report.txt");
  const std::size_t at = report.find("Lambda...\r\n");
  ASSERT_NE(at, std::string::npos);
  const std::size_t begin = at + 11;
  std::istringstream line(report.substr(begin, report.find("\r\n", begin) - begin));
  std::vector<double> printed;
  for (double value; line >> value;) printed.push_back(value);
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(p - 1));
  // The j-th printed value (0-based) is eigenvalue p - 1 - j in ascending
  // order: within half a unit of the last digit, exactly p - 1 - j
  // eigenvalues lie below it, and p - j below it plus that half unit.
  const double half = 0.5e-5 + 1e-9;
  double sum = 0.0;
  for (int j = 0; j < p - 1; ++j) {
    const double v = printed[static_cast<std::size_t>(j)];
    SCOPED_TRACE("eigenvalue " + std::to_string(j) + " printed as " + std::to_string(v));
    EXPECT_LE(eigenvaluesBelow(count, n, v - half), p - 1 - j);
    EXPECT_GE(eigenvaluesBelow(count, n, v + half), p - j);
    sum += v;
  }
  // The sum of the eigenvalues is the trace of S.
  double trace = 0.0;
  for (const double c : count) trace += c - c * c / n;
  EXPECT_NEAR(sum, trace, (p - 1) * 0.5e-5);

  // The scores, read back exactly (shortest round-trip digits). Every case of
  // a category has the same row, so the moments over the cases are sums over
  // the categories weighted by their counts.
  const std::string table = readBytes(dir / "table.csv");
  std::size_t pos = table.find('\n') + 1;  // past the column names
  const std::size_t columns = static_cast<std::size_t>(p - 1);
  std::vector<double> score(static_cast<std::size_t>(p) * columns, 0.0);
  std::vector<bool> seen(p, false);
  for (int i = 0; i < n; ++i) {
    const auto c = static_cast<std::size_t>(code[static_cast<std::size_t>(i)] - 1);
    const char* cursor = table.c_str() + pos;
    for (std::size_t j = 0; j < columns; ++j) {
      char* end = nullptr;
      const double value = std::strtod(cursor, &end);
      ASSERT_NE(end, cursor) << "case " << i << " column " << j;
      if (seen[c]) {
        ASSERT_EQ(value, score[c * columns + j]) << "case " << i << " column " << j;
      }
      score[c * columns + j] = value;
      cursor = *end == ',' ? end + 1 : end;
    }
    while (*cursor == '\r' || *cursor == '\n') ++cursor;
    seen[c] = true;
    pos = static_cast<std::size_t>(cursor - table.c_str());
  }
  EXPECT_EQ(pos, table.size());

  double worstMean = 0.0, worstVariance = 0.0, worstCovariance = 0.0;
  for (std::size_t j = 0; j < columns; ++j) {
    double mean = 0.0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(p); ++c)
      mean += count[c] * score[c * columns + j];
    worstMean = std::max(worstMean, std::fabs(mean / n));
    for (std::size_t k = j; k < columns; ++k) {
      double product = 0.0;
      for (std::size_t c = 0; c < static_cast<std::size_t>(p); ++c)
        product += count[c] * score[c * columns + j] * score[c * columns + k];
      product /= n;
      if (k == j)
        worstVariance = std::max(worstVariance, std::fabs(product - 1.0));
      else
        worstCovariance = std::max(worstCovariance, std::fabs(product));
    }
  }
  EXPECT_LE(worstMean, 1e-9);
  EXPECT_LE(worstVariance, 1e-9);
  EXPECT_LE(worstCovariance, 1e-9);
}

}  // namespace
