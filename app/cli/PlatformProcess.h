// What the batch command needs of the process and differs between Linux and
// Windows: its arguments as UTF-8, a console that shows UTF-8, whether standard
// error is a terminal, and the processor time and page faults so far.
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

}  // namespace dravik

#endif  // APP_CLI_PLATFORMPROCESS_H
