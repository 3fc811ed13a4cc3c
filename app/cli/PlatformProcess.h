// What the batch command needs of the process and differs between Linux and
// Windows: its arguments as UTF-8, a console that shows UTF-8, whether standard
// error is a terminal, the processor time and page faults so far, and the
// signals that interrupt a run. One source file per system implements it
// (PlatformProcess_posix.cpp, PlatformProcess_windows.cpp), chosen by CMake.
#ifndef APP_CLI_PLATFORMPROCESS_H
#define APP_CLI_PLATFORMPROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

/// The command-line arguments after the program name, as UTF-8. On Linux these
/// are argv's bytes; on Windows the UTF-16 command line, so that a name in any
/// script arrives whole instead of through the ANSI code page.
std::vector<std::string> programArguments(int argc, char** argv);

/// While it lives, a Windows console that the program writes to shows UTF-8
/// (the messages name files in UTF-8); the console's code page is restored
/// after. Does nothing on Linux and where the output is no console.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned previous_ = 0;
};

/// True when standard error is a terminal (a console on Windows).
bool standardErrorIsTerminal();

/// Processor time of the process so far, in the program and in the system,
/// and its page faults that needed no disk (on Windows: all its page faults).
struct ProcessUsage {
  double userSeconds = 0;
  double systemSeconds = 0;
  std::int64_t minorFaults = 0;
};
/// The usage so far, or zeros when the system does not tell.
ProcessUsage processUsage();

/// Interrupts. SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and
/// SIGBREAK: Ctrl+C and Ctrl+Break) end the run. The handler only records the
/// signal; the run sees it at its next progress report (interruptSignal, at
/// least every 65536 cases and at every stage) and leaves by an exception,
/// flushing its buffered report lines on the way out. A stage that reports no
/// progress for a while (the eigen-decomposition of a large variable) must not
/// hold the exit hostage: on POSIX systems, if the run has not left within a
/// second of the signal, or a second signal comes, the handler itself writes
/// `interruptedBy` followed by the signal's name and a line end, then
/// `incomplete` if the report was created (noteReportCreated), on standard
/// error, and ends the process with status 128 + the signal. The report then
/// holds the lines handed to the system before, without those still in the
/// buffer, which is what `incomplete` says of it either way. The texts are
/// kept from here on: a handler may call only write and _exit.
///
/// Also ignores SIGXFSZ on POSIX systems: a file-size limit makes a write fail
/// with EFBIG, reported like any write error, instead of killing the process
/// with a report cut mid-line. A signal ignored when the command started
/// (nohup, a background job) stays ignored.
/// `complete` takes the place of `incomplete` once the report is whole
/// (noteReportComplete), after the first `placed` texts of `placedTexts` (one
/// a file saved beside the report, in the order they are saved; empty for
/// one on standard output) for the files in place (noteFilesPlaced); the
/// handler also removes the temporary files the run noted (removeNotedFiles),
/// so that an ending by the handler leaves none.
void installInterruptHandlers(const std::string& interruptedBy, const std::string& incomplete,
                              const std::string& complete,
                              const std::vector<std::string>& placedTexts);
/// The first ending signal that has come, or 0 for none.
int interruptSignal();
/// The run has created the report: an ending by the handler says it is incomplete.
void noteReportCreated();
/// The report is whole and handed to the system: an ending by the handler
/// says so, and that the files saved after it were not all saved.
void noteReportComplete();
/// `placed` of the files saved beside the report are in place: an ending by
/// the handler names them.
void noteFilesPlaced(int placed);
/// The run is over: later ending signals wait until the command ends (on
/// Windows they are ignored), and the grace period no longer runs.
void holdInterrupts();
/// "SIGINT", "SIGTERM", "SIGHUP" or "SIGBREAK"; "a signal" for any other.
const char* signalName(int signal);

/// What to give as REPORT instead of "-", which would be a file of that
/// name: on Linux /dev/stdout for standard output and ./- for such a file; on
/// Windows, which has no name for standard output, CON for the console and
/// .\- for the file.
const char* dashReportAdvice();

}  // namespace dravik

#endif  // APP_CLI_PLATFORMPROCESS_H
