#include "app/core/frontend/WindowOptions.h"

namespace dravik {

namespace fs = std::filesystem;

void saveBesideReport(RunOptions& options, const SavedBeside& asked, const fs::path& report) {
  if (asked.table) {
    options.csvTable = TableDestination::besideReport(".csv");
    options.csvEncoding = CsvEncoding::Utf8WithBom;
  }
  if (asked.model)
    options.saveModel = TableDestination::besideReport(".model.json").fileFor(report);
  if (asked.workbook) options.workbook = TableDestination::besideReport(".xlsx").fileFor(report);
}

std::vector<fs::path> filesSavedBeside(const RunOptions& options, const fs::path& report) {
  std::vector<fs::path> files;
  if (options.csvTable && options.csvTable->kind != TableDestination::Kind::StandardOutput)
    files.push_back(options.csvTable->fileFor(report));
  if (options.saveModel) files.push_back(*options.saveModel);
  if (options.workbook) files.push_back(*options.workbook);
  return files;
}

void setMissingMarks(RunOptions& options, std::string_view field) {
  if (field.empty()) return;
  options.missing.marks = missingMarksFrom(field);
  options.missing.asked = true;
}

}  // namespace dravik
