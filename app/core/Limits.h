// Bounds on what one conversion run takes on, so that an absurd or hostile
// input ends in a clear message instead of exhausting the machine.
#ifndef APP_CORE_LIMITS_H
#define APP_CORE_LIMITS_H

#include <cstdint>

namespace dravik {

/// Largest category count of a categorical variable. The eigen-decomposition
/// of a p-category variable grows like p^4 (explicit reflectors, a matrix
/// inversion per QL sweep, a null-space elimination per eigenvalue); measured
/// on a 2-core machine with equal category counts, the worst case: 100
/// categories 1 s, 200 categories 17 s, 250 categories 46 s, 300 categories
/// 97 s. 250 keeps one variable within about a minute.
inline constexpr std::int32_t kMaxCategories = 250;

/// Largest input data file, in bytes. The run holds the whole file in memory,
/// with a few bytes a case beside it (80 MiB in all for a 42 MB file of a
/// million cases), and writes a report about ten times the file's size; 2 GiB
/// (about 50 million cases of ten variables, a 21 GB report) keeps one run
/// within a desktop's memory and disk. A stream that is not a regular file is
/// read up to the same bound.
inline constexpr std::uint64_t kMaxInputBytes = std::uint64_t{2} << 30;

}  // namespace dravik

#endif  // APP_CORE_LIMITS_H
