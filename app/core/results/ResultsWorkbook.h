// The results of a completed run as an Excel workbook: the results table with
// typed cells, and what each variable was fitted with.
#ifndef APP_CORE_RESULTS_RESULTSWORKBOOK_H
#define APP_CORE_RESULTS_RESULTSWORKBOOK_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/cost/RunCost.h"
#include "app/core/output/OutputTarget.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// Above this many category weights in all, the workbook has no sheet
/// "Weights": a sheet of one row a weight is for reading, and 250 categories
/// alone have 62,250 of them.
inline constexpr std::int64_t kWorkbookMaxWeights = 5000;

/// Refuses, with a WorkbookError naming `target`, before the report is
/// created, a workbook of results of `shape` (workbookCost, app/core/cost/RunCost.h):
///  - that would not fit into a worksheet: shape.cases rows below the header
///    and resultColumnsAtMost() columns (pointing to --csv);
///  - whose writing would take the run beyond kMaxRunSeconds with the
///    shape.seconds of the run before it (pointing to --csv);
///  - whose temporary files would not fit on the disk of the system's
///    temporary folder (TMPDIR; TMP or TEMP on Windows), where the library
///    writes the sheets before it compresses them (pointing to --csv and to
///    TMPDIR);
///  - whose compressed file would not fit on the disk of its folder.
/// A folder that does not exist or whose file system has no size known is
/// not checked. Returns the estimated seconds of writing the workbook.
double refuseWorkbookBeyondLimits(const std::filesystem::path& target, const ResultsShape& shape);

/// Writes the workbook of `results` to `target` (saveWorkbook: a temporary
/// file renamed over it once complete), with the sheets
///  - "Results": the report's column names, then one row per case in input
///    order: standardized values and scores as number cells holding the same
///    double as the CSV table, not-a-number as an empty cell, copied fields as
///    text cells exactly as the input has them;
///  - "Variables": one row per input variable: its number k, label, the
///    description its file gives it where any has one (a statistics file's
///    variable label) and kind,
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
/// writing). `progress` as writeWorkbook's (Workbook.h).
void saveResultsWorkbook(
    const ResultsModel& results, OutputTarget& target,
    const std::function<void(std::int64_t done, std::int64_t total)>& progress = {});

}  // namespace dravik

#endif  // APP_CORE_RESULTS_RESULTSWORKBOOK_H
