// Fuzz target: one whole conversion run on the input bytes.
//
// The input and the report live on a memory file system (/dev/shm where there
// is one), so the run goes through its real file code without touching a disk.
// Every input must end in an outcome or in one of the run's own errors (an
// input, report or library error, each derived from std::exception); whatever
// happens, the report is closed, holds whole CR LF lines of valid code page
// 932 and begins with the run header; a completed run also saves its results
// table as CSV, and no temporary table is ever left behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/report/ReportWriter.h"
#include "fuzz/MemoryRun.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::readAll;
using fuzzsupport::workDir;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "run property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(workDir() / "input.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::remove(workDir() / "report.txt");
  fs::remove(workDir() / "table.csv");

  // A completed run also saves its results table, so the CSV writer sees
  // every input that completes.
  dravik::RunOptions options;
  options.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "table.csv"));
  fuzzsupport::MemoryHost host;
  try {
    static_cast<void>(dravik::runConversion(host, options));
  } catch (const std::exception&) {
    // A malformed input, or an error of the computation: the message is the
    // front end's business; what matters here is what is left on the disk.
  }
  try {
    host.writer.close();
  } catch (const std::exception&) {
    fail("closing the report failed on a memory file system");
  }

  // The input, the report and a completed run's table: no temporary table is left.
  for (const auto& entry : fs::directory_iterator(workDir())) {
    const std::string name = entry.path().filename().string();
    if (name != "input.txt" && name != "report.txt" && name != "table.csv")
      fail(("a file besides the input, the report and the table was left: " + name).c_str());
  }
  if (const char* fault = fuzzsupport::reportFault(readAll(workDir() / "report.txt"))) fail(fault);
  return 0;
}
