// The results of a completed run as an Excel workbook: the results table with
// typed cells, and what each variable was fitted with.
#ifndef APP_CORE_RESULTS_RESULTSWORKBOOK_H
#define APP_CORE_RESULTS_RESULTSWORKBOOK_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/output/OutputTarget.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// Above this many category weights in all, the workbook has no sheet
/// "Weights": a sheet of one row a weight is for reading, and 250 categories
/// alone have 62,250 of them.
inline constexpr std::int64_t kWorkbookMaxWeights = 5000;

/// The most result columns a run of variables with `categoryCounts` can have,
/// known before the run: 1 for a copied or numeric variable, p - 1 for a
/// categorical one of p categories (its components in exact arithmetic; a
/// run retains at most as many).
std::int64_t resultColumnBound(const std::vector<std::int32_t>& categoryCounts);

/// Refuses, with a WorkbookError, a run whose results would not fit into a
/// worksheet: `cases` rows below the header and resultColumnBound() columns.
/// Called as soon as the case count and the category counts are known, before
/// the data lines are read; the message names `target` and points to --csv.
void refuseWorkbookBeyondLimits(const std::filesystem::path& target, std::int64_t cases,
                                const std::vector<std::int32_t>& categoryCounts);

/// Writes the workbook of `results` to `target` (saveWorkbook: a temporary
/// file renamed over it once complete), with the sheets
///  - "Results": the report's column names, then one row per case in input
///    order: standardized values and scores as number cells holding the same
///    double as the CSV table, not-a-number as an empty cell, copied fields as
///    text cells exactly as the input has them;
///  - "Variables": one row per input variable: its number k, label and kind,
///    its result columns, for a numeric variable the mean and standard
///    deviation of its values, for a categorical one its category count;
///  - "Categories": one row per category of each categorical variable: its
///    code and its count of cases;
///  - "Components": one row per result column of each categorical variable:
///    its component number and eigenvalue;
///  - "Weights", when the categorical variables have at most
///    kWorkbookMaxWeights weights in all and each kept them: one row per
///    category and component.
/// `target` is claimed before the run (OutputTarget), refused before that
/// when it is one of the run's other files (refuseOutputsOverFiles). A
/// workbook that cannot be written is an OutputError naming it: the report is
/// whole by then. Memory: one row of cells and the fits (constant-memory
/// writing).
void saveResultsWorkbook(const ResultsModel& results, OutputTarget& target);

}  // namespace dravik

#endif  // APP_CORE_RESULTS_RESULTSWORKBOOK_H
