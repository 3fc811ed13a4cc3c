/*
 * Splits the missing-value marks, works out where the CSV table goes and saves a completed run's
 * tables. The CSV table comes first because its path is handed to the workbook step; a failure
 * there leaves the workbook unwritten.
 */
#include "app/core/RunOptions.h"

#include <new>

#include "app/core/RunMessages.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsWorkbook.h"

namespace dravik {

namespace fs = std::filesystem;

std::vector<std::string> missingMarksFrom(std::string_view list) {
  std::vector<std::string> marks;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (!item.empty()) marks.emplace_back(item);
    // The last item ends the loop before the prefix is removed: npos + 1 wraps to 0, which would
    // repeat that item forever. "NA,,-9" gives "NA" and "-9"; spaces are kept.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return marks;
}

fs::path TableDestination::fileFor(const fs::path& report) const {
  switch (kind) {
    case Kind::File:
      return path;
    case Kind::StandardOutput:
      break;
    case Kind::BesideReport: {
      fs::path besides = report;
      // Changes the copy in place: out.txt with ".csv" becomes out.csv.
      besides.replace_extension(path);
      return besides;
    }
  }
  return fs::path();
}

void saveResultsTables(const ResultsModel& results, const RunOptions& options,
                       const fs::path& input, const fs::path& report) {
  fs::path csvFile;  // the CSV table's file, which the workbook must not replace
  try {
    if (options.csvTable) {
      const TableDestination& table = *options.csvTable;
      if (table.kind == TableDestination::Kind::StandardOutput) {
        writeResultsCsv(binaryStandardOutput(), "standard output", results, options.csvEncoding);
      } else {
        csvFile = table.fileFor(report);
        saveResultsCsv(results, csvFile, options.csvEncoding, input, report);
      }
    }
  } catch (const std::bad_alloc& e) {
    throw TableError(failureMessage(e));
  }
  if (!options.workbook) return;
  try {
    // csvFile is still empty here when no CSV table was asked for or it went to standard output.
    saveResultsWorkbook(results, *options.workbook, input, report, csvFile);
  } catch (const std::bad_alloc& e) {
    throw WorkbookSaveError(failureMessage(e));
  }
}

}  // namespace dravik
