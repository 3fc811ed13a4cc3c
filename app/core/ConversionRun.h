// One conversion run, independent of the front end that drives it.
#ifndef APP_CORE_CONVERSIONRUN_H
#define APP_CORE_CONVERSIONRUN_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/RunHost.h"
#include "app/core/RunOptions.h"
#include "app/core/messages/RunEvents.h"

namespace dravik {

class ResultsModel;

/// Performs one conversion run. Failures are raised as exceptions derived from
/// std::exception whose what() is a message for the user:
///  - InputError (app/core/input/InputError.h): the input file cannot be opened or
///    read, or is malformed (bytes not valid in its encoding, a missing marker
///    line, a count, category count, value or code that is not a number);
///  - ReportError (app/core/output/OutputFiles.h): the report path is the input file
///    itself (refused before anything is created), or the report cannot be
///    created or written;
///  - OutputError (app/core/output/OutputFiles.h): a file `options` asks for
///    besides the report is refused before the run (it is one of the run's
///    other files, or another run writes it), or cannot be saved
///    (RunOutputs::save), the report complete by then; file() names it;
///  - WorkbookError (app/core/results/Workbook.h): the results of the run
///    would not fit into the workbook `options` asks for (refused after the
///    first pass, before the data lines are read);
///  - the library error and the QL non-convergence error of myLib, unchanged.
/// A failure before the report exists leaves nothing written and GO enabled.
/// After it, the report holds exactly the lines written before the failing
/// step, already handed to the system, and stays open for the host to close.
///
/// A completed run saves the files `options` asks for once the whole report
/// is written and its last lines handed to the system, so that a report that
/// cannot be written fails the run before any file is saved beside it; the
/// stage RunStage::ResultsSaved brackets the saving. The window closes after.
RunOutcome runConversion(RunHost& host, const RunOptions& options = {});

/// The same run, which also hands a completed run's results to `inspect`
/// after its tables are saved and before the window closes (valid during the
/// call), for tests and fuzz targets that look at the numbers themselves.
RunOutcome runConversion(RunHost& host, const RunOptions& options,
                         const std::function<void(const ResultsModel&)>& inspect);

}  // namespace dravik

#endif  // APP_CORE_CONVERSIONRUN_H
