// Fuzz target: one whole conversion run on the input bytes read as a CSV file
// (kinds inferred, levels named by their texts), and, when it completes, its
// model applied to the same bytes.
//
// Every input must end in an outcome or in one of the run's own errors; the
// report is closed, holds whole CR LF lines of valid code page 932 and begins
// with the run header; no temporary file is left; a completed run's model,
// applied to the very input it was fitted on, completes too and gives the
// same results table byte for byte (columns matched by label, fields by level
// text).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/frontend/RecordingHost.h"
#include "fuzz/MemoryRun.h"
#include "fuzz/TableRun.h"

namespace {

namespace fs = std::filesystem;
using fuzzsupport::readAll;
using fuzzsupport::workDir;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "CSV run property broken: %s\n", what);
  std::abort();
}

// One run of workDir()'s input.csv with `options`; its outcome, or nullopt
// for one of the run's errors. The report is closed and checked.
std::optional<dravik::RunOutcome> run(const dravik::RunOptions& options, const char* report) {
  return fuzzsupport::tableRun(workDir() / "input.csv", options, report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"report.txt", "applied.txt", "table.csv", "applied.csv", "model.json"})
    fs::remove(workDir() / name);
  {
    std::ofstream out(workDir() / "input.csv", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  dravik::RunOptions fitting;
  fitting.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "table.csv"));
  fitting.save(dravik::kModelOutput, dravik::OutputPlace::file(workDir() / "model.json"));
  const std::optional<dravik::RunOutcome> fitted = run(fitting, "report.txt");
  for (const auto& entry : fs::directory_iterator(workDir())) {
    const std::string name = entry.path().filename().string();
    if (name != "input.csv" && name != "report.txt" && name != "table.csv" && name != "model.json")
      fail(("a file besides the run's own was left: " + name).c_str());
  }
  if (fitted != dravik::RunOutcome::Completed) return 0;

  dravik::RunOptions applying;
  applying.applyModel = workDir() / "model.json";
  applying.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "applied.csv"));
  if (run(applying, "applied.txt") != dravik::RunOutcome::Completed)
    fail("the model of a completed run did not convert its own input");
  if (readAll(workDir() / "applied.csv") != readAll(workDir() / "table.csv"))
    fail("the model gave its own input another table");
  return 0;
}
