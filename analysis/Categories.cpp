#include "analysis/Categories.h"

#include <cmath>
#include <string>
#include <utility>

#include "analysis/FixedPoint.h"
#include "myLib/eigen.h"
#include "myLib/matrix.h"
#include "myLib/secular.h"

namespace analysis {

namespace {

// Right-aligns a number in `width`: numbers are ASCII, so their width is their
// byte count (labels, whose widths count characters, are padded elsewhere).
void appendAsciiRightAligned(std::string& line, const std::string& text, std::size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

}  // namespace

void WriteIndicatorLines(ReportLines& fout, int k, int p, const std::vector<std::int32_t>& X) {
  const int ncases = static_cast<int>(X.size());
  // Every printed row is one of p patterns: " 0 1 0 ..." with the 1 at the
  // code; row p, all zeros, is that of a code outside 1..p.
  std::vector<std::string> rowText(static_cast<std::size_t>(p) + 1);
  for (int c = 0; c <= p; ++c)
    for (int j = 0; j < p; ++j) rowText[static_cast<std::size_t>(c)] += j == c ? " 1" : " 0";
  fout.writeLine("");
  fout.writeLine("G/Data matrices for k = " + std::to_string(k) + " ...");
  for (int i = 0; i < ncases; ++i) {
    const bool known = X[i] >= 1 && X[i] <= p;
    fout.writeLine(rowText[static_cast<std::size_t>(known ? X[i] - 1 : p)]);
  }
  fout.writeLine("");
}

CodingOutcome CodeCategories(ReportLines& fout, int k, int p, const std::vector<std::int32_t>& X,
                             int& nNotUsed, std::vector<std::int64_t>* counts) {
  const int ncases = static_cast<int>(X.size());
  for (int i = 0; i < ncases; ++i) {
    if (X[i] < 1 || X[i] > p) {
      fout.writeLine("");
      fout.writeLine("The value read is Out of the range.");
      fout.writeLine("item = " + std::to_string(k + 1) + ",  X[" + std::to_string(i + 1) +
                     "] = " + std::to_string(X[i]));
      return CodingOutcome::OutOfRange;
    }
  }

  WriteIndicatorLines(fout, k, p, X);

  // Cases per category: a running integer total over the cases in order.
  std::vector<std::int64_t> count(static_cast<std::size_t>(p), 0);
  for (int i = 0; i < ncases; ++i) ++count[static_cast<std::size_t>(X[i] - 1)];
  for (int j = 0; j < p; ++j) {
    if (count[static_cast<std::size_t>(j)] == 0) {
      ++nNotUsed;
      fout.writeLine("Not used category...");
      fout.writeLine("sum = 0, for item = " + std::to_string(k + 1) +
                     ", category = " + std::to_string(j + 1));
    }
  }
  if (counts != nullptr) *counts = std::move(count);
  return nNotUsed > 0 ? CodingOutcome::EmptyCategory : CodingOutcome::Valid;
}

void WriteWeights(ReportLines& fout, int p, int nweight, const double* W, std::size_t rowStride,
                  const double* Lambda) {
  fout.writeLine("Lambda...");
  std::string line;
  for (int j = 0; j < nweight; ++j)
    appendAsciiRightAligned(line, formatFixed(Lambda[static_cast<std::size_t>(j)], 5), 20);
  fout.writeLine(line);
  fout.writeLine("Omega...");
  if (W == nullptr) return;
  for (int r = 0; r < p; ++r) {
    line.clear();
    for (int j = 0; j < nweight; ++j)
      appendAsciiRightAligned(
          line,
          formatFixed(W[static_cast<std::size_t>(r) * rowStride + static_cast<std::size_t>(j)], 3),
          20);
    fout.writeLine(line);
  }
}

namespace {

// Largest table of cross-product terms (one per pair and category) that
// CalcWeights forms: 512 KiB, which holds them for up to 50 categories. Up to
// there a case adds its category's row of the table in one contiguous run,
// which beats reading three terms per pair (about four times over at 8
// categories); beyond, the table, of p^3/2 terms, outgrows the caches.
constexpr std::size_t kTermTableDoubles = std::size_t{1} << 16;

// The eigenvalue and weight lines of the report, from "Lambda..." on.
void writeWeights(ReportLines& fout, int p, int nweight, const std::vector<double>& W,
                  const std::vector<double>& Lambda) {
  WriteWeights(fout, p, nweight, W.data(), static_cast<std::size_t>(p), Lambda.data());
}

// CalcWeights for more than kMaxLiteralCategories categories: S = diag(c) -
// c c'/n decomposed exactly from the counts. Its p-1 nonzero eigenvalues are
// at least 1 (each lies above the smallest count or equals a count), so all
// are retained, in descending order, and the zero eigenvalue of the constant
// vector is not a component, as in the literal path.
void calcWeightsFromCounts(ReportLines& fout, const std::vector<std::int32_t>& X, int ncases, int p,
                           int& nweight, std::vector<double>& W, std::vector<double>& Lambda,
                           std::vector<double>& GwCat) {
  const std::size_t P = static_cast<std::size_t>(p);
  std::vector<std::int64_t> count(P, 0);
  for (int i = 0; i < ncases; ++i)
    ++count[static_cast<std::size_t>(X[static_cast<std::size_t>(i)] - 1)];
  myLib::decomposeCountMatrix(count, Lambda, W);
  nweight = p - 1;
  Lambda[P - 1] = 0.0;
  for (std::size_t r = 0; r < P; ++r) W[r * P + (P - 1)] = 0.0;

  // Unscaled values: with Gc[c][k] = (k == c) - c_k / n, the sum over k of
  // W[k][j] * Gc[c][k] is W[c][j] - (sum over k of W[k][j] c_k) / n; the
  // inner sum is formed once per component instead of once per category.
  const double nc = static_cast<double>(ncases);
  std::vector<double> weighted(P, 0.0);
  for (std::size_t k = 0; k < P; ++k) {
    const double ck = static_cast<double>(count[k]);
    const double* row = &W[k * P];
    for (std::size_t j = 0; j + 1 < P; ++j) weighted[j] += row[j] * ck;
  }
  GwCat.assign(P * P, 0.0);
  for (std::size_t c = 0; c < P; ++c)
    for (std::size_t j = 0; j + 1 < P; ++j) GwCat[c * P + j] = W[c * P + j] - weighted[j] / nc;

  writeWeights(fout, p, nweight, W, Lambda);
}

}  // namespace

void CalcWeights(ReportLines& fout, const std::vector<std::int32_t>& X, int ncases, int p,
                 int& nweight, std::vector<double>& W, std::vector<double>& Lambda,
                 std::vector<double>& GwCat, const std::function<void()>& onStep) {
  if (p > kMaxLiteralCategories) {
    calcWeightsFromCounts(fout, X, ncases, p, nweight, W, Lambda, GwCat);
    return;
  }
  const std::size_t P = static_cast<std::size_t>(p);

  // Column sums of G, ascending over the cases from 0.0: adding ones and zeros
  // is exact, so each sum is its category's count.
  std::vector<double> sum(P, 0.0);
  for (int i = 0; i < ncases; ++i) sum[static_cast<std::size_t>(X[i] - 1)] += 1.0;

  // Centred entries: Gc[i][j] = G[i][j] - sum[j] / ncases, which is one of two
  // values per column, gcOne[j] for the case's own category and gcZero[j] else.
  const double nc = static_cast<double>(ncases);
  std::vector<double> gcOne(P), gcZero(P);
  for (std::size_t j = 0; j < P; ++j) {
    gcOne[j] = 1.0 - sum[j] / nc;
    gcZero[j] = 0.0 - sum[j] / nc;
  }
  // Centred row of a case of category c.
  auto centred = [&](std::size_t c, std::size_t j) { return j == c ? gcOne[j] : gcZero[j]; };

  // Cross-product S[j][k] = sum over i of Gc[i][k] * Gc[i][j], ascending i from
  // 0.0, for k >= j, one running sum per pair over the cases in order. The
  // term a case adds to a pair depends only on the case's category, so each
  // term is formed once, with the same product whichever way the sums are run.
  const std::size_t pairs = P * (P + 1) / 2;
  std::vector<double> acc(pairs, 0.0);
  if (P * pairs <= kTermTableDoubles) {
    // Few categories: a table of every pair's term per category, so that a
    // case adds its category's row to the sums in one contiguous run.
    std::vector<double> term(P * pairs);
    for (std::size_t c = 0; c < P; ++c) {
      std::size_t t = 0;
      for (std::size_t j = 0; j < P; ++j)
        for (std::size_t k = j; k < P; ++k) term[c * pairs + t++] = centred(c, k) * centred(c, j);
    }
    // Two cases a step: each sum takes the first case's term, then the
    // second's, as one case at a time would, with one load and store of it.
    auto rowOf = [&](int i) {
      return term.data() + static_cast<std::size_t>(X[static_cast<std::size_t>(i)] - 1) * pairs;
    };
    double* const a = acc.data();
    int i = 0;
    for (; i + 1 < ncases; i += 2) {
      const double* const first = rowOf(i);
      const double* const second = rowOf(i + 1);
      for (std::size_t t = 0; t < pairs; ++t) a[t] = (a[t] + first[t]) + second[t];
    }
    if (i < ncases) {
      const double* const last = rowOf(i);
      for (std::size_t t = 0; t < pairs; ++t) a[t] += last[t];
    }
  } else {
    // Many categories: such a table holds p^3/2 terms, but each pair has only
    // three (four on the diagonal), by whether the case's category is j, k or
    // neither: zz for a case of neither category, and per category c the
    // terms of the pairs (c, k), k > c, and (j, c), j < c.
    auto pairIndex = [P](std::size_t j, std::size_t k) {
      return j * (2 * P - j + 1) / 2 + (k - j);
    };
    std::vector<double> zz(pairs), rowOfOne(P * P), colOfOne(P * P), oneOne(P);
    for (std::size_t j = 0; j < P; ++j)
      for (std::size_t k = j; k < P; ++k) zz[pairIndex(j, k)] = gcZero[k] * gcZero[j];
    for (std::size_t c = 0; c < P; ++c) {
      oneOne[c] = gcOne[c] * gcOne[c];
      for (std::size_t k = c + 1; k < P; ++k) rowOfOne[c * P + k] = gcZero[k] * gcOne[c];
      for (std::size_t j = 0; j < c; ++j) colOfOne[c * P + j] = gcOne[c] * gcZero[j];
    }
    for (int i = 0; i < ncases; ++i) {
      const std::size_t c = static_cast<std::size_t>(X[static_cast<std::size_t>(i)] - 1);
      for (std::size_t j = 0; j < P; ++j) {
        double* a = &acc[pairIndex(j, j)];  // the pairs (j, j..p-1)
        const double* z = &zz[pairIndex(j, j)];
        const std::size_t len = P - j;
        if (j < c) {
          const std::size_t at = c - j;  // the pair (j, c)
          for (std::size_t t = 0; t < at; ++t) a[t] += z[t];
          a[at] += colOfOne[c * P + j];
          for (std::size_t t = at + 1; t < len; ++t) a[t] += z[t];
        } else if (j == c) {
          a[0] += oneOne[c];
          const double* one = &rowOfOne[c * P + c];
          for (std::size_t t = 1; t < len; ++t) a[t] += one[t];
        } else {
          for (std::size_t t = 0; t < len; ++t) a[t] += z[t];
        }
      }
    }
  }
  myLib::myMat S(p, p);
  {
    std::size_t t = 0;
    for (int j = 0; j < p; ++j)
      for (int k = j; k < p; ++k) {
        S.mtrx[j].vctr[k] = acc[t];
        S.mtrx[k].vctr[j] = acc[t];
        ++t;
      }
  }

  myLib::QL_decom ql;
  ql.onStep = onStep;
  myLib::myMat Scopy(S);
  myLib::myMat EigenVec(p, p);
  myLib::myMat EigenVal(p, 1);
  int n_eigen = 0;
  static_cast<void>(ql.DoQL(Scopy, EigenVec, EigenVal, n_eigen));  // always 0

  nweight = n_eigen < p - 1 ? n_eigen : p - 1;

  Lambda.assign(P, 0.0);
  for (int j = 0; j < nweight; ++j) Lambda[static_cast<std::size_t>(j)] = EigenVal.mtrx[j].vctr[0];

  W.assign(P * P, 0.0);
  for (int r = 0; r < p; ++r)
    for (int j = 0; j < nweight; ++j)
      W[static_cast<std::size_t>(r) * P + static_cast<std::size_t>(j)] = EigenVec.mtrx[r].vctr[j];

  // Unscaled values: Gw[i][j] = sum over k of W[k][j] * Gc[i][k], ascending k.
  GwCat.assign(P * P, 0.0);
  for (std::size_t c = 0; c < P; ++c)
    for (std::size_t j = 0; j < static_cast<std::size_t>(nweight); ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < P; ++k) s += W[k * P + j] * centred(c, k);
      GwCat[c * P + j] = s;
    }

  writeWeights(fout, p, nweight, W, Lambda);
}

std::vector<double> ScaleScores(int ncases, int p, int nweight, const std::vector<double>& Lambda,
                                std::vector<double> GwCat) {
  const std::size_t P = static_cast<std::size_t>(p);
  const std::size_t nw = static_cast<std::size_t>(nweight);
  // In ascending order the score of (c, j), stored at c * nw + j, overwrites
  // no value a later score reads: c * nw + j <= c * P + j, below every later
  // c' * P + j'.
  for (std::size_t c = 0; c < P; ++c)
    for (std::size_t j = 0; j < nw; ++j)
      GwCat[c * nw + j] = std::sqrt(static_cast<double>(ncases) / Lambda[j]) * GwCat[c * P + j];
  GwCat.resize(P * nw);  // keeps the capacity: no copy
  return GwCat;
}

}  // namespace analysis
