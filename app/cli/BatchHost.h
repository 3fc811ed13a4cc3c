// The batch command as the conversion run's host.
#ifndef APP_CLI_BATCHHOST_H
#define APP_CLI_BATCHHOST_H

#include <filesystem>
#include <utility>

#include "app/cli/ProgressDisplay.h"
#include "app/core/frontend/RecordingHost.h"

namespace dravik {

/// The command line as the run's host: the two operands' paths stand for the
/// two dialogs, there is no GO to disable and no window to close; progress
/// goes to a progress line and a stage profile. An ending signal ends the run
/// at its next progress report (RunInterrupted).
class BatchHost : public PathHost {
 public:
  BatchHost(std::filesystem::path input, std::filesystem::path report)
      : PathHost(std::move(input), std::move(report)) {}

  /// Creates the report, from now on called incomplete by the signal handler.
  ReportWriter& createReport(const std::filesystem::path& path, int inputFd) override;
  /// Raises RunInterrupted once an ending signal has come, until the files
  /// saved after the report are all in place (the end of
  /// RunStage::ResultsSaved), when ending signals are held (holdInterrupts).
  void progress(const RunProgress& where) override;

  /// Where progress is shown; either may be null.
  void showProgress(ProgressLine* line, StageProfile* profile) {
    line_ = line;
    profile_ = profile;
  }

 private:
  bool outputsSaved_ = false;
  ProgressLine* line_ = nullptr;
  StageProfile* profile_ = nullptr;
};

}  // namespace dravik

#endif  // APP_CLI_BATCHHOST_H
