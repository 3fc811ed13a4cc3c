#include "myLib/rowkernels.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace myLib {

namespace baseline {
#include "myLib/rowkernels_body.h"
}  // namespace baseline

#if defined(MYLIB_WIDE_KERNELS)
namespace avx2 {
RowKernels kernels();
}  // namespace avx2
namespace avx512 {
RowKernels kernels();
}  // namespace avx512
#endif

namespace {

const RowKernels kBaseline{&baseline::subtractScaled,   &baseline::subtractTwoScaled,
                           &baseline::largestMagnitude, &baseline::eliminateRow,
                           &baseline::twoStepRows,      &baseline::eliminateRows,
                           &baseline::rotateRows,       &baseline::productRows};

// The widest set the processor has. AVX-512 here means its foundation
// (AVX512F), the only part the kernels use.
KernelSet processorSet() {
#if defined(MYLIB_WIDE_KERNELS)
  static const KernelSet widest = __builtin_cpu_supports("avx512f") ? KernelSet::avx512
                                  : __builtin_cpu_supports("avx2")  ? KernelSet::avx2
                                                                    : KernelSet::baseline;
  return widest;
#else
  return KernelSet::baseline;
#endif
}

const RowKernels& kernelsOf(KernelSet set) {
#if defined(MYLIB_WIDE_KERNELS)
  static const RowKernels avx2Kernels = avx2::kernels();
  static const RowKernels avx512Kernels = avx512::kernels();
  if (set == KernelSet::avx512) return avx512Kernels;
  if (set == KernelSet::avx2) return avx2Kernels;
#endif
  static_cast<void>(set);
  return kBaseline;
}

// The widest set allowed until limitKernels is called: all, or the one named
// in the environment variable DRAVIK_KERNELS (baseline, avx2 or avx512), for
// measurements of a program that has no option for it.
KernelSet defaultAllowedSet() {
  if (const char* text = std::getenv("DRAVIK_KERNELS")) {
    if (std::strcmp(text, "baseline") == 0) return KernelSet::baseline;
    if (std::strcmp(text, "avx2") == 0) return KernelSet::avx2;
  }
  return KernelSet::avx512;
}

std::atomic<KernelSet> allowedSet{defaultAllowedSet()};

KernelSet setInUse() {
  const KernelSet allowed = allowedSet.load(std::memory_order_relaxed);
  const KernelSet widest = processorSet();
  return allowed < widest ? allowed : widest;
}

}  // namespace

const RowKernels& rowKernels() { return kernelsOf(setInUse()); }

KernelSet limitKernels(KernelSet widest) {
  allowedSet.store(widest, std::memory_order_relaxed);
  return setInUse();
}

}  // namespace myLib
