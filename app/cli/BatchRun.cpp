#include "app/cli/BatchRun.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/BatchHost.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/CommandPaths.h"
#include "app/cli/PlatformProcess.h"
#include "app/cli/ProgressDisplay.h"
#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/results/ResultsWorkbook.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

// The warnings of the run, one line per kind, after everything else it says.
void printWarnings(const RunWarnings& warnings) {
  for (const std::string& line : warnings.lines()) printError(line);
}

std::string incompleteReport(const std::string& reportArgument) {
  return "the report " + reportArgument +
         " is incomplete: it holds the lines written before the failure";
}

// An interruption while the files after the report were saved.
std::string completeReport(const std::string& reportArgument) {
  return "the report " + reportArgument +
         " was saved whole; the files to save after it that were not yet in place were left as "
         "they were";
}

// The status line of a saved report, on standard output. The report's name is
// shown as the error lines show it (control and invisible characters written
// out), which leaves a printable name as it is.
void tellReportSaved(const std::string& reportArgument) {
  std::cout << visibleText(reportArgument) << " was saved." << std::endl;
}

// The path shown for an operand, or nullopt after a message saying why none
// can be had.
std::optional<fs::path> operandPath(const std::string& argument, const char* role) {
  if (argument.empty()) {
    printError(std::string("the ") + role + " operand is empty: give the path of a file");
    return std::nullopt;
  }
  std::error_code error;
  fs::path shown = shownPath(argument, error);
  if (error) {
    printError("the working folder cannot be found (" + error.message() + "): " + role + " \"" +
               argument + "\" is relative to it; give an absolute path, or run the command " +
               "from an existing folder");
    return std::nullopt;
  }
  return shown;
}

// The run's options from the command's, with the table at its full path, or on
// standard output for "-"; nullopt after a message when its path cannot be had.
std::optional<RunOptions> runOptions(const CommandOptions& command) {
  RunOptions options = command.run;
  if (command.saveModel) {
    const std::optional<fs::path> model = operandPath(*command.saveModel, "--save-model");
    if (!model) return std::nullopt;
    options.saveModel = *model;
  }
  if (command.applyModel) {
    const std::optional<fs::path> model = operandPath(*command.applyModel, "--apply");
    if (!model) return std::nullopt;
    options.applyModel = *model;
  }
  if (command.xlsx) {
    const std::optional<fs::path> workbook = operandPath(*command.xlsx, "--xlsx");
    if (!workbook) return std::nullopt;
    options.workbook = *workbook;
  }
  if (!command.csv) return options;
  if (*command.csv == "-") {
    options.csvTable = TableDestination::standardOutput();
  } else {
    const std::optional<fs::path> table = operandPath(*command.csv, "--csv");
    if (!table) return std::nullopt;
    options.csvTable = TableDestination::file(*table);
  }
  options.csvEncoding = command.csvEncoding.value_or(CsvEncoding::Utf8);
  return options;
}

// The lines after a run that failed; the report, when there is one, is
// closed here. `reportWhole`: the failure came after the report's last line.
// `reportFailed`: the failure was the report's own (its file or its disk),
// which a failed close would only say again in other words.
int endFailed(const std::string& failure, bool reportWhole, bool reportFailed, BatchHost& host,
              const std::string& reportArgument, bool tellSaved, const char* notSaved) {
  printError(failure);
  if (host.reportCreated()) {
    try {
      host.writer().close();
    } catch (const ReportError& e) {
      // A write error stays with the writer until it is closed: closing
      // raises the same error again, which has been said already.
      if (e.what() != failure && !reportFailed) printError(e.what());
      reportWhole = false;
    }
    if (reportWhole) {
      errno = 0;
      if (tellSaved) tellReportSaved(reportArgument);
      if (!standardOutputWritten()) {
        printWarnings(host.warnings());
        return kFailed;
      }
      printError(notSaved);
    } else {
      printError(incompleteReport(reportArgument));
    }
  }
  printWarnings(host.warnings());
  return kFailed;
}

// The lines after a run that completed or stopped by a rule.
int endRun(RunOutcome outcome, const BatchHost& host, const std::string& reportArgument,
           bool tellSaved) {
  if (outcome == RunOutcome::Cancelled) {
    printError("no file was chosen; nothing was done");
    return kFailed;
  }
  // Why the run stopped and its warnings are composed before the report is
  // called saved: once it is, nothing may turn the run into a failure.
  std::vector<std::string> texts;
  std::string said;
  bool composed = true;
  try {
    if (outcome != RunOutcome::Completed) texts.push_back(stopMessage(host.stop()));
    for (const std::string& line : host.warnings().lines()) texts.push_back(line);
    said = errorLines(texts);
  } catch (const std::bad_alloc&) {
    composed = false;
  }
  errno = 0;
  if (tellSaved) tellReportSaved(reportArgument);
  if (!standardOutputWritten()) return kFailed;
  if (composed)
    std::cerr << said;
  else
    std::fputs("dravik-convert: out of memory: what the run found to say cannot be shown\n",
               stderr);
  return outcome == RunOutcome::Completed ? kCompleted : kStoppedByRule;
}

}  // namespace

int runBatch(const CommandOptions& command) {
  const std::string& reportArgument = command.report;

  // The run opens and shows the full path; it names the file the operand
  // names (see shownPath), so the file opened is the one the user gave.
  const std::optional<fs::path> inputPath = operandPath(command.input, "INPUT");
  if (!inputPath) return kFailed;
  // "-" is no name for standard output here: it would become a file of that name.
  if (reportArgument == "-") {
    printError(std::string("the REPORT operand \"-\" would be a file named \"-\"; ") +
               dashReportAdvice());
    return kFailed;
  }
  const std::optional<fs::path> reportPath = operandPath(reportArgument, "REPORT");
  if (!reportPath) return kFailed;
  BatchHost host(*inputPath, *reportPath);
  const std::optional<RunOptions> options = runOptions(command);
  if (!options) return kFailed;
  // A table or workbook path that is the input or the report (or, for the
  // workbook, the table) is refused before anything is written.
  const bool tableToStandardOutput =
      options->csvTable && options->csvTable->kind == TableDestination::Kind::StandardOutput;
  try {
    if (options->csvTable && !tableToStandardOutput)
      refuseTableOverFiles(options->csvTable->path, *inputPath, *reportPath);
    if (options->workbook)
      refuseWorkbookOverFiles(
          *options->workbook, *inputPath, *reportPath,
          options->csvTable && !tableToStandardOutput ? options->csvTable->path : fs::path());
  } catch (const TableError& e) {
    printError(failureMessage(e));
    return kFailed;
  }
  // A report on standard output (/dev/stdout) holds nothing but the report.
  const bool reportToStandardOutput = isStandardOutput(*reportPath);
  if (reportToStandardOutput && tableToStandardOutput) {
    printError("the report " + quotedPath(*reportPath) +
               " is standard output, where --csv - would write the table too; give the table "
               "or the report a file of its own");
    return kFailed;
  }
  // With the table or the report on standard output, nothing else goes there.
  const bool tellSaved = !command.quiet && !tableToStandardOutput && !reportToStandardOutput;

  // Progress only where someone watches it: on a terminal, unless quiet.
  const bool progressShown = !command.quiet && standardErrorIsTerminal();
  installInterruptHandlers(
      std::string(progressShown ? "\n" : "") + kProgram + ": interrupted by ",
      std::string(kProgram) + ": " + incompleteReport(visibleText(reportArgument)) + "\n",
      std::string(kProgram) + ": " + completeReport(visibleText(reportArgument)) + "\n");
  ProgressLine progressLine(std::cerr, progressShown);
  StageProfile stageProfile(host.writer());
  host.showProgress(&progressLine, command.profile ? &stageProfile : nullptr);
  progressLine.start(ProgressLine::Clock::now());
  stageProfile.start();

  std::string failure;
  bool reportWhole = false;  // the failure came after the report's last line
  const char* notSaved = "the results table was not saved";
  bool reportFailed = false;  // the report's own file or disk failed
  int interruptedBy = 0;
  RunOutcome outcome = RunOutcome::Cancelled;
  try {
    outcome = runConversion(host, *options);
    // After a completed run this is the window's closing handler closing the
    // report; after a stop rule the run has closed it already.
    host.writer().close();
  } catch (const Interrupted& e) {
    interruptedBy = e.signal();
  } catch (const WorkbookSaveError& e) {
    // Saved after the CSV table: the table, if one was asked for, is saved.
    failure = failureMessage(e);
    reportWhole = true;
    notSaved = "the workbook was not saved";
  } catch (const ModelSaveError& e) {
    // Saved last: the tables, if any were asked for, are saved.
    failure = failureMessage(e);
    reportWhole = true;
    notSaved = "the model file was not saved";
  } catch (const TableError& e) {
    failure = failureMessage(e);
    reportWhole = true;
  } catch (const ReportError& e) {
    failure = failureMessage(e);
    reportFailed = true;
  } catch (const std::exception& e) {
    failure = failureMessage(e);
  }
  // A signal that comes once the run has left counts no more: a completed
  // report is complete.
  holdInterrupts();
  progressLine.clear();
  if (command.profile) {
    stageProfile.finish();
    std::cerr << kProgram << ": profile of the run\n";
    stageProfile.print(std::cerr);
  }

  if (interruptedBy != 0) {
    // The run flushed its buffered lines as it left; a write error there is
    // not the news.
    printError(std::string("interrupted by ") + signalName(interruptedBy));
    if (host.reportComplete()) {
      // Whole and on the disk before the tables were begun: closed, not cut.
      try {
        host.writer().close();
        printError(completeReport(reportArgument));
        return 128 + interruptedBy;
      } catch (const ReportError& e) {
        printError(e.what());
      }
      printError(incompleteReport(reportArgument));
    } else if (host.reportCreated()) {
      static_cast<void>(host.writer().tryFlush());
      printError(incompleteReport(reportArgument));
    }
    return 128 + interruptedBy;
  }
  if (!failure.empty())
    return endFailed(failure, reportWhole, reportFailed, host, reportArgument, tellSaved, notSaved);
  return endRun(outcome, host, reportArgument, tellSaved);
}

}  // namespace dravik
