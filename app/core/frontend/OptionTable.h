// The options a run takes by name, one row each: its names, the word for its
// value, its help, and how it sets its value. The batch command's parser and
// its help are made from the rows, and so is any front end that takes options
// by name; a window sets the same values through the same rows.
#ifndef APP_CORE_FRONTEND_OPTIONTABLE_H
#define APP_CORE_FRONTEND_OPTIONTABLE_H

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/RunOptions.h"

namespace dravik {

/// What a command line asks for: the operands as given, the front end's own
/// switches, and the run's options, file paths as given (a front end makes
/// them full paths before the run starts).
struct CommandOptions {
  std::string input;     // INPUT
  std::string report;    // REPORT
  bool quiet = false;    // print nothing on standard output but a table, no progress
  bool profile = false;  // print the time of each stage after the run
  RunOptions run;
  /// Options given that only mean something beside another one, for the
  /// checks once every option is read.
  bool csvEncodingGiven = false;
  bool unknownGiven = false;
  /// The name of the first missing-value policy given (--na-numeric or
  /// --na-categorical); null when none was.
  const char* missingPolicyGiven = nullptr;
  /// --kinds FILE: the kinds file as given, read when the run starts (a
  /// list of kinds is read into run.input.kinds at once).
  std::optional<std::filesystem::path> kindsFile;
};

/// The options, each one row of the table.
enum class Option {
  Csv,
  CsvEncoding,
  SaveModel,
  Apply,
  Unknown,
  Xlsx,
  NaValues,
  NaNumeric,
  NaCategorical,
  InputFormat,
  Delimiter,
  Encoding,
  Kinds,
  Sheet,
  UserMissing,
  WriteKinds,
  Threads,
  Quiet,
  Profile,
  Help,
  Version,
};

/// One option.
struct OptionRow {
  Option id;
  const char* shortName;  // "-q"; null when it has none
  const char* name;       // "--quiet" (text/OptionNames.h)
  const char* value;      // the word for its value ("FILE"); null for a switch
  /// What --help says of it, one text per line, without the indent.
  std::string help;
  /// The file format it asks for (a file option); null for the others.
  const OutputFormat* output = nullptr;
  /// Sets the option into `options` from its `value` (nullopt when none was
  /// given; always nullopt for a switch): nullopt, or the problem, worded as a
  /// usage error ("--csv needs a FILE (or - for standard output)"). Null for
  /// -h and -V, which only ask for the help and the version.
  std::optional<std::string> (*set)(const OptionRow& row, CommandOptions& options,
                                    const std::optional<std::string>& value) = nullptr;
  /// The text of a window's control that sets the same value, in English
  /// ("Missing values:"), which the windows show (translated) and name in
  /// advice (frontend/WindowOptions.h); null for an option no window has.
  const char* windowControl = nullptr;
};

/// Every option, in the order --help lists them.
std::span<const OptionRow> optionRows();

/// The row of option `id`.
const OptionRow& optionRow(Option id);

/// The row whose option the argument `arg` is ("-q", "--csv", "--csv=t.csv"),
/// or null.
const OptionRow* optionOf(std::string_view arg);

/// The row of the option whose long name is `name` ("--csv"), or null.
const OptionRow* optionNamed(std::string_view name);

/// The row of the file option that asks for `format`, or null.
const OptionRow* optionFor(const OutputFormat& format);

/// The lines of --help that list the options: each option's names and value
/// word, then its help from column 29 (on the next line when the names reach
/// that far).
std::string optionsHelp();

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_OPTIONTABLE_H
