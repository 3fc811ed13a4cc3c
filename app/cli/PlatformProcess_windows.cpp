// The process on Windows.
#include <windows.h>

#include "app/cli/PlatformProcess.h"
// After windows.h, which they need.
#include <io.h>
#include <psapi.h>
#include <shellapi.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <utility>

namespace dravik {

// The narrow argv is in the ANSI code page and can lose characters, so the UTF-16 command line is
// split again and converted to UTF-8.
std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int a = 1; a < count; ++a) {
    // The length -1 makes the count include the terminating zero: "ab" gives 3. A failed
    // conversion gives 0; the text then has one character, which the resize removes, so an empty
    // argument holds the place and later ones keep their positions.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[a], -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[a], -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);  // the terminating zero
    arguments.push_back(std::move(text));
  }
  // The array and its strings are one block, freed by this one call.
  LocalFree(wide);
  return arguments;
}

Utf8Console::Utf8Console() {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so this asks whether either stream is a console;
  // the mode itself is not used.
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (!console) return;
  // Read before the change, for the destructor to put back; 0 there means nothing to restore.
  previous_ = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) SetConsoleOutputCP(previous_);
}

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

namespace {

// FILETIME counts 100-nanosecond ticks.
double seconds(const FILETIME& t) {
  // The halves are joined before the division: high 1 and low 0 are 4294967296 ticks, about 429.5
  // seconds.
  const auto ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7;
}

}  // namespace

ProcessUsage processUsage() {
  ProcessUsage u;
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    u.userSeconds = seconds(user);
    u.systemSeconds = seconds(kernel);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  // PageFaultCount takes in hard faults as well as soft ones.
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    u.minorFaults = memory.PageFaultCount;
  return u;
}

namespace {

// Ctrl+C and Ctrl+Break reach the run as on POSIX systems, without the grace
// period: the signal is recorded and the run leaves at its next progress report.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGBREAK};

volatile std::sig_atomic_t gSignal = 0;  // the first ending signal, 0 for none

// The C runtime sets a signal back to its default action before it calls the handler, and nothing
// installs it again: a second Ctrl+C ends the process.
extern "C" void onEndingSignal(int signal) { gSignal = signal; }

}  // namespace

const char* dashReportAdvice() {
  return "to show the report on the console give CON, for a file of that name give .\\-";
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGBREAK:
      return "SIGBREAK";
  }
  return "a signal";
}

// The texts go unused, since the handler here writes no message.
void installInterruptHandlers(const std::string&, const std::string&, const std::string&,
                              const std::vector<std::string>&) {
  for (const int signal : kEndingSignals) std::signal(signal, onEndingSignal);
}

int interruptSignal() { return gSignal; }

void noteReportCreated() {}

void noteReportComplete() {}

void noteFilesPlaced(int) {}

// Signals from here on are dropped, not kept pending as on POSIX systems; one recorded before
// stays in gSignal.
void holdInterrupts() {
  for (const int signal : kEndingSignals) std::signal(signal, SIG_IGN);
}

}  // namespace dravik
