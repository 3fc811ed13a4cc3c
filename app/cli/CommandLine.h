// The batch command's command line: its options, how they are read, and the
// help and usage-error texts.
#ifndef APP_CLI_COMMANDLINE_H
#define APP_CLI_COMMANDLINE_H

#include <optional>
#include <string>
#include <vector>

#include "app/core/RunOptions.h"
#include "app/core/results/ResultsCsv.h"

namespace dravik {

/// What a command line that runs a conversion asks for, as given: the operands
/// and paths are turned into the files' full paths only when the run starts.
struct CommandOptions {
  std::string input;   // INPUT
  std::string report;  // REPORT
  /// --csv FILE: also save the results table, at FILE or, for "-", on
  /// standard output; never empty.
  std::optional<std::string> csv;
  /// --csv-encoding ENC; only with --csv.
  std::optional<CsvEncoding> csvEncoding;
  /// --save-model FILE: also save the fitted conversion as a model file.
  std::optional<std::string> saveModel;
  /// --apply MODEL: convert with the model in MODEL instead of fitting.
  std::optional<std::string> applyModel;
  /// --unknown stop|mean was given (the choice is in run.unknownCodes); only with --apply.
  bool unknownGiven = false;
  /// --xlsx FILE: also save the results as an Excel workbook at FILE; never
  /// empty, never "-".
  std::optional<std::string> xlsx;
  bool quiet = false;    // -q, --quiet
  bool profile = false;  // --profile
  /// The run's own options as the command line sets them; the table's place
  /// and encoding are added from `csv` and `csvEncoding` when the run starts,
  /// once the operands' paths are known.
  RunOptions run;
};

/// A command line that cannot be run, as the command tells it.
struct UsageError {
  std::string message;      // the first line, after "dravik-convert: "
  bool showUsage = false;   // the usage line follows it
  bool suggestHelp = true;  // "Try 'dravik-convert --help' for more information." ends it
};

/// What a command line asks the command to do.
struct CommandLine {
  enum class Action {
    Run,      // a conversion run with `options`
    Help,     // -h, --help: the usage text on standard output
    Version,  // -V, --version: the version on standard output
    Refused,  // a usage error: `error` on standard error, exit status 2
  };
  Action action = Action::Run;
  CommandOptions options;
  UsageError error;
};

/// Reads the arguments after the program name, in the GNU manner: options and
/// operands in any order; "--" ends the options; "-" and "" are operands; a
/// long option's value follows "=" or is the next argument. The first -h or
/// -V, or the first faulty option, decides as it comes, whatever follows it;
/// the operands are counted only after that, and --csv-encoding without --csv
/// is refused last.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// The text of --help.
std::string usageText();

/// The whole text on standard error for a usage error.
std::string usageErrorText(const UsageError& error);

}  // namespace dravik

#endif  // APP_CLI_COMMANDLINE_H
