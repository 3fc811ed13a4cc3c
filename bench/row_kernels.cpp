// Times the eigen-solver's row kernels (myLib/rowkernels.h) in each set the
// processor has, on rows of an n x n matrix (n = 195 unless given, the
// pollster variable's order): the product of two matrices (productRows), an
// elimination like calcVec's (eliminateRow on the rows below every eighth
// pivot) and one like a sweep's (subtractTwoScaled on the rows above it).
//
//   bench_row_kernels [N] [REPEATS]
//
// Prints, per kernel set, the best of REPEATS (200) runs of each in
// microseconds (the steady clock; the best, because on a shared machine the
// other runs are the same work interrupted), and the product's rate in
// multiply-adds a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "myLib/rowkernels.h"

namespace {

template <typename Work>
double bestSeconds(int repeats, Work work) {
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 195;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 200;
  if (n < 2 || repeats < 1) {
    std::fprintf(stderr, "usage: bench_row_kernels [N >= 2] [REPEATS >= 1]\n");
    return 2;
  }
  myLib::RowStore a, b, c;
  a.shape(n, n);
  b.shape(n, n);
  c.shape(n, n);
  std::vector<const double*> A(static_cast<std::size_t>(n)), B(A.size());
  std::vector<double*> C(A.size());
  std::uint64_t state = 12345;
  const auto next = [&state] {  // a linear congruential sequence in [-1, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
  };
  for (int i = 0; i < n; ++i) {
    A[static_cast<std::size_t>(i)] = a.row(i);
    B[static_cast<std::size_t>(i)] = b.row(i);
    C[static_cast<std::size_t>(i)] = c.row(i);
    for (int j = 0; j < n; ++j) {
      a.row(i)[j] = next();
      b.row(i)[j] = next();
    }
  }
  const char* names[] = {"baseline", "avx2", "avx512"};
  for (const myLib::KernelSet set :
       {myLib::KernelSet::baseline, myLib::KernelSet::avx2, myLib::KernelSet::avx512}) {
    if (myLib::limitKernels(set) != set) continue;
    const myLib::RowKernels& K = myLib::rowKernels();
    const double product =
        bestSeconds(repeats, [&] { K.productRows(A.data(), B.data(), C.data(), n, 0, 1, n); });
    // The eliminations work on C as the product left it.
    const double eliminate = bestSeconds(repeats, [&] {
      for (int r = 0; r + 1 < n; r += 8)
        for (int i = r + 1; i < n; ++i)
          K.eliminateRow(C[static_cast<std::size_t>(i)], C[static_cast<std::size_t>(r)], 1e-3, r,
                         n);
    });
    const double sweep = bestSeconds(repeats, [&] {
      for (int r = 0; r + 1 < n; r += 8)
        for (int i = 0; i < r; ++i)
          K.subtractTwoScaled(C[static_cast<std::size_t>(i)], C[static_cast<std::size_t>(r)], 1e-3,
                              C[static_cast<std::size_t>(r + 1)], 1e-3, r, n);
    });
    std::printf(
        "%-8s product %8.1f us (%5.2f G multiply-adds/s)  elimination %7.1f us  sweep %7.1f us\n",
        names[static_cast<int>(set)], product * 1e6, static_cast<double>(n) * n * n / product / 1e9,
        eliminate * 1e6, sweep * 1e6);
  }
  return 0;
}
