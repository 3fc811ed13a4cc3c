// What a conversion run will cost, worked out from the declarations alone (the
// category counts and the number of cases) before any data line is read: the
// seconds of converting its categorical variables, the bytes its report takes
// at least, and the work units the progress display counts within a
// categorical variable. The bounds these are held against are in Limits.h.
#ifndef APP_CORE_RUNCOST_H
#define APP_CORE_RUNCOST_H

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

/// The cost of one categorical variable of `p` categories (2 or more) over `n`
/// cases. The eigen-decomposition of its indicator matrix is done by the
/// literal QL solver up to analysis::kMaxLiteralCategories categories and by
/// the exact solver from the category counts above (analysis/Categories.h),
/// which changes both the work and what the report holds:
///  - seconds: up to the switch the literal solver's work grows like p^4,
///    calibrated on 250 equal counts (the worst case): about 1.7 s user on a
///    2-core machine. Above it, the solver's work is small beside writing the
///    variable's report section, calibrated on 10,000 categories and 20,000
///    cases: 4.4 GB in 28 s, 6.5 ns a byte of indicator lines (2p + 2 bytes a
///    case), weight lines (p + 1 lines of p - 1 numbers of 20 bytes) and result
///    columns (10 bytes a case and column).
///  - indicatorBytes: the indicator lines, 2p + 2 bytes a case, always written.
///  - weightAndResultBytes: above the switch, where all p - 1 components are
///    retained, the eigenvalue and weight lines (20 bytes a number) and the
///    result columns (10 bytes a case and column); 0 up to the switch, where
///    how many components are retained depends on the data.
/// Both byte counts are lower bounds of what a completed run writes.
struct CategoricalCost {
  double seconds = 0.0;
  double indicatorBytes = 0.0;
  double weightAndResultBytes = 0.0;
};
CategoricalCost categoricalCost(std::int32_t p, std::int32_t n);

/// The estimated seconds of converting the categorical variables among
/// variables of the category counts `categories` over `cases` cases, whether
/// or not the data would stop the run early: the sum of categoricalCost's
/// seconds. Cost: one step per variable.
double estimateConversionSeconds(const std::vector<std::int32_t>& categories, std::int32_t cases);

/// The bytes the data echo of `cases` cases of `variables` variables takes at
/// least: nine bytes a case and eight a field, whatever the fields hold.
double echoBytesAtLeast(int variables, std::int32_t cases);

/// A lower bound, in bytes, of what a completed report writes for `cases`
/// cases of variables of the category counts `categories`: the echo
/// (echoBytesAtLeast) and, per categorical variable, its indicator lines and
/// its weight and result lines (categoricalCost). Cost: one step per variable.
double reportBytesAtLeast(const std::vector<std::int32_t>& categories, std::int32_t cases);

/// The work units the progress display counts for a categorical variable of
/// `p` categories over `n` cases when it advances once every `linesPerStep`
/// report lines and once per eigenvector of the literal solver: the indicator
/// lines (one a case), the weight lines (one a category), up to
/// analysis::kMaxLiteralCategories categories the p + 1 eigenvector steps, and
/// one more so that the display never reaches the whole before the variable
/// ends.
std::int64_t categoricalProgressSteps(std::int32_t p, std::int32_t n, std::int64_t linesPerStep);

/// Why a category count above kMaxCategories is refused, after "category count
/// of variable K: ": "12000 categories are more than the 10000 one run can
/// decompose (...)".
std::string tooManyCategoriesText(std::int32_t categories);

/// Why a run whose estimateConversionSeconds is above kMaxRunSeconds is
/// refused: "the categorical variables would take about 42 minutes to convert
/// (estimated from ...), more than the 10 minutes one run takes on; ...".
std::string runTooLongText(double seconds, std::int32_t cases);

}  // namespace dravik

#endif  // APP_CORE_RUNCOST_H
