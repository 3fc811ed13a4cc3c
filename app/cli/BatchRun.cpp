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
#include "app/core/RunOutputs.h"
#include "app/core/frontend/RunAccount.h"
#include "app/core/input/KindDeclarations.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/OptionNames.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;
using Kind = ClosingLine::Kind;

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

// A run as the command line asks for it, every path full.
struct PreparedRun {
  fs::path input;
  fs::path report;
  RunOptions options;
  bool tellSaved = false;  // "REPORT was saved." goes to standard output
};

// The command's options as the run's, with the operands and the files of the
// options at their full paths; refuses, before anything is written, files
// that would replace each other and a standard output asked to hold two
// things. nullopt after a message saying why the run cannot be made.
std::optional<PreparedRun> prepare(const CommandOptions& command) {
  PreparedRun run;
  // The run opens and shows the full path; it names the file the operand
  // names (see shownPath), so the file opened is the one the user gave.
  const std::optional<fs::path> input = operandPath(command.input, "INPUT");
  if (!input) return std::nullopt;
  // "-" is no name for standard output here: it would become a file of that name.
  if (command.report == "-") {
    printError(std::string("the REPORT operand \"-\" would be a file named \"-\"; ") +
               dashReportAdvice());
    return std::nullopt;
  }
  const std::optional<fs::path> report = operandPath(command.report, "REPORT");
  if (!report) return std::nullopt;
  run.input = *input;
  run.report = *report;
  run.options = command.run;
  for (OutputRequest& request : run.options.outputs) {
    if (request.place.kind != OutputPlace::Kind::File) continue;
    const std::optional<fs::path> file =
        operandPath(pathText(request.place.path), optionFor(*request.format)->name);
    if (!file) return std::nullopt;
    request.place.path = *file;
  }
  if (run.options.applyModel) {
    const std::optional<fs::path> model =
        operandPath(pathText(*run.options.applyModel), option::kApply);
    if (!model) return std::nullopt;
    run.options.applyModel = *model;
  }
  if (command.kindsFile) {
    const std::optional<fs::path> kinds = operandPath(pathText(*command.kindsFile), option::kKinds);
    if (!kinds) return std::nullopt;
    try {
      run.options.input.kinds = readKindsFile(*kinds);
    } catch (const std::exception& e) {
      printError(failureMessage(e));
      return std::nullopt;
    }
  }
  try {
    refuseOutputsOverFiles(run.options, run.input, run.report);
  } catch (const std::exception& e) {
    printError(failureMessage(e));
    return std::nullopt;
  }
  // A report on standard output (/dev/stdout) holds nothing but the report.
  const OutputRequest* table = run.options.saved(kCsvOutput);
  const bool tableToStandardOutput = table != nullptr && table->toStandardOutput();
  const bool reportToStandardOutput = isStandardOutput(run.report);
  if (reportToStandardOutput && tableToStandardOutput) {
    printError("the report " + quotedPath(run.report) + " is standard output, where " +
               option::kCsv +
               " - would write the table too; give the table or the report a file of its own");
    return std::nullopt;
  }
  // With the table or the report on standard output, nothing else goes there.
  run.tellSaved = !command.quiet && !tableToStandardOutput && !reportToStandardOutput;
  return run;
}

// The run itself, as its account: what it returned, or what it raised.
RunAccount perform(BatchHost& host, const RunOptions& options) {
  try {
    return RunAccount(host, options, runConversion(host, options));
  } catch (...) {
    return RunAccount(host, options, std::current_exception());
  }
}

// The lines the command may have to say once the run has ended, composed
// before it starts: with memory short after the run, what matters most is
// still said.
struct Endings {
  std::string saved;       // "REPORT was saved.", the report's name as the error lines show it
  std::string incomplete;  // "dravik-convert: the report REPORT is incomplete: ..."
  std::string complete;    // "dravik-convert: the report REPORT was saved whole; ..."
};

// The account on the two streams: the saved report on standard output, every
// other line on standard error; the exit status.
int tell(const RunAccount& account, const std::string& reportName,
         const std::filesystem::path& reportPath, const Endings& endings, bool saidSaved) {
  if (account.ending() == RunAccount::Ending::Cancelled) {
    printError("no file was chosen; nothing was done");
    return kFailed;
  }
  std::vector<ClosingLine> lines;
  std::string said;  // the lines on standard error after a saved report
  bool composed = true;
  try {
    lines = account.lines(reportName, reportPath);
    std::vector<std::string> texts;
    for (const ClosingLine& line : lines)
      if (line.kind == Kind::Stop || line.kind == Kind::Warning) texts.push_back(line.text);
    said = errorLines(texts);
  } catch (const std::bad_alloc&) {
    composed = false;
  }
  const bool whole = account.reportWhole() && account.reportCreated();
  if (account.ending() == RunAccount::Ending::Interrupted) {
    // What became of the report, without the warnings: the run did not end.
    if (!composed) {
      std::fputs(whole ? endings.complete.c_str() : endings.incomplete.c_str(), stderr);
    } else {
      for (const ClosingLine& line : lines)
        if (line.kind != Kind::Warning) printError(line.text);
    }
    return 128 + account.signal();
  }
  if (whole && account.ending() != RunAccount::Ending::Failed) {
    // Completed or stopped by a rule: once the report is called saved,
    // nothing may turn the run into a failure.
    errno = 0;
    if (saidSaved) std::cout << endings.saved << std::endl;
    if (!standardOutputWritten()) return kFailed;
    if (composed)
      std::cerr << said;
    else
      std::fputs("dravik-convert: out of memory: what the run found to say cannot be shown\n",
                 stderr);
    return account.ending() == RunAccount::Ending::Completed ? kCompleted : kStoppedByRule;
  }
  if (!composed) {
    std::fputs("dravik-convert: out of memory: what the run found to say cannot be shown\n",
               stderr);
    if (account.reportCreated() && !whole) std::fputs(endings.incomplete.c_str(), stderr);
    return kFailed;
  }
  // Failed: what failed, then what became of the report and the files beside
  // it, then the warnings.
  for (const ClosingLine& line : lines)
    if (line.kind == Kind::Failure) printError(line.text);
  for (const ClosingLine& line : lines) {
    if (line.kind == Kind::ReportSaved) {
      errno = 0;
      if (saidSaved) std::cout << endings.saved << std::endl;
      if (!standardOutputWritten()) {
        for (const ClosingLine& warning : lines)
          if (warning.kind == Kind::Warning) printError(warning.text);
        return kFailed;
      }
    } else if (line.kind != Kind::Failure && line.kind != Kind::FileSaved) {
      printError(line.text);
    }
  }
  return kFailed;
}

}  // namespace

int runBatch(const CommandOptions& command) {
  const std::optional<PreparedRun> run = prepare(command);
  if (!run) return kFailed;
  BatchHost host(run->input, run->report);
  const std::string shownReport = visibleText(command.report);
  const Endings endings{
      shownReport + " was saved.",
      std::string(kProgram) + ": the report " + shownReport +
          " is incomplete: it holds the lines written before the failure\n",
      std::string(kProgram) + ": the report " + shownReport +
          " was saved whole; the files to save after it that were not yet in place were left "
          "as they were\n"};

  // Progress only where someone watches it: on a terminal, unless quiet.
  const bool progressShown = !command.quiet && standardErrorIsTerminal();
  // What the handler says of each file saved beside the report once it is in
  // place, as the account's lines say it.
  std::vector<std::string> placedTexts;
  for (const OutputRequest& request : run->options.outputs)
    placedTexts.push_back(
        request.toStandardOutput()
            ? std::string()
            : errorLines({pathText(request.fileFor(run->report)) + " was saved."}));
  installInterruptHandlers(std::string(progressShown ? "\n" : "") + kProgram + ": interrupted by ",
                           endings.incomplete, endings.complete, placedTexts);
  ProgressLine progressLine(std::cerr, progressShown);
  StageProfile stageProfile(host.writer());
  host.showProgress(&progressLine, command.profile ? &stageProfile : nullptr);
  progressLine.start(ProgressLine::Clock::now());
  stageProfile.start();

  RunAccount account = perform(host, run->options);
  // A signal that comes once the run has left counts no more: a completed
  // report is complete.
  holdInterrupts();
  account.closeReport(host);
  progressLine.clear();
  if (command.profile) {
    stageProfile.finish();
    std::cerr << kProgram << ": profile of the run\n";
    stageProfile.print(std::cerr);
  }
  return tell(account, command.report, run->report, endings, run->tellSaved);
}

}  // namespace dravik
