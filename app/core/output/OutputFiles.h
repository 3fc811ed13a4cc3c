// The files of one run as its messages name them, the errors of the report
// and of the files saved beside it, and the words for what goes wrong with any
// of them.
#ifndef APP_CORE_OUTPUT_OUTPUTFILES_H
#define APP_CORE_OUTPUT_OUTPUTFILES_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dravik {

/// One file of a run, as its messages name it. The input and the report are
/// here; each format saved beside the report names its own file (kTableFile,
/// kWorkbookFile, kModelFile).
struct RunFile {
  const char* name;       // "the results table": how a message names the file
  const char* noun;       // "table": "choose another name for the table"
  bool isInput = false;   // a refusal over it says the input was left unchanged
  bool isReport = false;  // its failures are ReportError, not OutputError
  /// Its writer opens it by name: a device, a FIFO or a socket cannot be it.
  bool writtenByName = false;
};

inline constexpr RunFile kInputFile{"the input data file", "input", true};
inline constexpr RunFile kReportFile{"the report file", "report", false, true};

/// A report file that cannot be created, written or closed, or a report path
/// that must not be used; what() names the file and says what went wrong.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A file saved beside the report (the results table, the workbook, the model
/// file) that cannot be saved, or a path for one that must not be used;
/// what() names the file and says what went wrong, file() which it is.
class OutputError : public std::runtime_error {
 public:
  OutputError(const RunFile& file, const std::string& message)
      : std::runtime_error(message), file_(&file) {}
  const RunFile& file() const { return *file_; }

 private:
  const RunFile* file_;
};

/// The refusal of `path` as the run's `role` file because it is the run's
/// `other` file, e.g.
///   the report file "in.txt" is the input data file itself; choose another
///   name for the report (the input file was left unchanged)
std::string sameFileRefusal(const RunFile& role, const std::filesystem::path& path,
                            const RunFile& other);

/// The refusal of `path` as the run's `role` file because it is the model
/// file the run converts with (--apply), e.g.
///   the results table "m.json" is the model file to convert with; choose
///   another name for the table
std::string appliedModelRefusal(const RunFile& role, const std::filesystem::path& path);

/// "cannot ACTION FILE "PATH": REASON", e.g. cannot write the results table
/// "out.csv": No space left on device.
std::string fileFailureText(const RunFile& role, std::string_view action,
                            const std::filesystem::path& path, std::string_view reason);

/// The refusal of `path` as the run's `role` file because another run holds
/// its lock, e.g.
///   the results table "t.csv" is being written by another run; wait for it to
///   end or choose another name for the table (the file was left unchanged)
/// `openElsewhere`: the system says that another program holds it open
/// (Windows): "... is open in another program; close it there or choose ...".
std::string busyRefusal(const RunFile& role, const std::filesystem::path& path, bool openElsewhere);

/// Raises the error of the run's `role` file with the text `message`:
/// ReportError for the report, OutputError for a file saved beside it.
[[noreturn]] void raiseFileError(const RunFile& role, const std::string& message);

}  // namespace dravik

#endif  // APP_CORE_OUTPUT_OUTPUTFILES_H
