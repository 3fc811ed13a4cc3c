// A whole run of a file its reader took (a workbook, an SPSS or Stata file),
// for the targets of those readers: the run of that file and its model
// applied to it end as a CSV file's do (fuzz_csv_input).
#ifndef FUZZ_TABLERUN_H
#define FUZZ_TABLERUN_H

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/frontend/RecordingHost.h"
#include "fuzz/MemoryRun.h"

namespace fuzzsupport {

[[noreturn]] inline void tableRunFails(const char* what) {
  std::fprintf(stderr, "table run property broken: %s\n", what);
  std::abort();
}

// One run of `input` with `options`; its outcome, or nullopt for one of the
// run's errors. The report, when created, is closed and checked.
inline std::optional<dravik::RunOutcome> tableRun(const fs::path& input,
                                                  const dravik::RunOptions& options,
                                                  const char* report) {
  dravik::PathHost host(input, workDir() / report);
  std::optional<dravik::RunOutcome> outcome;
  try {
    outcome = dravik::runConversion(host, options);
  } catch (const std::exception&) {
    // A file the run refuses: the message is the front end's business.
  }
  try {
    host.writer().close();
  } catch (const std::exception&) {
    tableRunFails("closing the report failed on a memory file system");
  }
  if (host.reportCreated())
    if (const char* fault = reportFault(readAll(workDir() / report))) tableRunFails(fault);
  return outcome;
}

/// Converts `input` saving its table and model; when that completes, its
/// model applied to the same file must complete with the same table.
inline void checkTableRun(const fs::path& input) {
  for (const char* name : {"report.txt", "applied.txt", "table.csv", "applied.csv", "model.json"})
    fs::remove(workDir() / name);
  dravik::RunOptions fitting;
  fitting.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "table.csv"));
  fitting.save(dravik::kModelOutput, dravik::OutputPlace::file(workDir() / "model.json"));
  if (tableRun(input, fitting, "report.txt") != dravik::RunOutcome::Completed) return;
  dravik::RunOptions applying;
  applying.applyModel = workDir() / "model.json";
  applying.save(dravik::kCsvOutput, dravik::OutputPlace::file(workDir() / "applied.csv"));
  if (tableRun(input, applying, "applied.txt") != dravik::RunOutcome::Completed)
    tableRunFails("the model of a completed run did not convert its own input");
  if (readAll(workDir() / "applied.csv") != readAll(workDir() / "table.csv"))
    tableRunFails("the model gave its own input another table");
}

}  // namespace fuzzsupport

#endif  // FUZZ_TABLERUN_H
