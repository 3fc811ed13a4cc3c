// Bounds on what one conversion run takes on, so that an absurd or hostile
// input ends in a clear message instead of exhausting the machine.
#ifndef APP_CORE_COST_LIMITS_H
#define APP_CORE_COST_LIMITS_H

#include <cstdint>

namespace dravik {

/// Largest category count of a categorical variable. Up to
/// analysis::kMaxLiteralCategories (250) categories a variable is decomposed
/// by the literal QL solver, whose work grows like p^4 (250 equal counts, the
/// worst case, about 1.7 s user on a 2-core machine); above, by the exact
/// solver from the category counts (myLib/secular.h), whose work grows like
/// p^2, while the report's indicator lines grow like n x p and its weight
/// lines and the memory of the weights like p^2 (three p x p tables of
/// doubles, 800 MB each at 10,000 categories, and the results' cell texts,
/// about 1 GB). Measured on a loaded 2-core machine, 10,000 categories and
/// 20,000 cases: 28 s wall, 15.6 s user, 1.8 GB at the peak, a 4.4 GB report.
/// 10,000 keeps one variable within a desktop's memory; codes of a variable
/// of more than 255 categories are stored in two bytes a case.
inline constexpr std::int32_t kMaxCategories = 10000;

/// Largest category count whose category weights the results keep: 250 x 250
/// weights are 500 kB. Beyond it the weights, written into the report, are
/// dropped: at 10,000 categories they are 800 MB, and kept beside the scores
/// and the report's per-category cells they raised the peak of a run of
/// 10,000 cases (bench/gen_categories.py) from 1.81 GB to 2.59 GB of resident
/// memory (/usr/bin/time -v). Applying the fit needs the scores per category,
/// which are always kept.
inline constexpr int kMaxCategoriesWithWeights = 250;

/// The most work one run takes on, in seconds of this machine as
/// estimateConversionSeconds (app/core/RunCost.h) estimates it from the
/// category counts and the number of cases: about ten minutes. The
/// per-variable bound alone let a short file of a few hundred variables of 250
/// categories ask for hours.
inline constexpr double kMaxRunSeconds = 600.0;

/// The most memory one run takes on, in bytes, as estimateMemoryBytes
/// (app/core/RunCost.h) estimates it from the input's size, the category
/// counts and the number of cases: 4 GiB. The largest input of the
/// benchmark's shape (2 GiB, some 3.7 GiB of memory) and one variable of
/// kMaxCategories categories (1.8 GB measured) fit; without it a short file
/// of many copied variables (about 400 bytes of memory each) or of tens of
/// variables above 250 categories (their scores and cells, about 18 bytes a
/// category squared each, kept until the results are written) ran out of
/// memory.
inline constexpr std::uint64_t kMaxRunMemoryBytes = std::uint64_t{4} << 30;

/// Largest input data file, in bytes. The run holds the whole file in memory,
/// with a few bytes a case beside it (80 MiB in all for a 42 MB file of a
/// million cases), and writes a report about ten times the file's size; 2 GiB
/// (about 50 million cases of ten variables, a 21 GB report) keeps one run
/// within a desktop's memory and disk. A stream that is not a regular file is
/// read up to the same bound.
inline constexpr std::uint64_t kMaxInputBytes = std::uint64_t{2} << 30;

}  // namespace dravik

#endif  // APP_CORE_COST_LIMITS_H
