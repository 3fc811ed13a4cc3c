// A scripted RunHost: the dialogs answer with preset paths (or cancel), and
// every call the run makes is counted.
#ifndef TESTS_SUPPORT_FAKEHOST_H
#define TESTS_SUPPORT_FAKEHOST_H

#include <filesystem>
#include <optional>
#include <utility>

#include "app/core/ConversionRun.h"
#include "app/core/ReportWriter.h"

namespace testsupport {

/// Drives runConversion as the window would, without a window: `input` and
/// `report` are the paths the two dialogs return (nullopt: the user cancels).
/// The host owns the report writer, as the window owns `fout`.
class FakeHost : public dravik::RunHost {
 public:
  FakeHost() = default;
  FakeHost(std::optional<std::filesystem::path> inputPath,
           std::optional<std::filesystem::path> reportPath)
      : input(std::move(inputPath)), report(std::move(reportPath)) {}

  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> report;

  int inputDialogs = 0;
  int reportDialogs = 0;
  int reportsCreated = 0;
  int disableGoCalls = 0;
  int closeWindowCalls = 0;
  /// Whether the report was still open when the run asked to close the window.
  bool reportOpenAtClose = false;
  dravik::ReportWriter writer;

  std::optional<std::filesystem::path> chooseInputFile() override {
    ++inputDialogs;
    return input;
  }
  std::optional<std::filesystem::path> chooseReportFile() override {
    ++reportDialogs;
    return report;
  }
  dravik::ReportWriter& createReport(const std::filesystem::path& path) override {
    writer.open(path);
    ++reportsCreated;
    return writer;
  }
  void disableGo() override { ++disableGoCalls; }
  void closeWindow() override {
    ++closeWindowCalls;
    reportOpenAtClose = writer.isOpen();
  }
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_FAKEHOST_H
