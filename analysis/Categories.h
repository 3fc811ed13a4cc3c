// Indicator coding and validation of a categorical variable, its category
// weights and its component scores.
//
// The indicator matrix G of a variable with p categories has one row per case
// with 1.0 in column X[i]-1 and 0.0 elsewhere. It is never stored: every row is
// one of p patterns, so the codes X stand for it, and every quantity that is
// computed per case from G (centred rows, unscaled and scaled scores) depends
// only on the case's category. Those quantities are computed once per category
// with exactly the operations the per-case formulas use, which gives the same
// bits for every case while keeping memory independent of p * cases.
#ifndef ANALYSIS_CATEGORIES_H
#define ANALYSIS_CATEGORIES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/ReportLines.h"

namespace analysis {

/// How the validation of a categorical variable ended.
enum class CodingOutcome {
  Valid,          // every code in 1..p and every category used
  OutOfRange,     // a code below 1 or above p: the run stops
  EmptyCategory,  // a category without cases: the run stops
};

/// Checks the parsed codes `X` of variable `k` (0-based) with `p` categories
/// and writes its report lines: the range-error lines for the first code
/// outside 1..p (and nothing else), or else the printed indicator matrix
/// followed by the lines of every empty category, each of which adds 1 to
/// `nNotUsed`. Variables and cases are numbered from 1 in the error lines.
/// `counts`, when given and every code is in range, receives the cases per
/// category (counts[c] for code c+1), which the check counts anyway.
CodingOutcome CodeCategories(ReportLines& fout, int k, int p, const std::vector<std::int32_t>& X,
                             int& nNotUsed, std::vector<std::int64_t>* counts = nullptr);

/// Writes the indicator lines of variable `k` (0-based) with `p` categories
/// and codes `X` as CodeCategories does for valid codes: an empty line, "G/Data
/// matrices for k = K ...", one line per case (" 0 1 0 ..." with the 1 at the
/// code) and an empty line. A code outside 1..p, which a case has when a
/// model that has not seen it converts it, is a line of zeros.
void WriteIndicatorLines(ReportLines& fout, int k, int p, const std::vector<std::int32_t>& X);

/// Writes the eigenvalue and weight lines of the report as CalcWeights does,
/// from "Lambda..." on: the `nweight` eigenvalues `Lambda`, then "Omega..." and
/// for each of the `p` categories its weights on the components, the weight of
/// category r+1 on component j being W[r * rowStride + j]. With `W` null (a
/// model keeps no weights beyond 250 categories) the lines after "Omega..."
/// are left out.
void WriteWeights(ReportLines& fout, int p, int nweight, const double* W, std::size_t rowStride,
                  const double* Lambda);

/// Largest category count whose weights CalcWeights finds with the literal
/// eigen-solver (the cross-product matrix formed over the cases, QL_decom);
/// its reports stay byte for byte what they have always been. A variable of
/// more categories is decomposed exactly from its counts
/// (myLib::decomposeCountMatrix), at a cost of order p^2 instead of p^4.
inline constexpr int kMaxLiteralCategories = 250;

/// Category weights of a validated categorical variable. Centres the indicator
/// matrix given by the codes `X` (ncases cases, p categories) column by column,
/// forms the cross-product matrix S (sums in ascending case order), decomposes
/// it with QL_decom (tolerance 1e-14) and writes the eigenvalue and weight
/// lines of the report (from "Lambda..." on; the caller writes the empty line
/// before them).
///
/// Results (the vectors are resized here):
///  - nweight: retained components. S is always singular (every centred row
///    sums to zero) and its nonzero eigenvalues are at least the smallest
///    category count, so at most p-1 components are kept; the rounding
///    remainder of the zero eigenvalue, which passes the absolute retention
///    threshold with many cases, is never a component.
///  - Lambda (p): eigenvalue of component j for j < nweight, 0.0 after.
///  - W (p*p, row r = category r+1): weight of category r+1 on component j
///    for j < nweight, 0.0 after.
///  - GwCat (p*p, row c = category c+1): the unscaled value on component j of
///    every case of category c+1, sum over r of W[r][j] * Gc[r] in ascending r;
///    0.0 for j >= nweight.
/// Errors of the eigen-solver pass through.
///
/// For p > kMaxLiteralCategories the same results in the same shapes come
/// from the counts: S = diag(c) - c c'/n is decomposed exactly, nweight is
/// p-1, Lambda holds the nonzero eigenvalues in descending order (equal
/// counts give their count exactly), W their unit vectors with the sign rule
/// of decomposeCountMatrix, and GwCat[c][j] = W[c][j] - (sum over k of
/// W[k][j] c_k) / n, the same quantity as the sum above.
///
/// `onStep`, when set, is called during the literal decomposition (after the
/// QL iteration and before each eigenvector), so that a long variable can
/// show progress; the lines written through `fout` are the other measure.
void CalcWeights(ReportLines& fout, const std::vector<std::int32_t>& X, int ncases, int p,
                 int& nweight, std::vector<double>& W, std::vector<double>& Lambda,
                 std::vector<double>& GwCat, const std::function<void()>& onStep = {});

/// Component scores per category: result[c * nweight + j] is
/// sqrt(ncases / Lambda[j]) * GwCat[c * p + j] (quotient, square root, then
/// product), the score of every case of category c+1 on component j. A
/// negative eigenvalue gives not-a-number scores.
///
/// The scores are written over GwCat's own storage, which the result keeps
/// (each score lands at or before the value it is made from): a variable of
/// 10,000 categories needs no second 800 MB block for them.
std::vector<double> ScaleScores(int ncases, int p, int nweight, const std::vector<double>& Lambda,
                                std::vector<double> GwCat);

}  // namespace analysis

#endif  // ANALYSIS_CATEGORIES_H
