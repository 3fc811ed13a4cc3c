// What one conversion run needs from whoever drives it: the interface a front
// end implements (the recording host, frontend/RecordingHost.h, does most of it).
#ifndef APP_CORE_RUNHOST_H
#define APP_CORE_RUNHOST_H

#include <filesystem>
#include <optional>

#include "app/core/messages/RunEvents.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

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

}  // namespace dravik

#endif  // APP_CORE_RUNHOST_H
