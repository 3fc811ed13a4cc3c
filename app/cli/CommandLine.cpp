#include "app/cli/CommandLine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/cli/CommandOutput.h"

namespace dravik {

namespace {

const char* const kUsageLine = " [OPTION]... INPUT REPORT\n";

// The value of option `name` at args[a]: after "=" in the same word, or the
// next word (a is then advanced); nullopt when there is none.
std::optional<std::string> optionValue(const std::string& name, std::size_t& a,
                                       const std::vector<std::string>& args) {
  const std::string& arg = args[a];
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (a + 1 >= args.size()) return std::nullopt;
  return args[++a];
}

bool isOption(const std::string& arg, const std::string& name) {
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

CommandLine refused(std::string message, bool showUsage = false, bool suggestHelp = true) {
  CommandLine line;
  line.action = CommandLine::Action::Refused;
  line.error = UsageError{std::move(message), showUsage, suggestHelp};
  return line;
}

CommandLine only(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  CommandOptions& options = line.options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      return only(CommandLine::Action::Help);
    } else if (arg == "-V" || arg == "--version") {
      return only(CommandLine::Action::Version);
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--profile") {
      options.profile = true;
    } else if (isOption(arg, "--csv")) {
      options.csv = optionValue("--csv", a, args);
      if (!options.csv || options.csv->empty())
        return refused("--csv needs a FILE (or - for standard output)");
    } else if (isOption(arg, "--csv-encoding")) {
      const std::optional<std::string> name = optionValue("--csv-encoding", a, args);
      options.csvEncoding = name ? csvEncodingNamed(*name) : std::nullopt;
      if (!options.csvEncoding)
        return refused("--csv-encoding needs one of utf-8, utf-8-bom, cp932" +
                       (name ? ", not '" + *name + "'" : std::string()));
    } else if (isOption(arg, "--save-model")) {
      options.saveModel = optionValue("--save-model", a, args);
      if (!options.saveModel || options.saveModel->empty())
        return refused("--save-model needs a FILE");
    } else if (isOption(arg, "--apply")) {
      options.applyModel = optionValue("--apply", a, args);
      if (!options.applyModel || options.applyModel->empty())
        return refused("--apply needs a MODEL file");
    } else if (isOption(arg, "--unknown")) {
      const std::optional<std::string> name = optionValue("--unknown", a, args);
      if (name && *name == "stop")
        options.run.unknownCodes = UnknownCodes::Stop;
      else if (name && *name == "mean")
        options.run.unknownCodes = UnknownCodes::Mean;
      else
        return refused("--unknown needs stop or mean" +
                       (name ? ", not '" + *name + "'" : std::string()));
      options.unknownGiven = true;
    } else if (isOption(arg, "--xlsx")) {
      options.xlsx = optionValue("--xlsx", a, args);
      if (!options.xlsx || options.xlsx->empty()) return refused("--xlsx needs a FILE");
      // A workbook is a zip archive written by its name: not a stream.
      if (*options.xlsx == "-")
        return refused("--xlsx cannot write to standard output; give a FILE");
    } else if (isOption(arg, "--na-values")) {
      const std::optional<std::string> list = optionValue("--na-values", a, args);
      if (!list) return refused("--na-values needs a LIST of texts that mark a missing value");
      options.run.missing.marks = missingMarksFrom(*list);
      options.run.missing.asked = true;
      if (const std::optional<std::string> problem = marksProblem(options.run.missing.marks))
        return refused("--na-values: " + *problem);
    } else if (isOption(arg, "--na-numeric")) {
      const std::optional<std::string> name = optionValue("--na-numeric", a, args);
      if (name && *name == "missing")
        options.run.missing.numeric = MissingNumeric::Missing;
      else if (name && *name == "mean")
        options.run.missing.numeric = MissingNumeric::Mean;
      else
        return refused("--na-numeric needs one of missing, mean" +
                       (name ? ", not '" + *name + "'" : std::string()));
    } else if (isOption(arg, "--na-categorical")) {
      const std::optional<std::string> name = optionValue("--na-categorical", a, args);
      if (name && *name == "missing")
        options.run.missing.categorical = MissingCategorical::Missing;
      else if (name && *name == "mean")
        options.run.missing.categorical = MissingCategorical::Mean;
      else if (name && *name == "category")
        options.run.missing.categorical = MissingCategorical::Category;
      else
        return refused("--na-categorical needs one of missing, mean, category" +
                       (name ? ", not '" + *name + "'" : std::string()));
    } else {
      return refused("unknown option " + arg);
    }
  }
  if (operands.size() != 2)
    return refused(operands.size() < 2 ? "missing operand: an INPUT and a REPORT file are needed"
                                       : "too many operands: give one INPUT and one REPORT file",
                   /*showUsage=*/true);
  if (options.csvEncoding && !options.csv)
    return refused("--csv-encoding is the encoding of the table that --csv saves; give --csv too",
                   /*showUsage=*/false, /*suggestHelp=*/false);
  if (options.unknownGiven && !options.applyModel)
    return refused(
        "--unknown says what converting with a model does with codes it has not seen; "
        "give --apply too",
        /*showUsage=*/false, /*suggestHelp=*/false);
  // A model converts with the missing-value settings it was fitted with.
  if (options.applyModel && options.run.missing.asked)
    return refused(
        "--apply converts with the missing-value settings saved in the model; "
        "--na-values cannot be given with it",
        /*showUsage=*/false, /*suggestHelp=*/false);
  options.input = operands[0];
  options.report = operands[1];
  return line;
}

std::string usageErrorText(const UsageError& error) {
  std::string text = errorLines({error.message});
  if (error.showUsage) text += std::string("Usage: ") + kProgram + kUsageLine;
  if (error.suggestHelp)
    text += std::string("Try '") + kProgram + " --help' for more information.\n";
  return text;
}

std::string usageText() {
  return std::string("Usage: ") + kProgram + kUsageLine +
         "Converts the data file INPUT and writes the report REPORT, as the window's GO\n"
         "button does. INPUT is code page 932 (Shift-JIS) text, or UTF-8, UTF-16 or UTF-32\n"
         "with a byte-order mark; REPORT is written in code page 932 with CR LF line ends,\n"
         "replacing a file of that name (never INPUT itself). A run that takes more than\n"
         "a second shows its progress on standard error when that is a terminal.\n"
         "\n"
         "Input that is read without an error but most likely not as meant (lines after\n"
         "the line that closed the data section, data lines with more fields than\n"
         "variables, a label line with more or fewer labels than variables, a numeric\n"
         "variable whose values are all equal) is named on standard error after the run,\n"
         "one line per kind: 'dravik-convert: warning: FILE:LINE: ...'. Warnings change\n"
         "neither the report nor the exit status.\n"
         "\n"
         "A data file with missing values, read with --na-values NA,-999:\n"
         "    / data\n"
         "    23   M  2\n"
         "    NA   F  1\n"
         "    41   F  -999\n"
         "\n"
         "Options:\n"
         "      --csv FILE            after a completed run, also save the results table as\n"
         "                            CSV in FILE: the report's column names, one row per\n"
         "                            case, numbers in full precision, an empty field for\n"
         "                            not-a-number; FILE is replaced only once the table is\n"
         "                            complete; - writes it to standard output\n"
         "      --csv-encoding ENC    the table's encoding: utf-8 (the default, no byte-order\n"
         "                            mark), utf-8-bom (for Excel) or cp932\n"
         "      --save-model FILE     after a completed run, also save the fitted conversion\n"
         "                            (each variable's mean and spread, or its counts,\n"
         "                            eigenvalues, weights and scores) as a JSON model file\n"
         "      --apply MODEL         convert INPUT with the model file MODEL instead of\n"
         "                            fitting: INPUT must have the model's variables (labels,\n"
         "                            kinds, category counts); the report names MODEL\n"
         "      --unknown WHAT        with --apply, a code outside the model's categories:\n"
         "                            stop (the default) stops the run as a code out of range\n"
         "                            does; mean scores the case 0 on every component and\n"
         "                            warns once\n"
         "      --xlsx FILE           after a completed run, also save the results as an\n"
         "                            Excel workbook in FILE: the sheet Results holds the\n"
         "                            table with number cells in full precision and texts\n"
         "                            exactly as read, the other sheets what each variable\n"
         "                            was fitted with; FILE is replaced only once\n"
         "                            the workbook is complete; a run whose table has more\n"
         "                            than 1,048,575 cases or 16,384 columns is refused\n"
         "      --na-values LIST      comma-separated field texts that mark a missing value,\n"
         "                            compared exactly (such as NA,.,-999); such a field is\n"
         "                            no number and no code, and a copied variable keeps it\n"
         "      --na-numeric POLICY   a numeric variable's missing cases: missing (the\n"
         "                            default: NA in the report, an empty CSV field) or mean\n"
         "                            (0); mean and spread are those of the present values\n"
         "      --na-categorical POLICY\n"
         "                            a categorical variable's missing cases, one of:\n"
         "                            missing   left out of the fit; no scores (the default)\n"
         "                            mean      left out of the fit; scores 0\n"
         "                            category  a category of their own, numbered p + 1\n"
         "  -q, --quiet               print nothing on standard output but a table, and no\n"
         "                            progress\n"
         "      --profile             after the run, print the time each stage took on\n"
         "                            standard error\n"
         "  -h, --help                show this help and exit\n"
         "  -V, --version             show the version and exit\n"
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
