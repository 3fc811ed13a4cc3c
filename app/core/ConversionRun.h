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

#include "app/core/RunOptions.h"
#include "app/core/messages/RunEvents.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

namespace dravik {

class ResultsModel;

/// What one conversion run needs from whoever drives it (the window, the batch
/// command, a test).
class RunHost {
 public:
  virtual ~RunHost() = default;
  /// The chosen input file, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseInputFile() = 0;
  /// The chosen report file, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseReportFile() = 0;
  /// Creates the report at `path` (ReportWriter::open, given `inputFd`, the
  /// open input file, which the report must not be) and returns the writer;
  /// the host owns it (the window's `fout`), so its closing handler can close it.
  virtual ReportWriter& createReport(const std::filesystem::path& path, int inputFd) = 0;
  /// The report exists: GO is never enabled again.
  virtual void disableGo() = 0;
  /// The run has ended (completed or stopped by a rule): close the window.
  virtual void closeWindow() = 0;
  /// Where the run stands, for a progress display. Called on the run's thread
  /// as every stage starts (done 0) and ends (done == total), and within the
  /// stages that go case by case every 65536 cases; stages and variables come
  /// in order and `done` never decreases within one. Does nothing by default.
  virtual void progress(const RunProgress& where) { static_cast<void>(where); }
  /// A warning about the input, as soon as it is found; the host shows it when
  /// the run has ended, whatever the outcome (RunWarnings collects them). The
  /// run goes on as without it. Does nothing by default.
  virtual void warning(const RunWarning& found) { static_cast<void>(found); }
  /// Why the run stopped at a categorical variable, after the report's stop
  /// lines are written and the report closed, just before closeWindow(), so
  /// that the closing can say it (stopMessage). Does nothing by default.
  virtual void stopped(const RunStop& stop) { static_cast<void>(stop); }
};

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
