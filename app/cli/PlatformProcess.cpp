/*
 * Gives the batch command its arguments as UTF-8, a console that shows UTF-8, a terminal test and
 * the process's usage. The _WIN32 macro selects one of two sets of definitions, POSIX first and
 * Windows second. Utf8Console holds the only state kept between calls, the code page to restore,
 * so the functions need no order among themselves. A usage query that fails leaves its fields at
 * zero.
 */
#include "app/cli/PlatformProcess.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace dravik {

#ifndef _WIN32

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the range's
  // begin past its end.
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
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    u.userSeconds = seconds(usage.ru_utime);
    u.systemSeconds = seconds(usage.ru_stime);
    u.minorFaults = usage.ru_minflt;
  }
  return u;
}

#else  // _WIN32

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int a = 1; a < count; ++a) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[a], -1, nullptr, 0, nullptr, nullptr);
    // The length includes the terminating zero, as -1 was passed for the input: "ab" gives 3. A
    // failed conversion gives 0; one byte is still reserved, so that the resize below cannot wrap
    // under zero.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[a], -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);  // the terminating zero
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

Utf8Console::Utf8Console() {
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                       GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (!console) return;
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
  // The high half must be widened before the shift: high 1 and low 0 are 4294967296 ticks, about
  // 429.5 seconds.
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
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
    u.minorFaults = memory.PageFaultCount;
  return u;
}

#endif  // _WIN32

}  // namespace dravik
