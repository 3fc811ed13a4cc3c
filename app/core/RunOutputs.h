// The files a completed run saves besides its report, each format described
// once: how messages name it, where it goes beside the report, what it must
// hold before the data lines are read, and how it is saved. Claiming, the
// refusals before the run, saving and the files named after it loop over them.
#ifndef APP_CORE_RUNOUTPUTS_H
#define APP_CORE_RUNOUTPUTS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/core/RunOptions.h"
#include "app/core/cost/RunCost.h"
#include "app/core/input/MissingValues.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/output/OutputFiles.h"
#include "app/core/output/OutputTarget.h"

namespace dravik {

struct ConversionModel;

class ResultsModel;

/// What a format's saver is given: the results of a completed run, the run's
/// options and missing-value settings, where to write, and the run's hooks.
struct OutputSaving {
  const ResultsModel& results;
  const RunOptions& options;
  const MissingValues& missing;  // the options', or the applied model's
  /// The model the run converted with, or null for a fitting run: a model
  /// saved by such a run is that model, fitted on the cases it was fitted on.
  const ConversionModel* applied;
  OutputTarget* target;  // the claimed file; null for standard output
  /// Called before every large write with the cases written so far (0 up to
  /// the case count; a saver that writes in one piece need not call it): the
  /// progress of the save, and a run's chance to stop, by raising.
  const std::function<void(std::int64_t casesWritten)>& poll;
  /// Where a saver's warnings go (RunHost::warning).
  const std::function<void(const RunWarning&)>& warn;
};

/// One format a run can save besides its report.
struct OutputFormat {
  /// How messages name its file (kTableFile); a failure of its own is an
  /// OutputError naming it.
  const RunFile& file;
  /// Its file's extension beside the report (OutputPlace::besideReport).
  const char* extension;
  /// The English words of the stage that saves it ("saving the workbook"),
  /// shown with the progress (RunProgress::saving) and translated by the
  /// windows.
  const char* stageWords;
  /// Whether it can go to standard output.
  bool streams;
  /// Refuses, once the cases and the category counts are known and before the
  /// report is created, results of `shape` that the format cannot hold, whose
  /// saving would take the run (shape.seconds before it) beyond its bound of
  /// work, or whose files would not fit on their disks; returns the estimated
  /// seconds of saving them. Null where any results fit and are saved quickly.
  double (*refuseBeyondLimits)(const std::filesystem::path& file, const ResultsShape& shape);
  /// Refuses `file` when it is the run's input, its report or the model it
  /// converts with (`applied`, empty when none), in words of its own; null for
  /// the common refusal (OutputError, sameFileRefusal).
  void (*refuseOverRunFiles)(const std::filesystem::path& file, const std::filesystem::path& input,
                             const std::filesystem::path& report,
                             const std::filesystem::path& applied);
  /// Saves a completed run's results.
  void (*save)(const OutputSaving& saving);
};

/// The results table as CSV (--csv; ResultsCsv.h).
extern const OutputFormat kCsvOutput;
/// The results as an Excel workbook (--xlsx; ResultsWorkbook.h).
extern const OutputFormat kWorkbookOutput;
/// The fitted conversion as a model file (--save-model; ConversionModel.h).
extern const OutputFormat kModelOutput;
/// The kinds and levels the run read with, as a kinds file (--write-kinds;
/// KindDeclarations.h), to edit and give to --kinds.
extern const OutputFormat kKindsOutput;

/// Every format, in the order a completed run saves them: the CSV table, the
/// workbook, the model file, the kinds file.
std::span<const OutputFormat* const> outputFormats();

/// The kinds file a run of `options` on `input` reads: the one given
/// (--kinds), else where the windows look for one, beside a CSV input
/// (survey.kinds.csv beside survey.csv), when it exists; empty for none.
std::filesystem::path kindsFileRead(const RunOptions& options, const std::filesystem::path& input);

/// Refuses, before anything is read or written, a file `options` asks for that
/// is the input, the report, the model converted with, the kinds file read
/// (--kinds) or a file asked for before it (reachSameFile: by the file where
/// both exist, else by the name its links lead to): an OutputError naming
/// both (or the format's own refusal, OutputFormat::refuseOverRunFiles).
void refuseOutputsOverFiles(const RunOptions& options, const std::filesystem::path& input,
                            const std::filesystem::path& report);

/// The files besides the report that a run replaces, claimed before it starts
/// (OutputTarget): another run writing one of them refuses this run at once,
/// not after it.
class RunOutputs {
 public:
  /// Claims the files `options` asks for, refused over the run's other files
  /// before (refuseOutputsOverFiles); raises the error of the file refused,
  /// also of one that turns out to be the open input `inputFd` (-1: none),
  /// whatever its name.
  void claim(const RunOptions& options, int inputFd, const std::filesystem::path& report);
  /// Whether some claim found the file system without locks.
  bool locksUnsupported() const;
  /// Whether any file is to be saved.
  bool empty() const { return claimed_.empty(); }
  /// Refuses results of `shape` that a file asked for cannot hold or whose
  /// saving is beyond the run's bounds (OutputFormat::refuseBeyondLimits), each
  /// file's time added to shape.seconds for the files after it.
  void refuseBeyondLimits(const ResultsShape& shape) const;
  /// Saves every file, in order, from a completed run's `results`. A file that
  /// cannot be written, and memory running out while one is written, are an
  /// OutputError naming it: the report is whole by then, and the files before
  /// it are saved. `poll` is called before each file and during the large
  /// writes, with the file's stage words (OutputFormat::stageWords), the
  /// units of work done of saveUnits() and the count of files in place:
  /// each file counts the results' cases and one more for its being in
  /// place, so that only the last file's being in place completes them.
  /// `poll` is also called once a file is written and before it is put in
  /// place: a poll that raises there (an interrupt) leaves that file as it
  /// was, and the files after it. `applied` is the model the run converted
  /// with, or null.
  void save(const ResultsModel& results, const RunOptions& options, const MissingValues& missing,
            const ConversionModel* applied,
            const std::function<void(const char* words, std::int64_t done, int placed)>& poll,
            const std::function<void(const RunWarning&)>& warn);
  /// The units of work of saving every file of results of `cases` cases: the
  /// cases and one more, for each file.
  std::int64_t saveUnits(std::int64_t cases) const;

 private:
  struct Claimed {
    const OutputRequest* request;
    std::filesystem::path file;  // empty for standard output
    std::unique_ptr<OutputTarget> target;
  };
  std::vector<Claimed> claimed_;
};

}  // namespace dravik

#endif  // APP_CORE_RUNOUTPUTS_H
