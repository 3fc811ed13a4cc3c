// A scripted RunHost: the dialogs answer with preset paths (or cancel), and
// every call the run makes is counted.
#ifndef TESTS_SUPPORT_FAKEHOST_H
#define TESTS_SUPPORT_FAKEHOST_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/frontend/RecordingHost.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

namespace testsupport {

/// Drives runConversion as the window would, without a window: the two paths
/// given are what the two dialogs return (nullopt: the user cancels).
/// The host owns the report writer, as the window owns `fout`.
class FakeHost : public dravik::PathHost {
 public:
  using PathHost::PathHost;

  int inputDialogs = 0;
  int reportDialogs = 0;
  int reportsCreated = 0;
  int disableGoCalls = 0;
  int closeWindowCalls = 0;
  /// Whether the report was still open when the run asked to close the window.
  bool reportOpenAtClose = false;
  dravik::ReportWriter writer;
  /// Every warning the run gave, in order.
  std::vector<dravik::RunWarning> warnings;
  /// Why the run stopped, and how many times the window had been closed then.
  std::optional<dravik::RunStop> stop;
  int closeWindowCallsAtStop = -1;

  std::optional<std::filesystem::path> chooseInputFile() override {
    ++inputDialogs;
    return PathHost::chooseInputFile();
  }
  std::optional<std::filesystem::path> chooseReportFile() override {
    ++reportDialogs;
    return PathHost::chooseReportFile();
  }
  dravik::ReportWriter& createReport(const std::filesystem::path& path, int inputFd) override {
    writer.open(path, inputFd);
    ++reportsCreated;
    return writer;
  }
  void disableGo() override { ++disableGoCalls; }
  void closeWindow() override {
    ++closeWindowCalls;
    reportOpenAtClose = writer.isOpen();
  }
  void warning(const dravik::RunWarning& found) override { warnings.push_back(found); }
  void stopped(const dravik::RunStop& why) override {
    stop = why;
    closeWindowCallsAtStop = closeWindowCalls;
  }

  /// The warnings as a front end shows them, one line each.
  std::vector<std::string> warningLines() const {
    dravik::RunWarnings collected;
    for (const dravik::RunWarning& w : warnings) collected.add(w);
    return collected.lines();
  }
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_FAKEHOST_H
