// What a front end asks of a conversion run beyond its two files: one value
// given to the run, so that a new option is a field here, not one more call
// every front end must answer.
#ifndef APP_CORE_RUNOPTIONS_H
#define APP_CORE_RUNOPTIONS_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/cost/Limits.h"
#include "app/core/input/MissingValues.h"
#include "app/core/output/OutputTarget.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// Where a completed run saves a table of its results besides the report.
struct TableDestination {
  enum class Kind {
    File,            // `path`, replaced only once the table is complete
    StandardOutput,  // the process's standard output, as bytes
    BesideReport,    // the report's own path with the extension `path` (".csv")
  };
  Kind kind = Kind::File;
  std::filesystem::path path;

  static TableDestination file(std::filesystem::path target) {
    return {Kind::File, std::move(target)};
  }
  static TableDestination standardOutput() { return {Kind::StandardOutput, {}}; }
  static TableDestination besideReport(std::filesystem::path extension) {
    return {Kind::BesideReport, std::move(extension)};
  }

  /// The file the table goes to in a run whose report is `report`; empty for
  /// standard output.
  std::filesystem::path fileFor(const std::filesystem::path& report) const;
};

/// What converting with a model does with a categorical code outside the
/// model's categories 1..p.
enum class UnknownCodes {
  Stop,  // the run stops at the first, as a fitting run does
  Mean,  // the case is scored 0 on every component (the mean), and one warning counts them
};

/// The options of one run. The default asks for the report alone.
struct RunOptions {
  /// Missing-value marks and policies; none by default.
  MissingValues missing;
  /// Save the results table as CSV; nullopt: no table.
  std::optional<TableDestination> csvTable;
  /// The CSV table's encoding.
  CsvEncoding csvEncoding = CsvEncoding::Utf8;
  /// Save the results as an Excel workbook (ResultsWorkbook) at this path,
  /// replaced only once the workbook is complete; nullopt: no workbook. A run
  /// whose results cannot fit into a worksheet is refused before its data
  /// lines are read.
  std::optional<std::filesystem::path> workbook;

  /// Save the fitted conversion as a model file (ConversionModel) at this
  /// path once the run has completed; nullopt: no model.
  std::optional<std::filesystem::path> saveModel;
  /// Convert with the model in this file instead of fitting: the input is
  /// checked against it and every variable converted with its parameters;
  /// nullopt: the run fits.
  std::optional<std::filesystem::path> applyModel;
  /// With applyModel: codes the model has not seen.
  UnknownCodes unknownCodes = UnknownCodes::Stop;
  /// The most bytes of input one run reads (kMaxInputBytes); the front ends
  /// keep the default, tests lower it to reach the bound quickly.
  std::uint64_t maxInputBytes = kMaxInputBytes;

  /// Whether a completed run saves anything besides its report.
  bool savesTables() const { return csvTable.has_value() || workbook.has_value(); }
};

/// The files besides the report that a run replaces, claimed before it starts
/// (OutputTarget): another run writing one of them refuses this run at once,
/// not after it. Empty where `options` asks for no such file.
struct RunOutputs {
  std::optional<OutputTarget> csvTable;  // not for a table on standard output
  std::optional<OutputTarget> workbook;
  std::optional<OutputTarget> model;

  /// Whether some claim found the file system without locks.
  bool locksUnsupported() const;
};

/// Claims the files `options` asks for, for a run whose input is `input` and
/// whose report is `report`: refuses a table or workbook that is the input,
/// the report or the model to convert with (and a workbook that is the
/// table), then claims each. Raises the error of the file refused.
void claimRunOutputs(RunOutputs& outputs, const RunOptions& options,
                     const std::filesystem::path& input, const std::filesystem::path& report);

/// Saves the tables `options` asks for of a completed run's `results` into
/// the claimed `outputs`. A table that cannot be written, and memory running
/// out while one is written, are a TableError: the report is whole by then,
/// only the table failed. The workbook comes after the CSV table; its failures
/// are a WorkbookSaveError (a TableError). `poll` is called before every
/// write of the CSV table's buffer (writeResultsCsv).
void saveResultsTables(const ResultsModel& results, const RunOptions& options, RunOutputs& outputs,
                       const std::function<void()>& poll);

}  // namespace dravik

#endif  // APP_CORE_RUNOPTIONS_H
