// dravik-convert INPUT REPORT: one conversion run from the command line, the
// same run the window's GO button performs, with the two paths in place of
// the two file dialogs; on request it also saves the results table as CSV.
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandPaths.h"
#include "app/cli/PlatformProcess.h"
#include "app/cli/ProgressDisplay.h"
#include "app/core/ConversionRun.h"
#include "app/core/MessageText.h"
#include "app/core/PlatformFile.h"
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

// ---------------------------------------------------------------- interrupts

// SIGINT, SIGTERM and SIGHUP end the run. The handler only records the signal;
// the run sees it at its next progress report (at least every 65536 cases and
// at every stage), leaves by an exception, and its buffered report lines are
// flushed on the way out. A stage that reports no progress for a while (the
// eigen-decomposition of a large variable) must not hold the exit hostage: if
// the run has not left within kGraceSeconds, or a second signal comes, the
// handler writes the prepared messages itself and ends the process. The report
// then holds the lines handed to the system before, without those still in the
// buffer, which is what the message says of it either way. On Windows,
// Ctrl+C and Ctrl+Break reach the run the same way, without the grace period.
#ifndef _WIN32
constexpr unsigned kGraceSeconds = 1;
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};
#else
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGBREAK};
#endif

volatile std::sig_atomic_t gSignal = 0;         // the first ending signal, 0 for none
volatile std::sig_atomic_t gReportCreated = 0;  // the run has created the report
// The messages for each ending signal (index as in kEndingSignals), prepared
// before the handlers are installed: a handler may call only write and _exit.
std::array<std::string, 3> gInterruptedText;
std::string gIncompleteText;

#ifndef _WIN32
int signalIndex(int signal) {
  for (std::size_t k = 0; k < kEndingSignals.size(); ++k)
    if (kEndingSignals[k] == signal) return static_cast<int>(k);
  return 0;
}

void writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void endInterrupted() {
  const int signal = gSignal;
  writeAll(gInterruptedText[static_cast<std::size_t>(signalIndex(signal))]);
  if (gReportCreated != 0) writeAll(gIncompleteText);
  ::_exit(128 + signal);
}

extern "C" void onEndingSignal(int signal) {
  if (gSignal != 0) endInterrupted();  // asked twice
  gSignal = signal;
  ::alarm(kGraceSeconds);
}

extern "C" void onGraceOver(int) { endInterrupted(); }
#else
extern "C" void onEndingSignal(int signal) { gSignal = signal; }
#endif

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifndef _WIN32
    case SIGHUP:
      return "SIGHUP";
#else
    case SIGBREAK:
      return "SIGBREAK";
#endif
  }
  return "a signal";
}

void installSignalHandlers(const std::string& reportArgument, bool progressShown) {
  for (std::size_t k = 0; k < kEndingSignals.size(); ++k)
    gInterruptedText[k] = std::string(progressShown ? "\n" : "") + kProgram + ": interrupted by " +
                          signalName(kEndingSignals[k]) + "\n";
  gIncompleteText = std::string(kProgram) + ": the report " + dravik::visibleText(reportArgument) +
                    " is incomplete: it holds the lines written before the failure\n";
#ifndef _WIN32
  // A file-size limit makes the write fail with EFBIG, reported like any
  // write error, instead of killing the process with a report cut mid-line.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = onEndingSignal;
  for (const int signal : kEndingSignals) {
    // A signal ignored when the command started (nohup, a background job) stays ignored.
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  action.sa_handler = onGraceOver;
  sigaction(SIGALRM, &action, nullptr);
#else
  for (const int signal : kEndingSignals) std::signal(signal, onEndingSignal);
#endif
}

// The run is over: later signals wait until the command ends, and the grace
// period no longer runs.
void holdSignals() {
#ifndef _WIN32
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ::alarm(0);
#else
  for (const int signal : kEndingSignals) std::signal(signal, SIG_IGN);
#endif
}

/// Raised from the run's progress report once an ending signal has come.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal() const { return signal_; }

 private:
  int signal_;
};

// ---------------------------------------------------------------- the host

/// The command line as the run's host: the two paths stand for the two dialogs.
class BatchHost : public dravik::RunHost {
 public:
  BatchHost(fs::path input, fs::path report)
      : input_(std::move(input)), report_(std::move(report)) {}

  std::optional<fs::path> chooseInputFile() override { return input_; }
  std::optional<fs::path> chooseReportFile() override { return report_; }
  dravik::ReportWriter& createReport(const fs::path& path, int inputFd) override {
    writer_.open(path, inputFd);
    created_ = true;
    gReportCreated = 1;
    return writer_;
  }
  void disableGo() override {}
  void closeWindow() override {}
  void progress(const dravik::RunProgress& where) override {
    if (gSignal != 0) throw Interrupted(gSignal);
    if (line_ != nullptr) line_->update(where, dravik::ProgressLine::Clock::now());
    if (profile_ != nullptr) profile_->update(where);
  }
  void warning(const dravik::RunWarning& found) override { warnings_.add(found); }
  void stopped(const dravik::RunStop& stop) override { stop_ = stop; }

  /// Also save the results table at `table` ("-": standard output).
  void saveTable(const fs::path& table, dravik::CsvEncoding encoding) {
    options_.csvTable = table == "-" ? dravik::TableDestination::standardOutput()
                                     : dravik::TableDestination::file(table);
    options_.csvEncoding = encoding;
  }
  bool tableToStandardOutput() const {
    return options_.csvTable &&
           options_.csvTable->kind == dravik::TableDestination::Kind::StandardOutput;
  }
  /// Refuses a table path that is the input or the report, before anything is written.
  void refuseTableOverFiles() const {
    if (options_.csvTable && !tableToStandardOutput())
      dravik::refuseTableOverFiles(options_.csvTable->path, input_, report_);
  }
  const dravik::RunOptions& options() const { return options_; }

  void showProgress(dravik::ProgressLine* line, dravik::StageProfile* profile) {
    line_ = line;
    profile_ = profile;
  }

  // Created also when open() raised after creating the file (its buffer could
  // not be had): the file is there, truncated.
  bool reportCreated() const { return created_ || writer_.isOpen(); }
  dravik::ReportWriter& writer() { return writer_; }
  const dravik::RunWarnings& warnings() const { return warnings_; }
  /// Why the run stopped at a categorical variable (after such a stop).
  const dravik::RunStop& stop() const { return stop_; }

 private:
  fs::path input_;
  fs::path report_;
  dravik::ReportWriter writer_;
  bool created_ = false;
  dravik::RunOptions options_;
  dravik::ProgressLine* line_ = nullptr;
  dravik::StageProfile* profile_ = nullptr;
  dravik::RunWarnings warnings_;
  dravik::RunStop stop_;
};

// Messages carry texts from the input file and from the command line: their
// control and invisible characters are shown, never sent to the terminal.
void printError(const std::string& text) {
  std::cerr << kProgram << ": " << dravik::visibleText(text) << '\n';
}

// The warnings of the run, one line per kind, after everything else it says.
void printWarnings(const dravik::RunWarnings& warnings) {
  for (const std::string& line : warnings.lines()) printError(line);
}

// The lines printError would print for `texts`, as one text.
std::string errorLines(const std::vector<std::string>& texts) {
  std::string lines;
  for (const std::string& text : texts)
    lines += std::string(kProgram) + ": " + dravik::visibleText(text) + '\n';
  return lines;
}

// The value of option `name` at argv[a]: after "=" in the same word, or the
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

// Standard output is where a script reads the outcome: a line that could not
// be written there is a failure of the command.
// The caller sets errno to 0 before it writes, so the reason is the write's.
bool standardOutputWritten() {
  std::cout.flush();
  if (std::cout) return true;
  const int err = errno;
  printError(std::string("cannot write to standard output") +
             (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
  return false;
}

// The path shown for an operand, or nullopt after a message saying why none
// can be had.
std::optional<fs::path> operandPath(const std::string& argument, const char* role) {
  if (argument.empty()) {
    printError(std::string("the ") + role + " operand is empty: give the path of a file");
    return std::nullopt;
  }
  std::error_code error;
  fs::path shown = dravik::shownPath(argument, error);
  if (error) {
    printError("the working folder cannot be found (" + error.message() + "): " + role + " \"" +
               argument + "\" is relative to it; give an absolute path, or run the command " +
               "from an existing folder");
    return std::nullopt;
  }
  return shown;
}

int runCommand(int argc, char** argv) {
  bool quiet = false;
  bool profile = false;
  std::optional<std::string> table;
  std::optional<dravik::CsvEncoding> tableEncoding;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  const dravik::Utf8Console console;
  const std::vector<std::string> args = dravik::programArguments(argc, argv);
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string arg = args[a];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      errno = 0;
      printUsage(std::cout);
      return standardOutputWritten() ? kCompleted : kFailed;
    } else if (arg == "-V" || arg == "--version") {
      errno = 0;
      std::cout << kProgram << " " << DRAVIK_VERSION << '\n';
      return standardOutputWritten() ? kCompleted : kFailed;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "--profile") {
      profile = true;
    } else if (isOption(arg, "--csv")) {
      table = optionValue("--csv", a, args);
      if (!table || table->empty()) {
        printError("--csv needs a FILE (or - for standard output)");
        std::cerr << "Try '" << kProgram << " --help' for more information.\n";
        return kFailed;
      }
    } else if (isOption(arg, "--csv-encoding")) {
      const std::optional<std::string> name = optionValue("--csv-encoding", a, args);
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

  // The run opens and shows the full path; it names the file the operand
  // names (see shownPath), so the file opened is the one the user gave.
  const std::optional<fs::path> inputPath = operandPath(operands[0], "INPUT");
  if (!inputPath) return kFailed;
  const std::optional<fs::path> reportPath = operandPath(reportArgument, "REPORT");
  if (!reportPath) return kFailed;
  std::optional<BatchHost> host;
  host.emplace(*inputPath, *reportPath);
  if (table) {
    std::optional<fs::path> tablePath = fs::path("-");
    if (*table != "-") tablePath = operandPath(*table, "--csv");
    if (!tablePath) return kFailed;
    host->saveTable(*tablePath, tableEncoding.value_or(dravik::CsvEncoding::Utf8));
  }
  try {
    host->refuseTableOverFiles();
  } catch (const dravik::TableError& e) {
    printError(dravik::failureMessage(e));
    return kFailed;
  }
  // With the table on standard output, nothing else goes there.
  const bool tellSaved = !quiet && !host->tableToStandardOutput();

  // Progress only where someone watches it: on a terminal, unless quiet.
  const bool progressShown = !quiet && dravik::standardErrorIsTerminal();
  installSignalHandlers(reportArgument, progressShown);
  dravik::ProgressLine progressLine(std::cerr, progressShown);
  dravik::StageProfile stageProfile(host->writer());
  host->showProgress(&progressLine, profile ? &stageProfile : nullptr);
  progressLine.start(dravik::ProgressLine::Clock::now());
  stageProfile.start();

  std::string failure;
  bool reportWhole = false;  // the failure came after the report's last line
  int interruptedBy = 0;
  dravik::RunOutcome outcome = dravik::RunOutcome::Cancelled;
  try {
    outcome = dravik::runConversion(*host, host->options());
    // After a completed run this is the window's closing handler closing the
    // report; after a stop rule the run has closed it already.
    host->writer().close();
  } catch (const Interrupted& e) {
    interruptedBy = e.signal();
  } catch (const dravik::TableError& e) {
    failure = dravik::failureMessage(e);
    reportWhole = true;
  } catch (const std::exception& e) {
    failure = dravik::failureMessage(e);
  }
  // A signal that comes once the run has left counts no more: a completed
  // report is complete.
  holdSignals();
  progressLine.clear();
  if (profile) {
    stageProfile.finish();
    std::cerr << kProgram << ": profile of the run\n";
    stageProfile.print(std::cerr);
  }

  if (interruptedBy != 0) {
    // The run flushed its buffered lines as it left; a write error there is
    // not the news.
    printError(std::string("interrupted by ") + signalName(interruptedBy));
    if (host->reportCreated()) {
      static_cast<void>(host->writer().tryFlush());
      printError("the report " + reportArgument +
                 " is incomplete: it holds the lines written before the failure");
    }
    return 128 + interruptedBy;
  }
  if (!failure.empty()) {
    printError(failure);
    if (host->reportCreated()) {
      try {
        host->writer().close();
      } catch (const dravik::ReportError& e) {
        // A write error stays with the writer until it is closed: closing
        // raises the same error again, which has been said already.
        if (e.what() != failure) printError(e.what());
        reportWhole = false;
      }
      if (reportWhole) {
        errno = 0;
        if (tellSaved) std::cout << reportArgument << " was saved." << std::endl;
        if (!standardOutputWritten()) {
          printWarnings(host->warnings());
          return kFailed;
        }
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
    case dravik::RunOutcome::StoppedOutOfRange:
    case dravik::RunOutcome::StoppedEmptyCategory: {
      // Why the run stopped and its warnings are composed before the report
      // is called saved: once it is, nothing may turn the run into a failure.
      std::vector<std::string> texts;
      std::string said;
      bool composed = true;
      try {
        if (outcome != dravik::RunOutcome::Completed)
          texts.push_back(dravik::stopMessage(host->stop()));
        for (const std::string& line : host->warnings().lines()) texts.push_back(line);
        said = errorLines(texts);
      } catch (const std::bad_alloc&) {
        composed = false;
      }
      errno = 0;
      if (tellSaved) std::cout << reportArgument << " was saved." << std::endl;
      if (!standardOutputWritten()) return kFailed;
      if (composed)
        std::cerr << said;
      else
        std::fputs("dravik-convert: out of memory: what the run found to say cannot be shown\n",
                   stderr);
      return outcome == dravik::RunOutcome::Completed ? kCompleted : kStoppedByRule;
    }
    case dravik::RunOutcome::Cancelled:
      break;
  }
  printError("no file was chosen; nothing was done");
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Memory can run out anywhere, also while the arguments are read or a
  // message is composed: said without allocating.
  try {
    return runCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("dravik-convert: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fputs("dravik-convert: ", stderr);
    std::fputs(e.what(), stderr);
    std::fputs("\n", stderr);
  }
  return kFailed;
}
