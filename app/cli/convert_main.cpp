// dravik-convert INPUT REPORT: one conversion run from the command line, the
// same run the window's GO button performs, with the two paths in place of
// the two file dialogs.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/PlatformProcess.h"
#include "app/cli/ProgressDisplay.h"
#include "app/core/ConversionRun.h"
#include "app/core/InputError.h"
#include "app/core/PlatformFile.h"
#include "app/core/ReportWriter.h"

namespace {

namespace fs = std::filesystem;

const char* const kProgram = "dravik-convert";

enum ExitStatus { kCompleted = 0, kStoppedByRule = 1, kFailed = 2 };

void printUsage(std::ostream& out) {
  out << "Usage: " << kProgram << " [--quiet] INPUT REPORT\n"
      << "Converts the data file INPUT and writes the report REPORT, as the window's GO\n"
      << "button does. INPUT is code page 932 (Shift-JIS) text, or UTF-8, UTF-16 or UTF-32\n"
      << "with a byte-order mark; REPORT is written in code page 932 with CR LF line ends,\n"
      << "replacing a file of that name (never INPUT itself). A run that takes more than\n"
      << "a second shows its progress on standard error when that is a terminal.\n"
      << "\n"
      << "Options:\n"
      << "  -q, --quiet    print nothing on standard output, and no progress\n"
      << "      --profile  after the run, print the time each stage took on standard error\n"
      << "  -h, --help     show this help and exit\n"
      << "  -V, --version  show the version and exit\n"
      << "\n"
      << "Exit status:\n"
      << "  0  the run completed; the report ends with the results table\n"
      << "  1  the run stopped at a categorical variable with a code out of range (rule A)\n"
      << "     or a category without cases (rule B); the report ends with its error lines\n"
      << "  2  a usage error, an input file that cannot be read or is malformed, a report\n"
      << "     that was refused or could not be written, or an error of the computation\n";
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
  void progress(const dravik::RunProgress& where) override {
    if (line_ != nullptr) line_->update(where, dravik::ProgressLine::Clock::now());
    if (profile_ != nullptr) profile_->update(where);
  }

  void showProgress(dravik::ProgressLine* line, dravik::StageProfile* profile) {
    line_ = line;
    profile_ = profile;
  }

  bool reportCreated() const { return created_; }
  dravik::ReportWriter& writer() { return writer_; }

 private:
  fs::path input_;
  fs::path report_;
  dravik::ReportWriter writer_;
  bool created_ = false;
  dravik::ProgressLine* line_ = nullptr;
  dravik::StageProfile* profile_ = nullptr;
};

void printError(const std::string& text) { std::cerr << kProgram << ": " << text << '\n'; }

// A path as a file dialog gives it: absolute and lexically normal.
fs::path dialogPath(const std::string& argument) {
  return fs::absolute(dravik::pathFromText(argument)).lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  bool profile = false;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  const dravik::Utf8Console console;
  for (const std::string& arg : dravik::programArguments(argc, argv)) {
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
    } else {
      printError("unknown option " + arg);
      std::cerr << "Try '" << kProgram << " --help' for more information.\n";
      return kFailed;
    }
  }
  if (operands.size() != 2) {
    printError(operands.size() < 2 ? "missing operand: an INPUT and a REPORT file are needed"
                                   : "too many operands: give one INPUT and one REPORT file");
    std::cerr << "Usage: " << kProgram << " [--quiet] INPUT REPORT\n"
              << "Try '" << kProgram << " --help' for more information.\n";
    return kFailed;
  }
  const std::string& reportArgument = operands[1];

  std::optional<BatchHost> host;
  try {
    host.emplace(dialogPath(operands[0]), dialogPath(reportArgument));
  } catch (const fs::filesystem_error& e) {  // no current directory to resolve against
    printError(e.what());
    return kFailed;
  }

  // Progress only where someone watches it: on a terminal, unless quiet.
  dravik::ProgressLine progressLine(std::cerr, !quiet && dravik::standardErrorIsTerminal());
  dravik::StageProfile stageProfile(host->writer());
  host->showProgress(&progressLine, profile ? &stageProfile : nullptr);
  progressLine.start(dravik::ProgressLine::Clock::now());
  stageProfile.start();

  std::string failure;
  dravik::RunOutcome outcome = dravik::RunOutcome::Cancelled;
  try {
    outcome = dravik::runConversion(*host);
    // After a completed run this is the window's closing handler closing the
    // report; after a stop rule the run has closed it already.
    host->writer().close();
  } catch (const dravik::InputError& e) {
    failure = e.what();
  } catch (const dravik::ReportError& e) {
    failure = e.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& e) {
    // The library error or the eigen-solver's non-convergence, text unchanged.
    failure = std::string("error in the computation: ") + e.what();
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
      }
      printError("the report " + reportArgument +
                 " is incomplete: it holds the lines written before the failure");
    }
    return kFailed;
  }

  switch (outcome) {
    case dravik::RunOutcome::Completed:
      if (!quiet) std::cout << reportArgument << " was saved." << std::endl;
      return kCompleted;
    case dravik::RunOutcome::StoppedOutOfRange:
    case dravik::RunOutcome::StoppedEmptyCategory:
      if (!quiet) std::cout << reportArgument << " was saved." << std::endl;
      printError(outcome == dravik::RunOutcome::StoppedOutOfRange
                     ? "stopped by rule A: a categorical code is out of range; the report "
                       "ends with the variable and case that hold it"
                     : "stopped by rule B: a category has no cases; the report ends with the "
                       "empty categories of the variable");
      return kStoppedByRule;
    case dravik::RunOutcome::Cancelled:
      break;
  }
  printError("no file was chosen; nothing was done");
  return kFailed;
}
