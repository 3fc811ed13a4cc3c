// The batch command as the conversion run's host.
#ifndef APP_CLI_BATCHHOST_H
#define APP_CLI_BATCHHOST_H

#include <exception>
#include <filesystem>
#include <utility>

#include "app/cli/ProgressDisplay.h"
#include "app/core/ConversionRun.h"
#include "app/core/frontend/PathHost.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

namespace dravik {

/// Raised from the run's progress report once an ending signal has come
/// (interruptSignal).
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal() const { return signal_; }

 private:
  int signal_;
};

/// The command line as the run's host: the two operands' paths stand for the
/// two dialogs, there is no GO to disable and no window to close; progress
/// goes to a progress line and a stage profile, the warnings and why the run
/// stopped are kept for the lines the command prints when the run has ended.
class BatchHost : public PathHost {
 public:
  BatchHost(std::filesystem::path input, std::filesystem::path report)
      : PathHost(std::move(input), std::move(report)) {}

  ReportWriter& createReport(const std::filesystem::path& path, int inputFd) override;
  void disableGo() override {}
  void closeWindow() override {}
  /// Raises Interrupted once an ending signal has come, until the files saved
  /// after the report are all in place (the end of RunStage::ResultsSaved),
  /// when ending signals are held (holdInterrupts).
  void progress(const RunProgress& where) override;
  void warning(const RunWarning& found) override { warnings_.add(found); }
  void stopped(const RunStop& stop) override { stop_ = stop; }

  /// Where progress is shown; either may be null.
  void showProgress(ProgressLine* line, StageProfile* profile) {
    line_ = line;
    profile_ = profile;
  }

  /// Created also when open() raised after creating the file (its buffer could
  /// not be had): the file is there, truncated.
  bool reportCreated() const { return created_ || writer_.isOpen(); }
  /// Whether the report was whole and on the disk before the files saved
  /// after it were begun (RunStage::ResultsSaved started).
  bool reportComplete() const { return reportComplete_; }
  ReportWriter& writer() { return writer_; }
  const RunWarnings& warnings() const { return warnings_; }
  /// Why the run stopped at a categorical variable (after such a stop).
  const RunStop& stop() const { return stop_; }

 private:
  ReportWriter writer_;
  bool created_ = false;
  bool reportComplete_ = false;
  bool outputsSaved_ = false;
  ProgressLine* line_ = nullptr;
  StageProfile* profile_ = nullptr;
  RunWarnings warnings_;
  RunStop stop_;
};

}  // namespace dravik

#endif  // APP_CLI_BATCHHOST_H
