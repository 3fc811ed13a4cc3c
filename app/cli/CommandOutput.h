// How the batch command speaks: its name before every message, its exit
// statuses, and standard output as the place a script reads the outcome.
#ifndef APP_CLI_COMMANDOUTPUT_H
#define APP_CLI_COMMANDOUTPUT_H

#include <string>
#include <vector>

namespace dravik {

inline constexpr const char* kProgram = "dravik-convert";

/// The command's exit statuses; an interrupted run ends with 128 + the signal.
enum ExitStatus { kCompleted = 0, kStoppedByRule = 1, kFailed = 2 };

/// The lines printError prints for `texts`, as one text: each after
/// "dravik-convert: ", with its control and invisible characters shown
/// (messages carry texts from the input file and from the command line, which
/// are never sent to the terminal as they are).
std::string errorLines(const std::vector<std::string>& texts);

/// Prints `text` as one line on standard error (errorLines).
void printError(const std::string& text);

/// Whether everything written to standard output so far has reached it; else
/// says why not on standard error. A line that could not be written there is a
/// failure of the command. The caller sets errno to 0 before it writes, so the
/// reason given is the write's.
bool standardOutputWritten();

}  // namespace dravik

#endif  // APP_CLI_COMMANDOUTPUT_H
