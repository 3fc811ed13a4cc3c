// The bodies of the row kernels (see rowkernels.h), included once by each
// translation unit that compiles them for one instruction set, inside its own
// namespace, after <cmath> and, on x86, <immintrin.h>. Only the instruction
// set differs: the operations are written once.

#if defined(__AVX512F__)
// The lanes below `count` (at most 8) of a vector: the last part of a row is
// loaded and stored under this mask, which leaves the other lanes' memory
// untouched, instead of element by element.
inline __mmask8 firstLanes(int count) {
  return static_cast<__mmask8>(count >= 8 ? 0xffu : (1u << count) - 1u);
}
#endif

void subtractScaled(double* row, const double* pivot, double f, int from, int to) {
  double* __restrict r = row;
  const double* __restrict p = pivot;
  int j = from;
#if defined(__AVX512F__)
  const __m512d fv = _mm512_set1_pd(f);
  for (; j < to; j += 8) {
    const __mmask8 k = firstLanes(to - j);
    const __m512d v = _mm512_sub_pd(_mm512_maskz_loadu_pd(k, r + j),
                                    _mm512_mul_pd(_mm512_maskz_loadu_pd(k, p + j), fv));
    _mm512_mask_storeu_pd(r + j, k, v);
  }
#endif
  for (; j < to; ++j) r[j] = r[j] - p[j] * f;
}

void subtractTwoScaled(double* row, const double* p1, double f1, const double* p2, double f2,
                       int from, int to) {
  double* __restrict r = row;
  const double* __restrict a = p1;
  const double* __restrict b = p2;
  int j = from;
#if defined(__AVX512F__)
  const __m512d f1v = _mm512_set1_pd(f1);
  const __m512d f2v = _mm512_set1_pd(f2);
  for (; j < to; j += 8) {
    const __mmask8 k = firstLanes(to - j);
    const __m512d once = _mm512_sub_pd(_mm512_maskz_loadu_pd(k, r + j),
                                       _mm512_mul_pd(_mm512_maskz_loadu_pd(k, a + j), f1v));
    const __m512d twice = _mm512_sub_pd(once, _mm512_mul_pd(_mm512_maskz_loadu_pd(k, b + j), f2v));
    _mm512_mask_storeu_pd(r + j, k, twice);
  }
#endif
  for (; j < to; ++j) r[j] = (r[j] - a[j] * f1) - b[j] * f2;
}

void rotateRows(double* upper, double* lower, double sn, double cs, int from, int to) {
  double* __restrict u = upper;
  double* __restrict l = lower;
  int j = from;
#if defined(__AVX512F__)
  const __m512d snv = _mm512_set1_pd(sn);
  const __m512d csv = _mm512_set1_pd(cs);
  for (; j < to; j += 8) {
    const __mmask8 k = firstLanes(to - j);
    const __m512d up = _mm512_maskz_loadu_pd(k, u + j);
    const __m512d lo = _mm512_maskz_loadu_pd(k, l + j);
    _mm512_mask_storeu_pd(u + j, k, _mm512_sub_pd(_mm512_mul_pd(up, snv), _mm512_mul_pd(lo, csv)));
    _mm512_mask_storeu_pd(l + j, k, _mm512_add_pd(_mm512_mul_pd(lo, snv), _mm512_mul_pd(up, csv)));
  }
#endif
  for (; j < to; ++j) {
    const double up = u[j], lo = l[j];
    u[j] = up * sn - lo * cs;
    l[j] = lo * sn + up * cs;
  }
}

// A maximum does not depend on the order of its comparisons, so the vector
// forms take several at a time: maxpd(v, m) keeps m when v is NaN, as v > m
// does.
#if defined(__AVX512F__)
// The largest of the eight lanes of m, none of them NaN.
inline double widestMaximum(__m512d m) {
  double lanes[8];
  _mm512_storeu_pd(lanes, m);
  double best = lanes[0];
  for (int k = 1; k < 8; ++k) best = lanes[k] > best ? lanes[k] : best;
  return best;
}
// maxpd(v, m) on all eight lanes; written with a full mask because GCC 12's
// _mm512_max_pd and _mm512_abs_pd trip its own warning of an uninitialized
// value inside its header.
inline __m512d largerOf(__m512d v, __m512d m) { return _mm512_mask_max_pd(m, 0xff, v, m); }
// |v| by clearing the sign bits.
inline __m512d magnitudes(__m512d v) {
  return _mm512_castsi512_pd(
      _mm512_and_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7fffffffffffffffLL)));
}
#endif

double largestMagnitude(const double* row, int from, int to) {
  int j = from;
  double best = 0.0;
#if defined(__AVX512F__)
  __m512d m0 = _mm512_setzero_pd(), m1 = _mm512_setzero_pd();
  for (; j + 15 < to; j += 16) {
    m0 = largerOf(magnitudes(_mm512_loadu_pd(row + j)), m0);
    m1 = largerOf(magnitudes(_mm512_loadu_pd(row + j + 8)), m1);
  }
  for (; j < to; j += 8)  // the lanes left out load as +0.0
    m0 = largerOf(magnitudes(_mm512_maskz_loadu_pd(firstLanes(to - j), row + j)), m0);
  best = widestMaximum(largerOf(m1, m0));
#elif defined(__AVX2__)
  const __m256d signMask = _mm256_set1_pd(-0.0);
  __m256d m0 = _mm256_setzero_pd(), m1 = _mm256_setzero_pd();
  for (; j + 7 < to; j += 8) {
    m0 = _mm256_max_pd(_mm256_andnot_pd(signMask, _mm256_loadu_pd(row + j)), m0);
    m1 = _mm256_max_pd(_mm256_andnot_pd(signMask, _mm256_loadu_pd(row + j + 4)), m1);
  }
  m0 = _mm256_max_pd(m1, m0);
  __m128d m = _mm_max_pd(_mm256_extractf128_pd(m0, 1), _mm256_castpd256_pd128(m0));
  double lanes[2];
  _mm_storeu_pd(lanes, m);
  best = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
#elif defined(__SSE2__) || defined(_M_X64)
  const __m128d signMask = _mm_set1_pd(-0.0);
  __m128d m0 = _mm_setzero_pd(), m1 = _mm_setzero_pd();
  for (; j + 3 < to; j += 4) {
    m0 = _mm_max_pd(_mm_andnot_pd(signMask, _mm_loadu_pd(row + j)), m0);
    m1 = _mm_max_pd(_mm_andnot_pd(signMask, _mm_loadu_pd(row + j + 2)), m1);
  }
  m0 = _mm_max_pd(m1, m0);
  double lanes[2];
  _mm_storeu_pd(lanes, m0);
  best = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
#endif
  for (; j < to; ++j) {
    const double v = std::fabs(row[j]);
    best = v > best ? v : best;
  }
  return best;
}

double eliminateRow(double* row, const double* pivot, double f, int from, int to) {
  if (from >= to) return 0.0;
  row[from] = row[from] - pivot[from] * f;
  int j = from + 1;
  double best = 0.0;
#if defined(__AVX512F__)
  const __m512d fv = _mm512_set1_pd(f);
  __m512d m0 = _mm512_setzero_pd(), m1 = _mm512_setzero_pd();
  for (; j + 15 < to; j += 16) {
    const __m512d v0 =
        _mm512_sub_pd(_mm512_loadu_pd(row + j), _mm512_mul_pd(_mm512_loadu_pd(pivot + j), fv));
    const __m512d v1 = _mm512_sub_pd(_mm512_loadu_pd(row + j + 8),
                                     _mm512_mul_pd(_mm512_loadu_pd(pivot + j + 8), fv));
    _mm512_storeu_pd(row + j, v0);
    _mm512_storeu_pd(row + j + 8, v1);
    m0 = largerOf(magnitudes(v0), m0);
    m1 = largerOf(magnitudes(v1), m1);
  }
  // The last part under a mask: the lanes left out load as +0.0, which
  // gives +0.0 or NaN, neither of which raises the maximum.
  for (; j < to; j += 8) {
    const __mmask8 k = firstLanes(to - j);
    const __m512d v = _mm512_sub_pd(_mm512_maskz_loadu_pd(k, row + j),
                                    _mm512_mul_pd(_mm512_maskz_loadu_pd(k, pivot + j), fv));
    _mm512_mask_storeu_pd(row + j, k, v);
    m0 = largerOf(magnitudes(v), m0);
  }
  best = widestMaximum(largerOf(m1, m0));
#elif defined(__AVX2__)
  const __m256d signMask = _mm256_set1_pd(-0.0);
  const __m256d fv = _mm256_set1_pd(f);
  __m256d m0 = _mm256_setzero_pd(), m1 = _mm256_setzero_pd();
  for (; j + 7 < to; j += 8) {
    const __m256d v0 =
        _mm256_sub_pd(_mm256_loadu_pd(row + j), _mm256_mul_pd(_mm256_loadu_pd(pivot + j), fv));
    const __m256d v1 = _mm256_sub_pd(_mm256_loadu_pd(row + j + 4),
                                     _mm256_mul_pd(_mm256_loadu_pd(pivot + j + 4), fv));
    _mm256_storeu_pd(row + j, v0);
    _mm256_storeu_pd(row + j + 4, v1);
    m0 = _mm256_max_pd(_mm256_andnot_pd(signMask, v0), m0);
    m1 = _mm256_max_pd(_mm256_andnot_pd(signMask, v1), m1);
  }
  m0 = _mm256_max_pd(m1, m0);
  __m128d m = _mm_max_pd(_mm256_extractf128_pd(m0, 1), _mm256_castpd256_pd128(m0));
  double lanes[2];
  _mm_storeu_pd(lanes, m);
  best = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
#elif defined(__SSE2__) || defined(_M_X64)
  const __m128d signMask = _mm_set1_pd(-0.0);
  const __m128d fv = _mm_set1_pd(f);
  __m128d m0 = _mm_setzero_pd(), m1 = _mm_setzero_pd();
  for (; j + 3 < to; j += 4) {
    const __m128d v0 = _mm_sub_pd(_mm_loadu_pd(row + j), _mm_mul_pd(_mm_loadu_pd(pivot + j), fv));
    const __m128d v1 =
        _mm_sub_pd(_mm_loadu_pd(row + j + 2), _mm_mul_pd(_mm_loadu_pd(pivot + j + 2), fv));
    _mm_storeu_pd(row + j, v0);
    _mm_storeu_pd(row + j + 2, v1);
    m0 = _mm_max_pd(_mm_andnot_pd(signMask, v0), m0);
    m1 = _mm_max_pd(_mm_andnot_pd(signMask, v1), m1);
  }
  m0 = _mm_max_pd(m1, m0);
  double lanes[2];
  _mm_storeu_pd(lanes, m0);
  best = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
#endif
  for (; j < to; ++j) {
    row[j] = row[j] - pivot[j] * f;
    const double v = std::fabs(row[j]);
    best = v > best ? v : best;
  }
  return best;
}

// Two rows of C at a time, four values of k at a time: each row of B is then
// loaded once for eight terms, and each element of C once for four. Every
// element still gets its terms one at a time in ascending k.
void twoStepRows(double* const* Q, double* const* inv, const double* P, const double* PI,
                 const double* P2, const double* PI2, const double* f, const double* g, int k,
                 int n, int first, int stride, int end) {
  const int k1 = k + 1;
  for (int i = first; i < end; i += stride) {
    double* row = Q[i];
    row[k] = row[k] - P[k] * f[i];
    subtractTwoScaled(row, P, f[i], P2, g[i], k1, n);
    double* invRow = inv[i];
    subtractTwoScaled(invRow, PI, f[i], PI2, g[i], 0, k1 + 1);
    invRow[k1 + 1] = invRow[k1 + 1] - PI2[k1 + 1] * g[i];
  }
}

// The rows in one call, so that the elimination of one row follows the last
// without a call through the kernel table.
void eliminateRows(double* const* rows, const double* pivot, int r, int q, int n, int first,
                   int stride, int end, double* rowMax) {
  for (int i = first; i < end; i += stride) {
    double* row = rows[i];
    if (q > r) {
      const double t = row[r];
      row[r] = row[q];
      row[q] = t;
    }
    const double f = row[r] / pivot[r];
    rowMax[i] = eliminateRow(row, pivot, f, r, n);
  }
}

#if defined(__AVX512F__)
// Four rows of C (c[0..3], of A's rows a[0..3]) over the columns j..j+15,
// the lanes of the masks m0 (j..j+7) and m1 (j+8..j+15), in registers: each
// element starts from +0.0 and takes its terms in ascending k, and eight
// independent sums hide the latency of an addition.
inline void productBlock(const double* const* a, const double* const* B, double* const* c, int n,
                         int j, __mmask8 m0, __mmask8 m1) {
  __m512d s00 = _mm512_setzero_pd(), s10 = _mm512_setzero_pd(), s20 = _mm512_setzero_pd(),
          s30 = _mm512_setzero_pd(), s01 = _mm512_setzero_pd(), s11 = _mm512_setzero_pd(),
          s21 = _mm512_setzero_pd(), s31 = _mm512_setzero_pd();
  for (int k = 0; k < n; ++k) {
    const double* b = B[k] + j;
    const __m512d x0 = _mm512_maskz_loadu_pd(m0, b);
    const __m512d x1 = _mm512_maskz_loadu_pd(m1, b + 8);
    const __m512d y0 = _mm512_set1_pd(a[0][k]), y1 = _mm512_set1_pd(a[1][k]),
                  y2 = _mm512_set1_pd(a[2][k]), y3 = _mm512_set1_pd(a[3][k]);
    s00 = _mm512_add_pd(s00, _mm512_mul_pd(y0, x0));
    s10 = _mm512_add_pd(s10, _mm512_mul_pd(y1, x0));
    s20 = _mm512_add_pd(s20, _mm512_mul_pd(y2, x0));
    s30 = _mm512_add_pd(s30, _mm512_mul_pd(y3, x0));
    s01 = _mm512_add_pd(s01, _mm512_mul_pd(y0, x1));
    s11 = _mm512_add_pd(s11, _mm512_mul_pd(y1, x1));
    s21 = _mm512_add_pd(s21, _mm512_mul_pd(y2, x1));
    s31 = _mm512_add_pd(s31, _mm512_mul_pd(y3, x1));
  }
  _mm512_mask_storeu_pd(c[0] + j, m0, s00);
  _mm512_mask_storeu_pd(c[1] + j, m0, s10);
  _mm512_mask_storeu_pd(c[2] + j, m0, s20);
  _mm512_mask_storeu_pd(c[3] + j, m0, s30);
  _mm512_mask_storeu_pd(c[0] + j + 8, m1, s01);
  _mm512_mask_storeu_pd(c[1] + j + 8, m1, s11);
  _mm512_mask_storeu_pd(c[2] + j + 8, m1, s21);
  _mm512_mask_storeu_pd(c[3] + j + 8, m1, s31);
}
#endif

void productRows(const double* const* A, const double* const* B, double* const* C, int n, int first,
                 int stride, int end) {
  int i = first;
#if defined(__AVX512F__)
  // Four rows of C at a time, sixteen columns at a time held in registers
  // through the whole sum: each element of C is stored once, and each load
  // of B serves four rows. The columns are the outer loop, so that the
  // sixteen columns of B stay in the first-level cache for all rows.
  int groups = 0;
  while (i + (4 * groups + 3) * stride < end) ++groups;
  for (int j = 0; j < n; j += 16) {
    const __mmask8 m0 = firstLanes(n - j), m1 = n - j > 8 ? firstLanes(n - j - 8) : 0;
    for (int g = 0; g < groups; ++g) {
      const int r = i + 4 * g * stride;
      const double* a[4] = {A[r], A[r + stride], A[r + 2 * stride], A[r + 3 * stride]};
      double* c[4] = {C[r], C[r + stride], C[r + 2 * stride], C[r + 3 * stride]};
      productBlock(a, B, c, n, j, m0, m1);
    }
  }
  i += 4 * groups * stride;
#endif
  for (; i + stride < end; i += 2 * stride) {
    const double* A0 = A[i];
    const double* A1 = A[i + stride];
    double* __restrict c0 = C[i];
    double* __restrict c1 = C[i + stride];
    for (int j = 0; j < n; ++j) {
      c0[j] = 0.0;
      c1[j] = 0.0;
    }
    int k = 0;
    for (; k + 3 < n; k += 4) {
      const double a00 = A0[k], a01 = A0[k + 1], a02 = A0[k + 2], a03 = A0[k + 3];
      const double a10 = A1[k], a11 = A1[k + 1], a12 = A1[k + 2], a13 = A1[k + 3];
      const double* __restrict b0 = B[k];
      const double* __restrict b1 = B[k + 1];
      const double* __restrict b2 = B[k + 2];
      const double* __restrict b3 = B[k + 3];
      for (int j = 0; j < n; ++j) {
        const double x0 = b0[j], x1 = b1[j], x2 = b2[j], x3 = b3[j];
        c0[j] = (((c0[j] + a00 * x0) + a01 * x1) + a02 * x2) + a03 * x3;
        c1[j] = (((c1[j] + a10 * x0) + a11 * x1) + a12 * x2) + a13 * x3;
      }
    }
    for (; k < n; ++k) {
      const double a0k = A0[k], a1k = A1[k];
      const double* __restrict bk = B[k];
      for (int j = 0; j < n; ++j) {
        c0[j] = c0[j] + a0k * bk[j];
        c1[j] = c1[j] + a1k * bk[j];
      }
    }
  }
  for (; i < end; i += stride) {
    const double* Ai = A[i];
    double* __restrict out = C[i];
    for (int j = 0; j < n; ++j) out[j] = 0.0;
    int k = 0;
    for (; k + 3 < n; k += 4) {
      const double a0 = Ai[k], a1 = Ai[k + 1], a2 = Ai[k + 2], a3 = Ai[k + 3];
      const double* __restrict b0 = B[k];
      const double* __restrict b1 = B[k + 1];
      const double* __restrict b2 = B[k + 2];
      const double* __restrict b3 = B[k + 3];
      for (int j = 0; j < n; ++j)
        out[j] = (((out[j] + a0 * b0[j]) + a1 * b1[j]) + a2 * b2[j]) + a3 * b3[j];
    }
    for (; k < n; ++k) {
      const double aik = Ai[k];
      const double* __restrict bk = B[k];
      for (int j = 0; j < n; ++j) out[j] = out[j] + aik * bk[j];
    }
  }
}
