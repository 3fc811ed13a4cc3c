// A run's host whose two files are given instead of chosen in dialogs: the
// batch command's operands, a test's scripted answers, a fuzz target's folder.
#ifndef APP_CORE_FRONTEND_PATHHOST_H
#define APP_CORE_FRONTEND_PATHHOST_H

#include <filesystem>
#include <optional>
#include <utility>

#include "app/core/ConversionRun.h"

namespace dravik {

/// Answers the run's two dialogs with the paths it was given; nullopt stands
/// for a dialog the user cancelled.
class PathHost : public RunHost {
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

#endif  // APP_CORE_FRONTEND_PATHHOST_H
