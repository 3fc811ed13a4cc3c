// The exact eigen-decomposition of the cross-product matrix of centred
// category indicators, S = diag(c) - c c'/n: a diagonal matrix minus a
// rank-one matrix, solved through its secular equation.
#ifndef MYLIB_SECULAR_H
#define MYLIB_SECULAR_H

#include <cstdint>
#include <vector>

namespace myLib {

/// All eigenvalues and eigenvectors of S = diag(c) - c c'/n, where c holds the
/// p category counts (`count`, each a whole number from 1 to 2^53 - 1) and n is
/// their sum (the number of cases), without forming S.
///
/// Method (Golub; Bunch, Nielsen and Sorensen; Gu and Eisenstat): with the
/// distinct counts d_1 < ... < d_m, a group of k categories sharing the count
/// d gives the eigenvalue d exactly, k-1 times, with vectors that are zero
/// outside the group and sum to zero in it (Helmert's contrasts: the first t
/// members 1, member t+1 -t, scaled to unit length, t = 1..k-1). The
/// eigenvalue 0 belongs to the constant vector. The other m-1 eigenvalues are
/// the roots of the secular equation 1 - sum_j k_j d_j^2 / (n (d_j - x)) = 0,
/// one in each interval (d_{j-1}, d_j). Each root is found relative to the
/// nearer end of its interval (differences of whole counts are exact), by the
/// rational two-pole model of LAPACK's dlaed4 inside a bisection bracket, to
/// rounding level. The vectors of the roots come from the weights recomputed
/// from the roots (Gu and Eisenstat), not from c itself, so that they are
/// orthogonal to working precision however close the roots lie to the counts.
/// The vector of 0 is formed the same way, so it is the constant vector only
/// up to the accuracy of the roots (to rounding when the counts are of one
/// order of magnitude; where they span many, its small-count entries may
/// differ from 1/sqrt(p) by the relative rounding of the largest count).
///
/// Writes `eigenvalues` (p values, in descending order; equal values in the
/// order of their contrasts t; the last is 0.0) and `vectors` (p * p, row r =
/// category r+1: vectors[r * p + j] is element r of the unit eigenvector of
/// eigenvalue j). Both are resized here.
///
/// Sign rule: in every vector the element of largest magnitude is positive,
/// the first such element (lowest category) on a tie.
///
/// Accuracy: residuals |S w - x w| of a few units of rounding times the
/// largest count, vectors orthonormal to a few units of rounding times p;
/// repeated counts and 0 are exact.
///
/// Cost: O(p^2) to write the vectors, plus O(m^2) per iteration of the root
/// finder (a handful of iterations per root), with m the number of distinct
/// counts; memory p^2 doubles for `vectors`.
///
/// Raises the library error when `count` is empty, a count is below 1 or
/// beyond 2^53 - 1, or their sum is.
void decomposeCountMatrix(const std::vector<std::int64_t>& count, std::vector<double>& eigenvalues,
                          std::vector<double>& vectors);

}  // namespace myLib

#endif  // MYLIB_SECULAR_H
