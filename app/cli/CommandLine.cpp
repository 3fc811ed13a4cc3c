/*
 * Turns the argument words into a CommandLine that holds either a complete request or one usage
 * error, and composes the help and usage-error texts. Each option word is looked up with optionOf
 * and applied through its row's set, which fills the options, while the other words collect as
 * operands. Rules that join several options wait until every word has been read, since options may
 * come in any order. A refusal travels back as a value with its text and two display flags, which
 * usageErrorText later turns into lines.
 */
#include "app/cli/CommandLine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/cli/CommandOutput.h"
#include "app/core/RunOutputs.h"
#include "app/core/input/InputFormats.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/OptionNames.h"

namespace dravik {

namespace {

// Begins with a space because it is appended straight after kProgram, and ends its own line so
// that more text can follow.
const char* const kUsageLine = " [OPTION]... INPUT REPORT\n";

// The result starts from a fresh CommandLine, so options read before the fault are not carried
// along. The two flags choose what follows the message: by default only the hint about help.
CommandLine refused(std::string message, bool showUsage = false, bool suggestHelp = true) {
  CommandLine line;
  line.action = CommandLine::Action::Refused;
  line.error = UsageError{std::move(message), showUsage, suggestHelp};
  return line;
}

// Options and error keep their defaults here, so a caller must look at the action before it uses
// either.
CommandLine only(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

// The value of the option `row` at args[a]: after "=" in the same word, or the
// next word (a is then advanced); nullopt when there is none.
std::optional<std::string> optionValue(const OptionRow& row, std::size_t& a,
                                       const std::vector<std::string>& args) {
  const std::string& arg = args[a];
  const std::string_view name = row.name;
  // The length test comes first so that the index of "=" lies inside the word. With a row named
  // "--csv-encoding" (14 characters), "--csv-encoding=x" has "=" at index 14 and yields "x"; with
  // nothing after "=" the value is an empty string, which is not the same as nullopt.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  if (a + 1 >= args.size()) return std::nullopt;
  // The next word is taken whatever it looks like, even when it starts with "-". Moving a keeps
  // the caller's loop from reading it again: an option at index 0 takes index 1, and the loop goes
  // on at 2.
  return args[++a];
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  CommandOptions& options = line.options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // An empty word counts as an operand, so it keeps its place; runBatch later refuses it as an
    // empty path instead of a missing one.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
      continue;
    }
    // Only the first "--" gets here. After it the branch above takes every word, so "-- -a --"
    // gives the operands "-a" and "--".
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRow* row = optionOf(arg);
    if (row == nullptr) return refused("unknown option " + arg);
    // Help and version return before a value is read or operands are counted, so they work with no
    // files named.
    if (row->id == Option::Help) return only(CommandLine::Action::Help);
    if (row->id == Option::Version) return only(CommandLine::Action::Version);
    // Nullopt stands both for an option that takes no value and for one whose value is missing;
    // set receives the row as well, which lets it tell them apart.
    const std::optional<std::string> value =
        row->value != nullptr ? optionValue(*row, a, args) : std::nullopt;
    if (const std::optional<std::string> problem = row->set(*row, options, value))
      return refused(*problem);
  }
  // The checks below rely on this count: one of them reads operands[0] to find the input's format.
  if (operands.size() != 2)
    return refused(operands.size() < 2 ? "missing operand: an INPUT and a REPORT file are needed"
                                       : "too many operands: give one INPUT and one REPORT file",
                   /*showUsage=*/true);
  using namespace option;
  // This and the following checks turn off both the usage line and the hint, because the message
  // itself says which options clash or what to add.
  if (options.csvEncodingGiven && options.run.saved(kCsvOutput) == nullptr)
    return refused(std::string(kCsvEncoding) + " is the encoding of the table that " + kCsv +
                       " saves; give " + kCsv + " too",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  if (options.unknownGiven && !options.run.applyModel)
    return refused(std::string(kUnknown) +
                       " says what converting with a model does with codes it has not seen; "
                       "give " +
                       kApply + " too",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  // A model converts with the kinds it was fitted with.
  if (options.run.applyModel && (options.run.input.kinds || options.kindsFile))
    return refused(std::string(kApply) + " converts with the kinds saved in the model; " + kKinds +
                       " cannot be given with it",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  // A model converts with the missing-value settings it was fitted with: a
  // policy given beside it would be taken and ignored.
  if (options.run.applyModel && (options.run.missing.asked || options.missingPolicyGiven))
    return refused(std::string(kApply) +
                       " converts with the missing-value settings saved in the model; " +
                       (options.run.missing.asked ? kNaValues : options.missingPolicyGiven) +
                       " cannot be given with it",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  // A sectioned file has missing values only where marks name them (a CSV
  // file's empty fields are missing without them): a policy without marks
  // would change nothing.
  if (options.missingPolicyGiven && !options.run.missing.asked &&
      !inputFormatFor(pathFromText(operands[0]), options.run.input).emptyFieldsAreMissing)
    return refused(std::string(options.missingPolicyGiven) +
                       " says what is done with missing values, which a sectioned file has "
                       "only where " +
                       kNaValues + " marks them; give " + kNaValues + " too",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  // The operands are kept as typed. runBatch makes full paths from them and still shows the report
  // under the name the user gave.
  options.input = operands[0];
  options.report = operands[1];
  return line;
}

// For a missing operand both flags are set, which gives three parts in order: the message, the
// usage line, the hint. Only the message passes through errorLines, as it may quote the user's
// words.
std::string usageErrorText(const UsageError& error) {
  std::string text = errorLines({error.message});
  if (error.showUsage) text += std::string("Usage: ") + kProgram + kUsageLine;
  if (error.suggestHelp)
    text += std::string("Try '") + kProgram + " " + option::kHelp + "' for more information.\n";
  return text;
}

// The option list comes from optionsHelp, but the exit statuses are written out by hand and must
// be kept in step with ExitStatus.
std::string usageText() {
  return std::string("Usage: ") + kProgram + kUsageLine +
         "Converts the data file INPUT and writes the report REPORT, as the window's GO\n"
         "button does. INPUT is a CSV file (its name ends in .csv or .tsv: a header of\n"
         "labels, then one record per case, an empty field a missing value), an Excel\n"
         "workbook (.xlsx: a sheet whose first row holds the labels), an SPSS or Stata\n"
         "file (.sav, .zsav, .dta: the variables by name, with their measure levels,\n"
         "value labels and missing values), these three told by their content or their\n"
         "names, or the sectioned text file, in code page 932 (Shift-JIS), or\n"
         "UTF-8, UTF-16 or UTF-32 with a byte-order mark; REPORT is written in code page\n"
         "932 with CR LF line ends, replacing a file of that name (never INPUT itself).\n"
         "A run that takes more than a second shows its progress on standard error when\n"
         "that is a terminal.\n"
         "\n"
         "Input that is read without an error but most likely not as meant (lines after\n"
         "the line that closed the data section, data lines with more fields than\n"
         "variables, a label line with more or fewer labels than variables, a numeric\n"
         "variable whose values are all equal) is named on standard error after the run,\n"
         "one line per kind: 'dravik-convert: warning: FILE:LINE: ...'. Warnings change\n"
         "neither the report nor the exit status.\n"
         "\n"
         "A data file with missing values, read with " +
         option::kNaValues +
         " NA,-999:\n"
         "    / data\n"
         "    23   M  2\n"
         "    NA   F  1\n"
         "    41   F  -999\n"
         "\n"
         "Options:\n" +
         optionsHelp() +
         "\n"
         "Exit status:\n"
         "  0  the run completed; the report ends with the results table\n"
         "  1  the run stopped at a categorical variable with a code out of range or a\n"
         "     category without cases; the report ends with its error lines, and standard\n"
         "     error names the variable, the line and the cause\n"
         "  2  a usage error, an input file that cannot be read or is malformed, a report\n"
         "     or table that was refused or could not be written, or an error of the\n"
         "     computation\n";
}

}  // namespace dravik
