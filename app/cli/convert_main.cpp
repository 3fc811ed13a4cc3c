// dravik-convert INPUT REPORT: one conversion run from the command line, the
// same run the window's GO button performs, with the two paths in place of
// the two file dialogs; on request it also saves the results table as CSV.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "app/cli/BatchRun.h"
#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "app/cli/PlatformProcess.h"

namespace {

// What the command line asks for, done: the run, or the help, the version or
// a usage error in place of it.
int runCommand(int argc, char** argv) {
  const dravik::Utf8Console console;
  const dravik::CommandLine line = dravik::parseCommandLine(dravik::programArguments(argc, argv));
  switch (line.action) {
    case dravik::CommandLine::Action::Run:
      break;
    case dravik::CommandLine::Action::Help:
      errno = 0;
      std::cout << dravik::usageText();
      return dravik::standardOutputWritten() ? dravik::kCompleted : dravik::kFailed;
    case dravik::CommandLine::Action::Version:
      errno = 0;
      std::cout << dravik::kProgram << " " << DRAVIK_VERSION << '\n';
      return dravik::standardOutputWritten() ? dravik::kCompleted : dravik::kFailed;
    case dravik::CommandLine::Action::Refused:
      std::cerr << dravik::usageErrorText(line.error);
      return dravik::kFailed;
  }
  return dravik::runBatch(line.options);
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
  return dravik::kFailed;
}
