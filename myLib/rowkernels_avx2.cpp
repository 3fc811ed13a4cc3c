// The row kernels compiled for AVX2 (this file alone is built with -mavx2;
// no -mfma, and -ffp-contract=off keeps every multiply and add separate).
#include "myLib/rowkernels.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace myLib::avx2 {
#include "myLib/rowkernels_body.h"

RowKernels kernels() {
  return RowKernels{&subtractScaled, &subtractTwoScaled, &largestMagnitude, &eliminateRow,
                    &twoStepRows,    &eliminateRows,     &rotateRows,       &productRows};
}
}  // namespace myLib::avx2
