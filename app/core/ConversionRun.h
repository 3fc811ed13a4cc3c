// One conversion run, independent of the front end that drives it.
#ifndef APP_CORE_CONVERSIONRUN_H
#define APP_CORE_CONVERSIONRUN_H

#include <filesystem>
#include <optional>

#include "app/core/ReportWriter.h"

namespace dravik {

/// What one conversion run needs from whoever drives it (the window, the batch
/// command, a test).
class RunHost {
 public:
  virtual ~RunHost() = default;
  /// The chosen input file, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseInputFile() = 0;
  /// The chosen report file, or nullopt when the user cancelled.
  virtual std::optional<std::filesystem::path> chooseReportFile() = 0;
  /// Creates the report at `path` (ReportWriter::open) and returns the writer;
  /// the host owns it (the window's `fout`), so its closing handler can close it.
  virtual ReportWriter& createReport(const std::filesystem::path& path) = 0;
  /// The report exists: GO is never enabled again.
  virtual void disableGo() = 0;
  /// The run has ended (completed or stopped by a rule): close the window.
  virtual void closeWindow() = 0;
};

/// How a run ended when it did not fail.
enum class RunOutcome {
  Cancelled,             // a dialog was cancelled; nothing written
  Completed,             // the report ends with the results table
  StoppedOutOfRange,     // a categorical code outside 1..p
  StoppedEmptyCategory,  // a category without cases
};

/// Performs one conversion run. Failures are raised as exceptions derived from
/// std::exception whose what() is a message for the user:
///  - InputError (app/core/InputError.h): the input file cannot be opened or
///    read, or is malformed (bytes not valid in its encoding, a missing marker
///    line, a count, category count, value or code that is not a number);
///  - ReportError (app/core/ReportWriter.h): the report path is the input file
///    itself (refused before anything is created), or the report cannot be
///    created or written;
///  - the library error and the QL non-convergence error of myLib, unchanged.
/// A failure before the report exists leaves nothing written and GO enabled.
/// After it, the report holds exactly the lines written before the failing
/// step, already handed to the system, and stays open for the host to close.
RunOutcome runConversion(RunHost& host);

}  // namespace dravik

#endif  // APP_CORE_CONVERSIONRUN_H
