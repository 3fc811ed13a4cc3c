// What every front end's host does the same way: it owns the report writer,
// keeps the run's warnings and the stop, and notes how far the run got, so
// that the account of the run (RunAccount) can be told from it. A front end
// derives from it and adds its dialogs, its progress display and its window.
#ifndef APP_CORE_FRONTEND_RECORDINGHOST_H
#define APP_CORE_FRONTEND_RECORDINGHOST_H

#include <filesystem>
#include <optional>
#include <utility>

#include "app/core/ConversionRun.h"
#include "app/core/messages/RunEvents.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

namespace dravik {

/// A host that records what the run tells it. Its calls come on the run's
/// thread; what it recorded is read once the run has ended.
class RecordingHost : public RunHost {
 public:
  /// Opens the report (ReportWriter::open), which this host owns.
  ReportWriter& createReport(const std::filesystem::path& path, int inputFd) override;
  void disableGo() override {}
  /// Notes that the run has ended completed or stopped by a rule.
  void closeWindow() override { runEnded_ = true; }
  /// Notes when the report is whole on the disk (the files beside it are
  /// about to be saved) and when every file is in place.
  void progress(const RunProgress& where) override;
  void warning(const RunWarning& found) override { warnings_.add(found); }
  void stopped(const RunStop& stop) override { stop_ = stop; }

  /// The report was created, also when open() raised after creating the file
  /// (its buffer could not be had): the file is there, truncated.
  bool reportCreated() const { return created_ || fout.isOpen(); }
  /// Whether the report was whole and on the disk before the files saved
  /// after it were begun (RunStage::ResultsSaved started).
  bool reportComplete() const { return reportComplete_; }
  /// Whether every file the run saves beside the report is in place (the end
  /// of RunStage::ResultsSaved).
  bool filesSaved() const { return filesSaved_; }
  /// How many of the files saved beside the report, in the order they are
  /// saved, were in place at the last progress report.
  int filesPlaced() const { return filesPlaced_; }
  /// Whether the run ended completed or stopped by a rule: it asked to close
  /// the window (closeWindow).
  bool closedByRun() const { return runEnded_; }
  ReportWriter& writer() { return fout; }
  const RunWarnings& warnings() const { return warnings_; }
  /// Why the run stopped at a categorical variable, after such a stop.
  const std::optional<RunStop>& stop() const { return stop_; }

 protected:
  /// Forgets what an earlier attempt recorded, for a new run with this host
  /// (a window's GO again after a run that failed before its report existed).
  void startRecording();

  /// The report writer; closed by the account of the run (RunAccount).
  ReportWriter fout;

 private:
  bool created_ = false;
  bool reportComplete_ = false;
  bool filesSaved_ = false;
  int filesPlaced_ = 0;
  bool runEnded_ = false;
  RunWarnings warnings_;
  std::optional<RunStop> stop_;
};

/// A recording host whose two files are given instead of chosen in dialogs:
/// the batch command's operands, a test's scripted answers, a fuzz target's
/// folder; nullopt stands for a dialog the user cancelled.
class PathHost : public RecordingHost {
 public:
  PathHost() = default;
  PathHost(std::optional<std::filesystem::path> input, std::optional<std::filesystem::path> report)
      : input_(std::move(input)), report_(std::move(report)) {}

  std::optional<std::filesystem::path> chooseInputFile() override { return input_; }
  std::optional<std::filesystem::path> chooseReportFile() override { return report_; }

  const std::optional<std::filesystem::path>& inputPath() const { return input_; }
  const std::optional<std::filesystem::path>& reportPath() const { return report_; }
  void setPaths(std::optional<std::filesystem::path> input,
                std::optional<std::filesystem::path> report) {
    input_ = std::move(input);
    report_ = std::move(report);
  }

 private:
  std::optional<std::filesystem::path> input_;
  std::optional<std::filesystem::path> report_;
};

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_RECORDINGHOST_H
