// What a front end asks of a conversion run beyond its two files: one value
// given to the run, so that a new option is a field here, not one more call
// every front end must answer.
#ifndef APP_CORE_RUNOPTIONS_H
#define APP_CORE_RUNOPTIONS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/cost/Limits.h"
#include "app/core/input/InputOptions.h"
#include "app/core/input/MissingValues.h"
#include "app/core/results/ResultsCsv.h"

namespace dravik {

struct OutputFormat;  // RunOutputs.h: one format a run saves besides its report

/// Where a completed run saves one file besides the report.
struct OutputPlace {
  enum class Kind {
    File,            // `path`, replaced only once the file is complete
    StandardOutput,  // the process's standard output, as bytes (a format that streams)
    BesideReport,    // the report's own path with the format's extension
  };
  Kind kind = Kind::File;
  std::filesystem::path path;

  static OutputPlace file(std::filesystem::path target) { return {Kind::File, std::move(target)}; }
  static OutputPlace standardOutput() { return {Kind::StandardOutput, {}}; }
  static OutputPlace besideReport() { return {Kind::BesideReport, {}}; }
};

/// One file a completed run saves besides its report.
struct OutputRequest {
  const OutputFormat* format = nullptr;
  OutputPlace place;

  /// The file it goes to in a run whose report is `report`; empty for
  /// standard output.
  std::filesystem::path fileFor(const std::filesystem::path& report) const;
  bool toStandardOutput() const { return place.kind == OutputPlace::Kind::StandardOutput; }
};

/// What converting with a model does with a categorical code outside the
/// model's categories 1..p.
enum class UnknownCodes {
  Stop,  // the run stops at the first, as a fitting run does
  Mean,  // the case is scored 0 on every component (the mean), and one warning counts them
};

/// The options of one run. The default asks for the report alone.
struct RunOptions {
  /// How the input is read: its format, encoding and declared kinds.
  InputOptions input;
  /// Missing-value marks and policies; none by default.
  MissingValues missing;
  /// The files a completed run saves besides its report, at most one of each
  /// format, in the order the formats are saved (outputFormats()); each is
  /// replaced only once it is complete. Empty: the report alone.
  std::vector<OutputRequest> outputs;
  /// The CSV table's encoding.
  CsvEncoding csvEncoding = CsvEncoding::Utf8;
  /// Convert with the model in this file instead of fitting: the input is
  /// checked against it and every variable converted with its parameters;
  /// nullopt: the run fits.
  std::optional<std::filesystem::path> applyModel;
  /// With applyModel: codes the model has not seen.
  UnknownCodes unknownCodes = UnknownCodes::Stop;
  /// The threads the eigen-solver may split its steps over (myLib's
  /// setWorkerThreads); 0: its default, the machine's cores. The results are
  /// the same bits for any count.
  int threads = 0;
  /// The most bytes of input one run reads (kMaxInputBytes); the front ends
  /// keep the default, tests lower it to reach the bound quickly.
  std::uint64_t maxInputBytes = kMaxInputBytes;

  /// Asks for `format` at `place`, in place of an earlier request of it.
  void save(const OutputFormat& format, OutputPlace place);
  /// The request of `format`, or null when none was made.
  const OutputRequest* saved(const OutputFormat& format) const;
};

}  // namespace dravik

#endif  // APP_CORE_RUNOPTIONS_H
