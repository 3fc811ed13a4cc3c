// dravik-convert INPUT REPORT: one conversion run from the command line, the
// same run the window's GO button performs, with the two paths in place of
// the two file dialogs; on request it also saves the results table as CSV.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/ProgressDisplay.h"
#include "app/core/ConversionRun.h"
#include "app/core/ReportWriter.h"
#include "app/core/ResultsCsv.h"
#include "app/core/RunMessages.h"
#include "app/core/RunWarnings.h"

namespace {

namespace fs = std::filesystem;

const char* const kProgram = "dravik-convert";

enum ExitStatus { kCompleted = 0, kStoppedByRule = 1, kFailed = 2 };

const char* const kUsageLine = " [OPTION]... INPUT REPORT\n";

void printUsage(std::ostream& out) {
  out << "Usage: " << kProgram << kUsageLine
      << "Converts the data file INPUT and writes the report REPORT, as the window's GO\n"
      << "button does. INPUT is code page 932 (Shift-JIS) text, or UTF-8, UTF-16 or UTF-32\n"
      << "with a byte-order mark; REPORT is written in code page 932 with CR LF line ends,\n"
      << "replacing a file of that name (never INPUT itself). A run that takes more than\n"
      << "a second shows its progress on standard error when that is a terminal.\n"
      << "\n"
      << "Input that is read without an error but most likely not as meant (lines after\n"
      << "the line that closed the data section, data lines with more fields than\n"
      << "variables, a label line with more or fewer labels than variables, a numeric\n"
      << "variable whose values are all equal) is named on standard error after the run,\n"
      << "one line per kind: 'dravik-convert: warning: FILE:LINE: ...'. Warnings change\n"
      << "neither the report nor the exit status.\n"
      << "\n"
      << "Options:\n"
      << "      --csv FILE            after a completed run, also save the results table as\n"
      << "                            CSV in FILE: the report's column names, one row per\n"
      << "                            case, numbers in full precision, an empty field for\n"
      << "                            not-a-number; FILE is replaced only once the table is\n"
      << "                            complete; - writes it to standard output\n"
      << "      --csv-encoding ENC    the table's encoding: utf-8 (the default, no byte-order\n"
      << "                            mark), utf-8-bom (for Excel) or cp932\n"
      << "  -q, --quiet               print nothing on standard output but a table, and no\n"
      << "                            progress\n"
      << "      --profile             after the run, print the time each stage took on\n"
      << "                            standard error\n"
      << "  -h, --help                show this help and exit\n"
      << "  -V, --version             show the version and exit\n"
      << "\n"
      << "Exit status:\n"
      << "  0  the run completed; the report ends with the results table\n"
      << "  1  the run stopped at a categorical variable with a code out of range or a\n"
      << "     category without cases; the report ends with its error lines, and standard\n"
      << "     error names the variable, the line and the cause\n"
      << "  2  a usage error, an input file that cannot be read or is malformed, a report\n"
      << "     or table that was refused or could not be written, or an error of the\n"
      << "     computation\n";
}

/// The command line as the run's host: the two paths stand for the two dialogs.
class BatchHost : public dravik::RunHost {
 public:
  BatchHost(fs::path input, fs::path report)
      : input_(std::move(input)), report_(std::move(report)) {}

  std::optional<fs::path> chooseInputFile() override { return input_; }
  std::optional<fs::path> chooseReportFile() override { return report_; }
  dravik::ReportWriter& createReport(const fs::path& path) override {
    writer_.open(path);
    created_ = true;
    return writer_;
  }
  void disableGo() override {}
  void closeWindow() override {}
  bool savesResults() const override { return table_.has_value(); }
  void saveResults(const dravik::ResultsModel& results) override {
    if (tableToStandardOutput())
      dravik::writeResultsCsv(STDOUT_FILENO, "standard output", results, encoding_);
    else
      dravik::saveResultsCsv(results, *table_, encoding_, input_, report_);
  }
  void progress(const dravik::RunProgress& where) override {
    if (line_ != nullptr) line_->update(where, dravik::ProgressLine::Clock::now());
    if (profile_ != nullptr) profile_->update(where);
  }
  void warning(const dravik::RunWarning& found) override { warnings_.add(found); }
  void stopped(const dravik::RunStop& stop) override { stop_ = stop; }

  /// Also save the results table at `table` ("-": standard output).
  void saveTable(fs::path table, dravik::CsvEncoding encoding) {
    table_ = std::move(table);
    encoding_ = encoding;
  }
  bool tableToStandardOutput() const { return table_ && *table_ == "-"; }
  /// Refuses a table path that is the input or the report, before anything is written.
  void refuseTableOverFiles() const {
    if (table_ && !tableToStandardOutput()) dravik::refuseTableOverFiles(*table_, input_, report_);
  }

  void showProgress(dravik::ProgressLine* line, dravik::StageProfile* profile) {
    line_ = line;
    profile_ = profile;
  }

  bool reportCreated() const { return created_; }
  dravik::ReportWriter& writer() { return writer_; }
  const dravik::RunWarnings& warnings() const { return warnings_; }
  /// Why the run stopped at a categorical variable (after such a stop).
  const dravik::RunStop& stop() const { return stop_; }

 private:
  fs::path input_;
  fs::path report_;
  dravik::ReportWriter writer_;
  bool created_ = false;
  std::optional<fs::path> table_;
  dravik::CsvEncoding encoding_ = dravik::CsvEncoding::Utf8;
  dravik::ProgressLine* line_ = nullptr;
  dravik::StageProfile* profile_ = nullptr;
  dravik::RunWarnings warnings_;
  dravik::RunStop stop_;
};

void printError(const std::string& text) { std::cerr << kProgram << ": " << text << '\n'; }

// The warnings of the run, one line per kind, after everything else it says.
void printWarnings(const dravik::RunWarnings& warnings) {
  for (const std::string& line : warnings.lines()) printError(line);
}

// A path as a file dialog gives it: absolute and lexically normal.
fs::path dialogPath(const std::string& argument) {
  return fs::absolute(fs::path(argument)).lexically_normal();
}

// The value of option `name` at argv[a]: after "=" in the same word, or the
// next word (a is then advanced); nullopt when there is none.
std::optional<std::string> optionValue(const std::string& name, int& a, int argc, char** argv) {
  const std::string arg = argv[a];
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (a + 1 >= argc) return std::nullopt;
  return std::string(argv[++a]);
}

bool isOption(const std::string& arg, const std::string& name) {
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  bool profile = false;
  std::optional<std::string> table;
  std::optional<dravik::CsvEncoding> tableEncoding;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      printUsage(std::cout);
      return kCompleted;
    } else if (arg == "-V" || arg == "--version") {
      std::cout << kProgram << " " << DRAVIK_VERSION << '\n';
      return kCompleted;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "--profile") {
      profile = true;
    } else if (isOption(arg, "--csv")) {
      table = optionValue("--csv", a, argc, argv);
      if (!table || table->empty()) {
        printError("--csv needs a FILE (or - for standard output)");
        std::cerr << "Try '" << kProgram << " --help' for more information.\n";
        return kFailed;
      }
    } else if (isOption(arg, "--csv-encoding")) {
      const std::optional<std::string> name = optionValue("--csv-encoding", a, argc, argv);
      tableEncoding = name ? dravik::csvEncodingNamed(*name) : std::nullopt;
      if (!tableEncoding) {
        printError("--csv-encoding needs one of utf-8, utf-8-bom, cp932" +
                   (name ? ", not '" + *name + "'" : std::string()));
        std::cerr << "Try '" << kProgram << " --help' for more information.\n";
        return kFailed;
      }
    } else {
      printError("unknown option " + arg);
      std::cerr << "Try '" << kProgram << " --help' for more information.\n";
      return kFailed;
    }
  }
  if (operands.size() != 2) {
    printError(operands.size() < 2 ? "missing operand: an INPUT and a REPORT file are needed"
                                   : "too many operands: give one INPUT and one REPORT file");
    std::cerr << "Usage: " << kProgram << kUsageLine << "Try '" << kProgram
              << " --help' for more information.\n";
    return kFailed;
  }
  if (tableEncoding && !table) {
    printError("--csv-encoding is the encoding of the table that --csv saves; give --csv too");
    return kFailed;
  }
  const std::string& reportArgument = operands[1];

  std::optional<BatchHost> host;
  try {
    host.emplace(dialogPath(operands[0]), dialogPath(reportArgument));
    if (table)
      host->saveTable(*table == "-" ? fs::path("-") : dialogPath(*table),
                      tableEncoding.value_or(dravik::CsvEncoding::Utf8));
    host->refuseTableOverFiles();
  } catch (const fs::filesystem_error& e) {  // no current directory to resolve against
    printError(e.what());
    return kFailed;
  } catch (const dravik::TableError& e) {
    printError(dravik::failureMessage(e));
    return kFailed;
  }
  // With the table on standard output, nothing else goes there.
  const bool tellSaved = !quiet && !host->tableToStandardOutput();

  // Progress only where someone watches it: on a terminal, unless quiet.
  dravik::ProgressLine progressLine(std::cerr, !quiet && isatty(STDERR_FILENO) == 1);
  dravik::StageProfile stageProfile(host->writer());
  host->showProgress(&progressLine, profile ? &stageProfile : nullptr);
  progressLine.start(dravik::ProgressLine::Clock::now());
  stageProfile.start();

  std::string failure;
  bool reportWhole = false;  // the failure came after the report's last line
  dravik::RunOutcome outcome = dravik::RunOutcome::Cancelled;
  try {
    outcome = dravik::runConversion(*host);
    // After a completed run this is the window's closing handler closing the
    // report; after a stop rule the run has closed it already.
    host->writer().close();
  } catch (const dravik::TableError& e) {
    failure = dravik::failureMessage(e);
    reportWhole = true;
  } catch (const std::exception& e) {
    failure = dravik::failureMessage(e);
  }
  progressLine.clear();
  if (profile) {
    stageProfile.finish();
    std::cerr << kProgram << ": profile of the run\n";
    stageProfile.print(std::cerr);
  }

  if (!failure.empty()) {
    printError(failure);
    if (host->reportCreated()) {
      try {
        host->writer().close();
      } catch (const dravik::ReportError& e) {
        printError(e.what());
        reportWhole = false;
      }
      if (reportWhole) {
        if (tellSaved) std::cout << reportArgument << " was saved." << std::endl;
        printError("the results table was not saved");
      } else {
        printError("the report " + reportArgument +
                   " is incomplete: it holds the lines written before the failure");
      }
    }
    printWarnings(host->warnings());
    return kFailed;
  }

  switch (outcome) {
    case dravik::RunOutcome::Completed:
      if (tellSaved) std::cout << reportArgument << " was saved." << std::endl;
      printWarnings(host->warnings());
      return kCompleted;
    case dravik::RunOutcome::StoppedOutOfRange:
    case dravik::RunOutcome::StoppedEmptyCategory:
      if (tellSaved) std::cout << reportArgument << " was saved." << std::endl;
      printError(dravik::stopMessage(host->stop()));
      printWarnings(host->warnings());
      return kStoppedByRule;
    case dravik::RunOutcome::Cancelled:
      break;
  }
  printError("no file was chosen; nothing was done");
  return kFailed;
}
