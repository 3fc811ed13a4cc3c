// What the fuzz targets that run a whole conversion share: a folder on a
// memory file system (/dev/shm where there is one) for the input, the report
// and the table, a host that runs there, and the properties every report has.
#ifndef FUZZ_MEMORYRUN_H
#define FUZZ_MEMORYRUN_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "app/core/ConversionRun.h"
#include "app/core/frontend/RecordingHost.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/text/TextCodec.h"

namespace fuzzsupport {

namespace fs = std::filesystem;

/// The process's own folder, made empty on first use (an earlier process of
/// the same id, and Wine reuses ids soon, may have left files in it) and
/// removed when the process ends normally; one that crashed leaves it, with
/// the files of the input that made it crash.
inline const fs::path& workDir() {
  struct Folder {
    fs::path path;
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder dir{[] {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("dravik-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }()};
  return dir.path;
}

inline std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// A host for runs on workDir()'s input.txt and report.txt; what a completed
/// run saves besides is the target's choice (RunOptions).
class MemoryHost : public dravik::PathHost {
 public:
  MemoryHost() : PathHost(workDir() / "input.txt", workDir() / "report.txt") {}
  dravik::ReportWriter& createReport(const fs::path& path, int inputFd) override {
    writer.open(path, inputFd);
    return writer;
  }
  void disableGo() override {}
  void closeWindow() override {}
  dravik::ReportWriter writer;
};

/// What is wrong with the bytes of a closed report, or nullptr when nothing
/// is: whatever way its run ended, a report begins with the run header and
/// holds whole CR LF lines of valid code page 932.
inline const char* reportFault(std::string_view report) {
  if (report.rfind("Data file...", 0) != 0) return "the report does not begin with its header";
  if (report.size() < 2 || report.compare(report.size() - 2, 2, "\r\n") != 0)
    return "the report does not end with a whole line";
  const dravik::DecodedText decoded = dravik::decodeInput(std::string(report));
  if (!decoded.valid || decoded.encoding != dravik::TextEncoding::Cp932)
    return "the report is not code page 932";
  for (std::size_t i = 0; i < report.size(); ++i) {
    const bool cr = report[i] == '\r', lf = report[i] == '\n';
    if (cr && (i + 1 == report.size() || report[i + 1] != '\n')) return "a CR without LF";
    if (lf && (i == 0 || report[i - 1] != '\r')) return "an LF without CR";
  }
  return nullptr;
}

}  // namespace fuzzsupport

#endif  // FUZZ_MEMORYRUN_H
