#include "myLib/rowkernels.h"

#include <atomic>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace myLib {

namespace baseline {
#include "myLib/rowkernels_body.h"
}  // namespace baseline

#if defined(MYLIB_AVX2_KERNELS)
namespace avx2 {
RowKernels kernels();
}  // namespace avx2
#endif

namespace {

const RowKernels kBaseline{&baseline::subtractScaled, &baseline::subtractTwoScaled,
                           &baseline::largestMagnitude, &baseline::eliminateRow,
                           &baseline::productRows};

bool processorHasAvx2() {
#if defined(MYLIB_AVX2_KERNELS)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

const RowKernels& wideKernels() {
#if defined(MYLIB_AVX2_KERNELS)
  static const RowKernels wide = avx2::kernels();
  return wide;
#else
  return kBaseline;
#endif
}

std::atomic<bool> wideAllowed{true};

}  // namespace

const RowKernels& rowKernels() {
  return wideAllowed.load(std::memory_order_relaxed) && processorHasAvx2() ? wideKernels()
                                                                           : kBaseline;
}

bool allowWideKernels(bool allowed) {
  wideAllowed.store(allowed, std::memory_order_relaxed);
  return allowed && processorHasAvx2();
}

}  // namespace myLib
