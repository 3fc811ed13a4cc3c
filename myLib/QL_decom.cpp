#include "myLib/eigen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "myLib/inverse.h"
#include "myLib/matrix.h"
#include "myLib/parallel.h"
#include "myLib/rowkernels.h"

namespace myLib {

namespace {

// Fallback eigenvector for sorted position i when no null vector of the
// shifted matrix can be found: the unit vector e_c that keeps the most length
// after two Gram-Schmidt passes against the columns 0..i-1 of EigenVec,
// normalized. Writes it into v (n x 1). Columns 0..i-1 of EigenVec have
// already been written for rows 0..n-1 through the range-tested access, so
// they are read directly here.
void orthogonalComplementVector(const myMat& EigenVec, int i, int n, myMat& v) {
  myVec y, best;
  y.set_vsize(n);
  best.set_vsize(n);
  double bestLen = -1.0;
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) y.vctr[r] = (r == c) ? 1.0 : 0.0;
    for (int pass = 0; pass < 2; ++pass)
      for (int col = 0; col < i; ++col) {
        double d = 0.0;
        for (int r = 0; r < n; ++r) d += EigenVec.mtrx[r].vctr[col] * y.vctr[r];
        for (int r = 0; r < n; ++r) y.vctr[r] = y.vctr[r] - d * EigenVec.mtrx[r].vctr[col];
      }
    double sum = 0.0;
    for (int r = 0; r < n; ++r) sum += y.vctr[r] * y.vctr[r];
    const double len = std::sqrt(sum);
    if (len > bestLen) {  // strictly: the earlier unit vector wins a tie
      bestLen = len;
      for (int r = 0; r < n; ++r) best.vctr[r] = y.vctr[r];
    }
  }
  for (int r = 0; r < n; ++r) v.mtrx[r].vctr[0] = best.vctr[r] / bestLen;
}

// Scratch matrices of the sweeps of one doSubQL call and of every block it
// splits into: R, the rotation matrix Q and the inverse of Q, as rows of a
// common stride, each on its own cache lines, and the row pointers of the
// next iterate. They are allocated once for the largest block, since
// allocating them for every sweep costs more than the sweep itself at a
// hundred rows and more.
class SweepWork {
 public:
  explicit SweepWork(int capacity)
      : capacity_(capacity < 1 ? 1 : capacity), rows_(4 * static_cast<std::size_t>(capacity_)) {
    store_.shape(3 * capacity_, capacity_);
  }

  // Points the rows of R, Q and inv at their storage in order (the pivoting
  // of the inversion exchanges the row pointers of Q and inv) for a block of
  // `size` rows, at most the capacity.
  void start(int size) {
    const std::size_t c = static_cast<std::size_t>(capacity_);
    for (std::size_t part = 0; part < 3; ++part)
      for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i)
        rows_[part * c + i] = store_.row(static_cast<int>(part * c + i));
  }
  double** R() { return &rows_[0]; }
  double** Q() { return &rows_[static_cast<std::size_t>(capacity_)]; }
  double** inv() { return &rows_[2 * static_cast<std::size_t>(capacity_)]; }
  // Room for the row pointers of the block's next iterate, set by the caller.
  double** next() { return &rows_[3 * static_cast<std::size_t>(capacity_)]; }

 private:
  int capacity_;
  RowStore store_;
  std::vector<double*> rows_;
};

[[noreturn]] void raiseInversionError() {
  std::ostringstream os = libErrorStream();
  os << "Matrix Inversion Error in /...ck = " << 1;
  raiseLibError(os);
}

constexpr std::uint64_t kExponentBits = 0x7ff0000000000000ULL;  // all set: inf or NaN
constexpr std::uint64_t kNegativeZeroBits = 0x8000000000000000ULL;

// The -0.0 entries of Q at the start of an elimination, in row-major order.
// An update that the structured elimination leaves out of an untouched row
// changes an entry only where it is -0.0 and the product subtracted is -0.0
// (-0.0 - -0.0 is +0.0), so it does those entries alone.
struct NegativeZeros {
  std::vector<int> row, col;
};

// Step k's update of the -0.0 entries in columns k.. of the rows from..n-1,
// which no step has reached (their column k holds +0.0 and they have not
// been exchanged), by the operations of the full step with its pivot row P.
void stepOnNegativeZeros(double** Q, const NegativeZeros& z, int k, const double* P, int from) {
  const auto start = std::lower_bound(z.row.begin(), z.row.end(), from) - z.row.begin();
  for (std::size_t e = static_cast<std::size_t>(start); e < z.row.size(); ++e) {
    if (z.col[e] < k) continue;
    double* q = Q[z.row[e]];
    const int j = z.col[e];
    if (q[j] == 0.0 && std::signbit(q[j])) {
      const double fi = q[k] / P[k];
      q[j] = q[j] - P[j] * fi;
    }
  }
}

// Steps k and k+1 of the structured elimination in divideByRotations in one
// pass over the rows 0..k-1, which both steps update: each element gets step
// k's update and then step k+1's, the same two operations as in two passes,
// and each row is loaded and stored once instead of twice. Step k's pivot row
// is Q[k] (exchanged and found finite by the caller). Returns false, having
// changed nothing but possibly row k+1 (nextRowDone then says that step k is
// done on it), when a multiplier of either step is not finite, step k+1's
// pivot is below the threshold or its pivot row not finite: the caller then
// goes on one step at a time, which handles those cases.
bool pairedSteps(double** Q, double** inv, int n, int k, double thresh, double* f, double* g,
                 const NegativeZeros& z, const RowKernels& K, bool& nextRowDone) {
  const double* P = Q[k];
  const double* PI = inv[k];
  const int k1 = k + 1;
  bool finite = true;
  for (int i = 0; i <= k1; ++i)
    if (i != k) {
      f[i] = Q[i][k] / P[k];
      finite = finite && std::isfinite(f[i]);
    }
  if (!finite) return false;

  // Step k on the rows beyond k+1 (their -0.0 entries), and on row k+1,
  // which step k+1 then reads as a whole.
  stepOnNegativeZeros(Q, z, k, P, k1 + 1);
  K.subtractScaled(Q[k1], P, f[k1], k, n);
  K.subtractScaled(inv[k1], PI, f[k1], 0, k1 + 1);
  nextRowDone = true;

  // Step k+1's pivot: rows beyond k+2 hold +0.0 in column k+1.
  const int prow = std::fabs(Q[k1 + 1][k1]) > std::fabs(Q[k1][k1]) ? k1 + 1 : k1;
  const int other = prow == k1 ? k1 + 1 : k1;
  const double* P2 = Q[prow];
  const double* PI2 = inv[prow];
  if (std::fabs(P2[k1]) < thresh) return false;
  for (int j = k1; j < n; ++j) finite = finite && std::isfinite(P2[j]);
  for (int j = 0; j <= k1 + 1; ++j) finite = finite && std::isfinite(PI2[j]);
  // Its multipliers, from column k+1 as step k leaves it.
  for (int i = 0; i < k; ++i) {
    g[i] = (Q[i][k1] - P[k1] * f[i]) / P2[k1];
    finite = finite && std::isfinite(g[i]);
  }
  g[k] = Q[k][k1] / P2[k1];
  g[other] = Q[other][k1] / P2[k1];
  if (!finite || !std::isfinite(g[k]) || !std::isfinite(g[other])) return false;

  if (prow > k1) {
    std::swap(Q[k1], Q[prow]);
    std::swap(inv[k1], inv[prow]);
    g[k1 + 1] = g[k1];
  }
  // Rows 0..k-1: step k on columns k.. of Q and 0..k+1 of inv, step k+1 on
  // columns k+1.. of Q and 0..k+2 of inv.
  splitRows(0, k, 2.0 * (n + 2), [&](int first, int stride) {
    K.twoStepRows(Q, inv, P, PI, P2, PI2, f, g, k, n, first, stride, k);
  });
  // Row k, step k's pivot row, and row k+2 take step k+1 alone.
  for (int i : {k, k1 + 1}) {
    K.subtractScaled(Q[i], P2, g[i], k1, n);
    K.subtractScaled(inv[i], PI2, g[i], 0, k1 + 2);
  }
  stepOnNegativeZeros(Q, z, k1, P2, k1 + 2);
  return true;
}

// The next iterate R / Q of one sweep on a block of n rows, where Q is the
// product of the sweep's plane rotations, written into rows next[0..n-1]
// (columns 0..n-1). Computes exactly what operator/ computes: the
// Gauss-Jordan inverse of Q with row pivoting (the same tests: largest
// magnitude below 1e-15, a pivot below 1e-9 times it; the same library error
// when one fails), then next[i][j] = sum over ascending k of inv[k][j] * R[i][k]
// from 0.0, every operation in the same order, on the rows directly. Q is
// eliminated in place: it is not needed afterwards.
//
// It leaves out only operations that cannot change a bit. Q starts as the
// identity and rotation c writes rows c-1 and c from column c-1 on, so
// Q[i][j] is +0.0, never written, for j < i-1 (upper Hessenberg). When every
// entry of Q is finite, step k of the elimination then finds in every row
// i >= k+2 the untouched row of Q, with Q[i][k] = +0.0 (which never wins the
// pivot search), and the identity row in inv; in the rows 0..k+1 inv holds
// +0.0 from column k+2 on. With a finite pivot row and finite multipliers,
// every update left out subtracts a product that is +0.0 or -0.0: x - 0 is x
// for every x but -0.0, and +0.0 - (+-0.0) is +0.0. The -0.0 entries of the
// untouched rows (a rotation of two zeros can leave one) take their updates
// one by one (stepOnNegativeZeros). Any step where these conditions fail,
// and every step after it, is done in full.
void divideByRotations(double* const* R, double** Q, double** inv, int n, double* const* next,
                       std::vector<double>& f) {
  const RowKernels& K = rowKernels();
  if (f.size() < 2 * static_cast<std::size_t>(n)) f.resize(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) inv[i][j] = 0.0;
    inv[i][i] = 1.0;
  }

  // The largest magnitude (NaN left out) and the rows with an entry that is
  // not finite or is -0.0, told from its bits; only those rows are looked at
  // entry by entry.
  double amax = 0.0;
  bool structured = true;
  NegativeZeros z;
  for (int i = 0; i < n; ++i) {
    const double* row = Q[i];
    const double largest = K.largestMagnitude(row, 0, n);
    if (largest > amax) amax = largest;
    std::uint64_t special = 0;
    for (int j = 0; j < n; ++j) {
      std::uint64_t bits;
      std::memcpy(&bits, &row[j], sizeof bits);
      special |= static_cast<std::uint64_t>((bits & kExponentBits) == kExponentBits) |
                 static_cast<std::uint64_t>(bits == kNegativeZeroBits);
    }
    if (special == 0) continue;
    for (int j = 0; j < n; ++j) {
      const double v = row[j];
      if (!std::isfinite(v)) structured = false;
      if (v == 0.0 && std::signbit(v)) {
        z.row.push_back(i);
        z.col.push_back(j);
      }
    }
  }
  if (amax < 1e-15) raiseInversionError();  // also an empty block
  const double thresh = amax * 1e-9;

  for (int k = 0; k < n; ++k) {
    // Rows beyond k+1 hold +0.0 in column k while the structure holds.
    const int lastRow = structured && k + 1 < n ? k + 1 : n - 1;
    double piv = std::fabs(Q[k][k]);
    int prow = k;
    for (int i = k + 1; i <= lastRow; ++i)
      if (std::fabs(Q[i][k]) > piv) {  // strictly: the upper row wins a tie
        piv = std::fabs(Q[i][k]);
        prow = i;
      }
    if (piv < thresh) raiseInversionError();
    if (prow > k) {  // exchanging the rows' pointers exchanges all n entries
      std::swap(Q[k], Q[prow]);
      std::swap(inv[k], inv[prow]);
    }

    const double* pivotRow = Q[k];
    const double* pivotInv = inv[k];
    if (structured) {
      bool finite = true;
      for (int j = k; j < n; ++j) finite = finite && std::isfinite(pivotRow[j]);
      for (int j = 0; j <= lastRow; ++j) finite = finite && std::isfinite(pivotInv[j]);
      if (!finite) structured = false;
    }
    bool nextRowDone = false;
    if (structured && k + 2 < n &&
        pairedSteps(Q, inv, n, k, thresh, f.data(), f.data() + n, z, K, nextRowDone)) {
      ++k;  // steps k and k+1 are done
      continue;
    }
    // The rows are updated independently of each other, each by the thread
    // that holds it (splitRows). A multiplier that is not finite ends the
    // structure; the updates that the full step does beyond the structured
    // one are then done afterwards: for each element, the step's one update
    // is the same operation either way.
    const int rows = structured ? lastRow : n - 1;
    const int invColumns = structured ? lastRow + 1 : n;
    const bool wasStructured = structured;
    std::atomic<bool> nonFinite{false};
    splitRows(0, rows + 1, static_cast<double>(n - k + invColumns), [&](int first, int stride) {
      for (int i = first; i <= rows; i += stride) {
        if (i == k || (nextRowDone && i == k + 1)) continue;
        const double fi = Q[i][k] / pivotRow[k];
        f[static_cast<std::size_t>(i)] = fi;
        if (wasStructured && !std::isfinite(fi)) nonFinite.store(true, std::memory_order_relaxed);
        K.subtractScaled(Q[i], pivotRow, fi, k, n);
        K.subtractScaled(inv[i], pivotInv, fi, 0, invColumns);
      }
    });
    if (nonFinite.load(std::memory_order_relaxed)) {
      structured = false;
      for (int i = 0; i <= lastRow; ++i)
        if (i != k)
          K.subtractScaled(inv[i], pivotInv, f[static_cast<std::size_t>(i)], lastRow + 1, n);
      for (int i = lastRow + 1; i < n; ++i) {
        const double fi = Q[i][k] / pivotRow[k];
        K.subtractScaled(Q[i], pivotRow, fi, k, n);
        K.subtractScaled(inv[i], pivotInv, fi, 0, n);
      }
    }
    if (structured) stepOnNegativeZeros(Q, z, k, pivotRow, lastRow + 1);
  }
  for (int i = 0; i < n; ++i) {
    const double r = 1.0 / Q[i][i];
    double* invRow = inv[i];
    for (int j = 0; j < n; ++j) invRow[j] *= r;
  }

  // Each element is its own sum from 0.0 over ascending k (productRows); the
  // rows of the product are split over the worker threads.
  splitRows(0, n, static_cast<double>(n) * n,
            [&](int first, int stride) { K.productRows(R, inv, next, n, first, stride, n); });
}

// doSubQL on the block l..r of A with the scratch `work`, which holds at
// least r-l+1 rows; the parts of a split recurse here with the same scratch.
void subQL(myMat& A, double tol, int l, int r, double shiftv, SweepWork& work,
           std::vector<double>& f) {
  // One row: only the accumulated shift is added back.
  if (l == r) {
    A[l][l] += shiftv;
    return;
  }

  // Two rows, closed form; the larger eigenvalue goes to the upper position.
  // Both off-diagonal entries are used as they stand.
  if (r == l + 1) {
    const double s = A[l][l] + A[r][r];
    double d = s * s - 4.0 * (A[l][l] * A[r][r] - A[l][r] * A[r][l]);
    if (d < 0) d = 0;
    A[l][l] = (std::sqrt(d) + s) * 0.5 + shiftv;
    A[r][r] = (s - std::sqrt(d)) * 0.5 + shiftv;
    A[l][r] = 0.0;
    A[r][l] = 0.0;
    return;
  }

  const int m = r - l;
  int icount = 0;
  for (;;) {
    // Split at the first negligible super-diagonal entry (absolute test);
    // both parts carry the shift accumulated so far.
    for (int k = l; k < r; ++k)
      if (std::fabs(A[k][k + 1]) < tol) {
        subQL(A, tol, l, k, shiftv, work, f);
        subQL(A, tol, k + 1, r, shiftv, work, f);
        return;
      }

    // Wilkinson's shift from the top 2 x 2 block; a tie takes e2.
    const double s = A[l + 1][l + 1] + A[l][l];
    double d = s * s - 4.0 * (A[l + 1][l + 1] * A[l][l] - A[l][l + 1] * A[l + 1][l]);
    if (d < 0) d = 0;
    const double e1 = (std::sqrt(d) + s) * 0.5;
    const double e2 = (s - std::sqrt(d)) * 0.5;
    const double mu = (std::fabs(e1 - A[l][l]) < std::fabs(e2 - A[l][l])) ? e1 : e2;

    // The shift is taken off the diagonal and added to the accumulated one.
    for (int k = l; k <= r; ++k) A[k][k] -= mu;
    shiftv += mu;
    if (m < 0) raiseInversionError();  // left > right: the division of two empty matrices

    // QL factorization Q * block = R by plane rotations of rows c-1 and c,
    // from the bottom up. Only columns c-2..c of R are rotated: remainders
    // outside the band stay as they are, and R[c-1][c] keeps its rounding
    // remainder rather than being set to zero. The block is read directly
    // where it lies inside A and otherwise through the range-tested access,
    // so a block outside A raises the library error.
    work.start(m + 1);
    double** R = work.R();
    double** Q = work.Q();
    const bool inside = l >= 0 && l + m < A.m;
    for (int i = 0; i <= m; ++i) {
      if (inside && l + m < A.mtrx[l + i].vctrn) {  // the row holds the block's columns
        const double* from = A.mtrx[l + i].vctr + l;
        double* to = R[i];
        for (int j = 0; j <= m; ++j) to[j] = from[j];
      } else {
        for (int j = 0; j <= m; ++j) R[i][j] = A[l + i][l + j];
      }
      for (int j = 0; j <= m; ++j) Q[i][j] = 0.0;
      Q[i][i] = 1.0;
    }
    const RowKernels& K = rowKernels();
    for (int c = m; c >= 1; --c) {
      double* upper = R[c - 1];
      double* lower = R[c];
      const double h = std::sqrt(upper[c] * upper[c] + lower[c] * lower[c]);
      const double cs = upper[c] / h;
      const double sn = lower[c] / h;
      for (int j = (c - 2 < 0 ? 0 : c - 2); j <= c; ++j) {
        const double up = upper[j], lo = lower[j];
        upper[j] = up * sn - lo * cs;
        lower[j] = lo * sn + up * cs;
      }
      K.rotateRows(Q[c - 1], Q[c], sn, cs, c - 1, m + 1);
    }

    // The next iterate: R times the Gauss-Jordan inverse of Q, not R * Q'; results depend
    // on it. The block has been read whole above, so it lies inside A and
    // its rows take the result directly.
    double** next = work.next();
    for (int i = 0; i <= m; ++i) next[i] = A.mtrx[l + i].vctr + l;
    divideByRotations(R, Q, work.inv(), m + 1, next, f);

    // One more sweep of this block without a split.
    ++icount;
    if (icount >= 1000)
      throw QLConvergenceError("Error in doSubQL...icount = " + std::to_string(icount));
  }
}

}  // namespace

QL_decom::QL_decom() = default;

QL_decom::QL_decom(double vzero) : tol(vzero) {}

QL_decom::~QL_decom() = default;

int QL_decom::DoQL(myMat& aa, myMat& EigenVec, myMat& EigenVal, int& n_eigen) {
  // A fresh n x n working copy; an empty or non-square aa raises here.
  const int n = aa.m;
  nsize = n;
  mat.set_size(n, n);
  mat = aa;

  // Householder reduction of the copy to tridiagonal form.
  const int status = Householder(mat, tol);
  if (status != 0) return status;

  // QL sweeps: afterwards the diagonal holds the eigenvalues, unordered.
  static_cast<void>(doSubQL(0, nsize - 1, 0.0));  // returns 0 or raises
  if (onStep) onStep();

  // Values at most tol, and NaN, become exactly 0.
  for (int i = 0; i < nsize; ++i) {
    const double value = mat.mtrx[i].vctr[i];
    EigenVal[i][0] = (std::fabs(value) <= tol || std::isnan(value)) ? 0.0 : value;
  }

  // Selection sort by magnitude, largest first; among equal
  // magnitudes the entry standing higher at that moment stays first.
  for (int i = 0; i < nsize - 1; ++i) {
    int best = i;
    for (int j = i; j < nsize; ++j)
      if (std::fabs(EigenVal[j][0]) > std::fabs(EigenVal[best][0])) best = j;
    if (best > i) dswap(EigenVal[i][0], EigenVal[best][0]);
  }

  // The eigenvectors, into a column scratch vector.
  myMat v(nsize, 1);
  std::vector<double> vrow;
  n_eigen = 0;

  // One eigenvector per retained value, each from aa deflated by the
  // pairs before it, so a repeated eigenvalue gets an orthogonal vector.
  for (int i = 0; i < nsize; ++i) {
    const double lambda = EigenVal[i][0];
    if (std::fabs(lambda) <= 100.0 * tol) {
      EigenVal[i][0] = 0.0;
      for (int r = 0; r < nsize; ++r) EigenVec[r][i] = 0.0;
      continue;
    }
    ++n_eigen;
    if (onStep) onStep();
    mat = aa;
    for (int k = 0; k < nsize; ++k) mat.mtrx[k].vctr[k] -= lambda;

    // calcVec on mat itself: mat is scratch, assigned afresh for each value,
    // so the copy that calcVec's by-value parameter makes is not needed.
    int found = calcVecInPlace(mat, v, tol);
    // When the shifted matrix looks nonsingular (an eigenvalue not accurate
    // enough for calcVec's threshold, typically one of a repeated pair), v
    // would still hold the previous vector. Retry with a coarser tolerance
    // (on the shifted matrix formed anew, as the elimination overwrote it),
    // then fall back to a vector orthogonal to those already stored, so that
    // every retained column is a unit vector and the deflation removes a
    // fresh direction.
    double ctol = tol;
    for (int attempt = 0; attempt < 6 && found != 0; ++attempt) {
      ctol = ctol * 10.0;
      mat = aa;
      for (int k = 0; k < nsize; ++k) mat.mtrx[k].vctr[k] -= lambda;
      found = calcVecInPlace(mat, v, ctol);
    }
    if (found != 0) orthogonalComplementVector(EigenVec, i, nsize, v);

    for (int r = 0; r < nsize; ++r) EigenVec[r][i] = v.mtrx[r].vctr[0];

    if (i < nsize - 1) {
      // Deflation: aa -= D with D[r][c] = (lambda * v[r]) * v[c], in this
      // order; lambda * (v[r] * v[c]) rounds differently, and a later
      // remainder's retention depends on it. Each entry of D is subtracted as
      // it is formed, which is the same operation as forming D first. aa is
      // n x n here: the first assignment to mat has tested it.
      // v's elements are copied into a plain row first, so that the loop
      // over a row of aa runs along contiguous memory.
      vrow.resize(static_cast<std::size_t>(nsize));
      for (int r = 0; r < nsize; ++r) vrow[static_cast<std::size_t>(r)] = v.mtrx[r].vctr[0];
      const double* const vr = vrow.data();
      for (int r = 0; r < nsize; ++r) {
        const double lv = lambda * vr[r];
        double* row = aa.mtrx[r].vctr;
        for (int c = 0; c < nsize; ++c) row[c] -= lv * vr[c];
      }
    }
  }
  return 0;
}

int QL_decom::doSubQL(int left, int right, double shiftv) {
  // The block is read and written through the range-tested access, so a
  // block outside mat raises the library error; the sweeps' R, Q and inverse
  // are scratch of this call, shared by the blocks it splits into.
  SweepWork work(right - left + 1);
  std::vector<double> f(static_cast<std::size_t>(right - left + 1 > 0 ? right - left + 1 : 0));
  subQL(mat, tol, left, right, shiftv, work, f);
  return 0;
}

}  // namespace myLib
