// What a conversion run will cost, worked out from the declarations alone (the
// category counts and the number of cases) before any data line is read: the
// seconds of converting its categorical variables, the bytes its report takes
// at least, and the work units the progress display counts within a
// categorical variable. The bounds these are held against are in Limits.h.
#ifndef APP_CORE_COST_RUNCOST_H
#define APP_CORE_COST_RUNCOST_H

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

/// The cost of one categorical variable of `p` categories (2 or more) over `n`
/// cases. The eigen-decomposition of its indicator matrix is done by the
/// literal QL solver up to analysis::kMaxLiteralCategories categories and by
/// the exact solver from the category counts above (analysis/Categories.h),
/// which changes both the work and what the report holds:
///  - seconds: the report's lines that grow with the cases, 6.5 ns a byte of
///    indicator lines (2p + 2 bytes a case) and result columns (10 bytes a
///    case and column); beside them, up to the switch the literal solver's
///    work, which grows like p^4, calibrated on 250 equal counts (the worst
///    case): about 1.7 s user on a 2-core machine; above it the weight lines
///    (p + 1 lines of p - 1 numbers of 20 bytes), at the same rate a byte.
///    Calibrated on 10,000 categories and 20,000 cases (4.4 GB in 28 s) and on
///    250 categories and 1,000,000 cases (see docs/performance.md).
///  - indicatorBytes: the indicator lines, 2p + 2 bytes a case, always written.
///  - weightAndResultBytes: the result columns of the p - 1 components a
///    completed variable retains (10 bytes a case and column), and above the
///    switch its eigenvalue and weight lines (20 bytes a number); up to the
///    switch the weight lines are left out, their length depending on the data.
///  - keptBytes: memory held from the variable's conversion until the run
///    ends: its scores (8 bytes a category and component) and, up to
///    kMaxCategoriesWithWeights categories, its weights (8 bytes each).
///  - cellBytes: its scores' cells as text, made when the results table is
///    written: 10 bytes a category and component, and 32 a category.
///  - workingBytes: memory held only while the variable is converted: its
///    codes (4 bytes a case) and the solver's tables beside the scores (ten
///    p x p tables of doubles up to the switch, the weights above).
/// Both byte counts of the report are lower bounds of what a completed run
/// writes.
struct CategoricalCost {
  double seconds = 0.0;
  double indicatorBytes = 0.0;
  double weightAndResultBytes = 0.0;
  double keptBytes = 0.0;
  double cellBytes = 0.0;
  double workingBytes = 0.0;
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
/// (echoBytesAtLeast); per variable its line in the variable list (45 bytes),
/// its header (28) and closing separator (39); per categorical variable its
/// indicator lines and its weight and result lines (categoricalCost); and the
/// results table's label row and rows: 10 bytes a result column (one for a
/// copied or numeric variable) and case, and 2 a row. Cost: one step per
/// variable.
double reportBytesAtLeast(const std::vector<std::int32_t>& categories, std::int32_t cases);

/// The estimated peak memory, in bytes, of a run over an input whose decoded
/// text is `inputBytes` long, with `cases` cases of variables of the category
/// counts `categories`: the text; per case the stored numbers (8 bytes a
/// numeric variable, 1 a categorical one of at most 255 categories, 2 one of
/// more); per variable about 540 bytes of names, fits and table columns
/// (measured on 2,000,000 copied variables); every categorical variable's
/// keptBytes; and the larger of the largest workingBytes among them and the
/// sum of their cellBytes. At 10,000 categories and 20,000 cases that is
/// 1.8 GB, as measured. Cost: one step per variable.
double estimateMemoryBytes(const std::vector<std::int32_t>& categories, std::int32_t cases,
                           std::uint64_t inputBytes);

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

/// Why a run whose estimateMemoryBytes is above kMaxRunMemoryBytes is
/// refused: "the run would need about 5300 MB of memory (estimated from the
/// file's size, its 60 variables, their category counts and 5 cases), more
/// than the 4096 MiB one run takes on; ...".
std::string runTooLargeText(double bytes, int variables, std::int32_t cases);

/// Why a run whose estimateConversionSeconds is above kMaxRunSeconds is
/// refused: "the categorical variables would take about 42 minutes to convert
/// (estimated from ...), more than the 10 minutes one run takes on; ...".
std::string runTooLongText(double seconds, std::int32_t cases);

}  // namespace dravik

#endif  // APP_CORE_COST_RUNCOST_H
