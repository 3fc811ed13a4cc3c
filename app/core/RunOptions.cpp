#include "app/core/RunOptions.h"

#include <new>

#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsWorkbook.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik {

namespace fs = std::filesystem;

fs::path TableDestination::fileFor(const fs::path& report) const {
  switch (kind) {
    case Kind::File:
      return path;
    case Kind::StandardOutput:
      break;
    case Kind::BesideReport: {
      fs::path besides = report;
      besides.replace_extension(path);
      return besides;
    }
  }
  return fs::path();
}

bool RunOutputs::locksUnsupported() const {
  for (const std::optional<OutputTarget>* target : {&csvTable, &workbook, &model})
    if (*target && (*target)->locksUnsupported()) return true;
  return false;
}

void claimRunOutputs(RunOutputs& outputs, const RunOptions& options, const fs::path& input,
                     const fs::path& report) {
  fs::path csvFile;  // the CSV table's file, which the workbook must not replace
  if (options.csvTable && options.csvTable->kind != TableDestination::Kind::StandardOutput) {
    csvFile = options.csvTable->fileFor(report);
    refuseTableOverFiles(csvFile, input, report);
  }
  if (options.workbook) refuseWorkbookOverFiles(*options.workbook, input, report, csvFile);
  // Renamed over the model the run converts with, a table or workbook would
  // end that model: the fitted conversion would be gone.
  if (options.applyModel) {
    if (!csvFile.empty() && namesSameFile(csvFile, *options.applyModel))
      throw TableError(appliedModelRefusal(RunFile::Table, csvFile));
    if (options.workbook && namesSameFile(*options.workbook, *options.applyModel))
      throw WorkbookSaveError(appliedModelRefusal(RunFile::Workbook, *options.workbook));
  }
  if (!csvFile.empty()) outputs.csvTable.emplace(RunFile::Table, csvFile).claim();
  if (options.workbook) outputs.workbook.emplace(RunFile::Workbook, *options.workbook).claim();
  if (options.saveModel) outputs.model.emplace(RunFile::Model, *options.saveModel).claim();
}

void saveResultsTables(const ResultsModel& results, const RunOptions& options, RunOutputs& outputs,
                       const std::function<void()>& poll) {
  try {
    if (options.csvTable) {
      if (options.csvTable->kind == TableDestination::Kind::StandardOutput)
        writeResultsCsv(binaryStandardOutput(), "standard output", results, options.csvEncoding,
                        poll);
      else
        saveResultsCsv(results, *outputs.csvTable, options.csvEncoding, poll);
    }
  } catch (const std::bad_alloc& e) {
    throw TableError(failureMessage(e));
  }
  if (!options.workbook) return;
  if (poll) poll();  // an interrupt leaves the workbook as it was
  try {
    saveResultsWorkbook(results, *outputs.workbook);
  } catch (const std::bad_alloc& e) {
    throw WorkbookSaveError(failureMessage(e));
  }
}

}  // namespace dravik
