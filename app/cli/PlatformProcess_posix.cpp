// The process on Linux and other POSIX systems.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "app/cli/PlatformProcess.h"
#include "app/core/platform/PlatformFile.h"

namespace dravik {

// Leaves out the program's name at argv[0]. With argc 0 both ends of the range are argv, so the
// list is empty instead of running backwards.
std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

Utf8Console::Utf8Console() = default;

Utf8Console::~Utf8Console() = default;

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ProcessUsage processUsage() {
  ProcessUsage u;
  rusage usage{};
  // If the call fails, u goes back as it was constructed.
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    u.userSeconds = seconds(usage.ru_utime);
    u.systemSeconds = seconds(usage.ru_stime);
    u.minorFaults = usage.ru_minflt;
  }
  return u;
}

namespace {

// How long the run has to leave after an ending signal before the handler ends
// the process itself.
constexpr unsigned kGraceSeconds = 1;
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gSignal = 0;  // the first ending signal, 0 for none
// 1: the run has created the report; 2: the report is whole.
volatile std::sig_atomic_t gReportCreated = 0;
// The messages for each ending signal (index as in kEndingSignals), prepared
// before the handlers are installed.
std::array<std::string, 3> gInterruptedText;
std::string gIncompleteText;
std::string gCompleteText;
std::vector<std::string> gPlacedTexts;
volatile std::sig_atomic_t gFilesPlaced = 0;

// A number outside the list gives 0, so the result is a valid index into gInterruptedText whatever
// comes in.
int signalIndex(int signal) {
  for (std::size_t k = 0; k < kEndingSignals.size(); ++k)
    if (kEndingSignals[k] == signal) return static_cast<int>(k);
  return 0;
}

// Uses write(2) because it may be called inside a signal handler, where stdio may not. A short
// write goes on with the rest and EINTR tries again; another error, or 0 bytes taken, drops the
// text, as there is no one left to tell.
void writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs inside a handler, so it only writes texts composed beforehand and leaves by _exit, which
// runs no destructors and flushes no streams. The status follows the shell's custom: SIGINT,
// number 2, gives 130.
[[noreturn]] void endInterrupted() {
  const int signal = gSignal;
  removeNotedFiles();
  writeAll(gInterruptedText[static_cast<std::size_t>(signalIndex(signal))]);
  if (gReportCreated == 1) writeAll(gIncompleteText);
  if (gReportCreated == 2) {
    const std::size_t placed = static_cast<std::size_t>(gFilesPlaced);
    // With 2 files placed, texts 0 and 1 are written; the second bound keeps a larger count inside
    // the vector.
    for (std::size_t k = 0; k < placed && k < gPlacedTexts.size(); ++k) writeAll(gPlacedTexts[k]);
    writeAll(gCompleteText);
  }
  ::_exit(128 + signal);
}

extern "C" void onEndingSignal(int signal) {
  // gSignal still holds the first signal: SIGTERM after SIGINT ends with the message and status of
  // SIGINT.
  if (gSignal != 0) endInterrupted();  // asked twice
  gSignal = signal;
  ::alarm(kGraceSeconds);
}

extern "C" void onGraceOver(int) { endInterrupted(); }

}  // namespace

const char* dashReportAdvice() {
  return "to write the report to standard output give /dev/stdout, for a file of that name give "
         "./-";
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

void installInterruptHandlers(const std::string& interruptedBy, const std::string& incomplete,
                              const std::string& complete,
                              const std::vector<std::string>& placedTexts) {
  gCompleteText = complete;
  gPlacedTexts = placedTexts;
  for (std::size_t k = 0; k < kEndingSignals.size(); ++k)
    gInterruptedText[k] = interruptedBy + signalName(kEndingSignals[k]) + "\n";
  gIncompleteText = incomplete;
  // Ignored, a write beyond the file size limit fails with EFBIG, which the writing code can
  // report, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Most system calls that a handler interrupts are resumed, so the first signal does not show up
  // as a failed read or write.
  action.sa_flags = SA_RESTART;
  action.sa_handler = onEndingSignal;
  for (const int signal : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal already ignored at the start stays ignored, as SIGHUP is under nohup.
    if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  action.sa_handler = onGraceOver;
  sigaction(SIGALRM, &action, nullptr);
}

int interruptSignal() { return gSignal; }

void noteReportCreated() { gReportCreated = 1; }

void noteReportComplete() { gReportCreated = 2; }

void noteFilesPlaced(int placed) { gFilesPlaced = placed; }

// Blocks before it cancels the alarm: the other way round, a signal between the two steps would
// start a new grace period. A blocked signal stays pending, and gSignal keeps its value.
void holdInterrupts() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ::alarm(0);
}

}  // namespace dravik
