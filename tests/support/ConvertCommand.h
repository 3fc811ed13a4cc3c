// Runs the batch command as a program, for tests that check its exit status,
// standard output and standard error.
#ifndef TESTS_SUPPORT_CONVERTCOMMAND_H
#define TESTS_SUPPORT_CONVERTCOMMAND_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs dravik-convert (the DRAVIK_CONVERT path) with `arguments` (shell words)
/// in the directory `cwd`.
inline CommandResult convert(const TempDir& cwd, const std::string& arguments) {
  const std::filesystem::path out = cwd / ".stdout";
  const std::filesystem::path err = cwd / ".stderr";
  const std::string command = "cd '" + cwd.path().string() + "' && '" DRAVIK_CONVERT "' " +
                              arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readBytes(out);
  result.err = readBytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_CONVERTCOMMAND_H
