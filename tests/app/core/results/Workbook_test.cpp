#include "app/core/results/Workbook.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/platform/PlatformFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::WorkbookError;
using dravik::WorkbookSheet;
using dravik::WorkbookTable;
using dravik::WorkbookValue;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

TEST(Workbook, SizeProblemAtExcelsLimits) {
  struct Case {
    std::int64_t rows;
    std::int64_t columns;
    bool fits;
  };
  const Case cases[] = {
      {0, 1, true},        {1048575, 16384, true},  // the header row makes 1,048,576
      {1048576, 1, false}, {1, 16385, false},      {2000000, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.columns) + " columns");
    const std::optional<std::string> problem = dravik::workbookSizeProblem(c.rows, c.columns);
    EXPECT_EQ(problem.has_value(), !c.fits);
    if (problem) {
      // Both counts are matched as plain digits followed by fixed plurals: {1048576, 1} must read
      // "1048576 cases and 1 columns", so digit grouping or a singular form fails here.
      EXPECT_NE(problem->find(std::to_string(c.rows) + " cases and " + std::to_string(c.columns) +
                              " columns"),
                std::string::npos)
          << *problem;
      EXPECT_NE(problem->find("--csv"), std::string::npos) << *problem;
    }
  }
}

/// Saves one sheet of `rows` under `columns` to `target`, and returns the
/// message of the WorkbookError it raised (empty when none).
std::string saveOneSheet(const fs::path& target, std::string sheetName,
                         std::vector<std::string> columns,
                         std::vector<std::vector<WorkbookValue>> rows) {
  // A named local, because the rows must still be alive while saveWorkbook reads them through the
  // sheet.
  WorkbookTable table(std::move(rows));
  const std::vector<WorkbookSheet> sheets = {{std::move(sheetName), std::move(columns), table, 1}};
  try {
    dravik::saveWorkbook(target, sheets);
  } catch (const WorkbookError& e) {
    return e.what();
  }
  return "";
}

TEST(Workbook, RefusedCellsNameTheFileAndTheCellAndLeaveTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::string sheet;
    std::vector<std::vector<WorkbookValue>> rows;
    std::string message;  // a part of the message after the file's name
  };
  // The header is row 1, so the first data row is row 2: a bad second cell there is B2, and one in
  // the next data row is B3. The 32,768 characters are one above the limit.
  const Case cases[] = {
      {"a text that is not UTF-8",
       "Results",
       {{1.0, std::string("ab\xff")}},
       "sheet \"Results\", cell B2: the text is not UTF-8"},
      {"a text above Excel's 32,767 characters",
       "Results",
       {{1.0}, {2.0, std::string(32768, 'x')}},
       "sheet \"Results\", cell B3: "},
      {"more cells than columns",
       "Results",
       {{1.0, 2.0, 3.0}},
       "row 2 of the sheet \"Results\" has 3 cells for 2 columns"},
      {"a sheet name Excel refuses", "a/b", {{1.0}}, "the sheet name \"a/b\" is not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = dir / "out.xlsx";
    // Known old contents make any write to the target before the refusal visible.
    writeBytes(target, "the old workbook");
    const std::string message = saveOneSheet(target, c.sheet, {"id", "value"}, c.rows);
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this prefix.
    EXPECT_EQ(message.rfind("cannot write the workbook \"" + dravik::pathText(target) + "\": ", 0),
              0u)
        << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(readBytes(target), "the old workbook");
    // Nothing left behind: only the old file is in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

#ifdef __linux__
/// The descriptors this process has open.
std::ptrdiff_t openDescriptors() {
  // The listing itself holds a descriptor while it is counted, so only the difference between two
  // counts means anything.
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

TEST(Workbook, FailureMidwayClosesTheStreamedSheets) {
  // Two sheets streamed to temporary files, the second refused in its second
  // row: both temporary files must be closed, not left open until exit.
  TempDir dir;
  WorkbookTable first({{1.0}, {2.0}});
  WorkbookTable second({{1.0}, {std::string("\xff")}});
  const std::vector<WorkbookSheet> sheets = {{"One", {"x"}, first, 2}, {"Two", {"x"}, second, 2}};
  // Counted once the folder and the tables exist, so that a difference comes from the save alone.
  const std::ptrdiff_t before = openDescriptors();
  EXPECT_THROW(dravik::saveWorkbook(dir / "out.xlsx", sheets), WorkbookError);
  EXPECT_EQ(openDescriptors(), before);
}
#endif

TEST(Workbook, FolderThatCannotBeWrittenIsNamed) {
  TempDir dir;
  const fs::path target = dir / "missing folder" / "out.xlsx";
  const std::string message = saveOneSheet(target, "Results", {"id"}, {{1.0}});
  // Only the start is compared, because the reason after the last colon is left open.
  EXPECT_EQ(message.rfind("cannot create the workbook \"" + dravik::pathText(target) +
                              "\": a temporary file in its folder cannot be created: ",
                          0),
            0u)
      << message;
  EXPECT_FALSE(fs::exists(target));
}

TEST(Workbook, SavedOverAnExistingFileAsAZipPackage) {
  TempDir dir;
  const fs::path target = dir / "\xe7\xb5\x90\xe6\x9e\x9c.xlsx";  // 結果.xlsx: a Japanese name
  writeBytes(target, "the old workbook");
  EXPECT_EQ(saveOneSheet(target, "Results", {"id", "value"}, {{std::string("a"), 0.5}}), "");
  const std::string bytes = readBytes(target);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));  // a zip file's first header
  // One entry means that the new file took the old one's place under the same Japanese name, with
  // no second file under a garbled name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The progress of writing counts the rows as they are written, every 4,096
// and once all are, as one part in six of the workbook's work (the library's
// packing at the close is the rest); a progress that raises stops the
// writing and leaves no file.
TEST(Workbook, ProgressCountsTheRowsAndCanStopTheWriting) {
  TempDir dir;
  std::vector<std::vector<dravik::WorkbookValue>> rows(10000, {1.5});
  WorkbookTable table(rows);
  const std::vector<WorkbookSheet> sheets = {{"Results", {"x"}, table, 10000}};
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  dravik::writeWorkbook(dir / "out.xlsx", sheets, [&](std::int64_t done, std::int64_t total) {
    seen.emplace_back(done, total);
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                      {4096, 60000}, {8192, 60000}, {10000, 60000}}));

  WorkbookTable again(rows);
  const std::vector<WorkbookSheet> stopped = {{"Results", {"x"}, again, 10000}};
  struct Stop {};
  EXPECT_THROW(dravik::writeWorkbook(dir / "stopped.xlsx", stopped,
                                     [](std::int64_t, std::int64_t) { throw Stop{}; }),
               Stop);
  EXPECT_FALSE(fs::exists(dir / "stopped.xlsx"));
}

}  // namespace
