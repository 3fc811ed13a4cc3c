// The batch command's command line: how its arguments are read, through the
// option table (app/core/frontend/OptionTable.h), and the help and usage-error
// texts.
#ifndef APP_CLI_COMMANDLINE_H
#define APP_CLI_COMMANDLINE_H

#include <string>
#include <vector>

#include "app/core/frontend/OptionTable.h"

namespace dravik {

/// A command line that cannot be run, as the command tells it.
struct UsageError {
  std::string message;      // the first line, after "dravik-convert: "
  bool showUsage = false;   // the usage line follows it
  bool suggestHelp = true;  // "Try 'dravik-convert --help' for more information." ends it
};

/// What a command line asks the command to do.
struct CommandLine {
  enum class Action {
    Run,      // a conversion run with `options`
    Help,     // -h, --help: the usage text on standard output
    Version,  // -V, --version: the version on standard output
    Refused,  // a usage error: `error` on standard error, exit status 2
  };
  Action action = Action::Run;
  CommandOptions options;
  UsageError error;
};

/// Reads the arguments after the program name, in the GNU manner: options and
/// operands in any order; "--" ends the options; "-" and "" are operands; a
/// long option's value follows "=" or is the next argument. The first -h or
/// -V, or the first faulty option, decides as it comes, whatever follows it;
/// the operands are counted only after that, and an option that means
/// something only beside another one (--csv-encoding, --unknown) is refused
/// last.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// The text of --help.
std::string usageText();

/// The whole text on standard error for a usage error.
std::string usageErrorText(const UsageError& error);

}  // namespace dravik

#endif  // APP_CLI_COMMANDLINE_H
