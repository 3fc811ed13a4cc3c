// Excel workbooks (.xlsx) of sheets of typed cells, written with libxlsxwriter
// (built by scripts/build-xlsxwriter so that every number reads back as the
// same double, in every locale). Knows nothing of the results: a caller hands
// over the sheets, each as column names and a source of rows.
#ifndef APP_CORE_RESULTS_WORKBOOK_H
#define APP_CORE_RESULTS_WORKBOOK_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/output/OutputTarget.h"

namespace dravik {

/// The workbook as the run's messages name it; written by name, it is never
/// a device, a FIFO or a socket.
inline constexpr RunFile kWorkbookFile{"the workbook", "workbook", false, false, true};

/// Rows and columns of one Excel worksheet, the header row included (Excel's
/// own limits; a larger sheet opens cut off or not at all).
inline constexpr std::int64_t kWorkbookMaxRows = 1048576;
inline constexpr std::int64_t kWorkbookMaxColumns = 16384;

/// A sheet of `dataRows` rows below a header row and `columns` columns:
/// nullopt when it fits into a worksheet, else the message that says why not
/// and points to the CSV table, for refusing a run before it starts.
std::optional<std::string> workbookSizeProblem(std::int64_t dataRows, std::int64_t columns);

/// One cell: empty; a number cell holding the double (a not-a-number value is
/// written as an empty cell, which pandas and R read as missing); or a text
/// cell holding the UTF-8 text exactly (never taken for a formula, a date or a
/// number: "=1+1", "0012" and "11:14" stay texts).
using WorkbookCell = std::variant<std::monostate, double, std::string_view>;

/// The rows of one sheet below its header, handed out one at a time in order:
/// a large table is written without being held in memory.
class WorkbookRows {
 public:
  virtual ~WorkbookRows() = default;
  /// Puts the cells of the next row into `cells` (emptied first, its capacity
  /// kept) and returns true, or returns false after the last row. The texts the
  /// cells view stay valid until the next call.
  virtual bool next(std::vector<WorkbookCell>& cells) = 0;
};

/// A cell that holds its text, for tables built in memory.
using WorkbookValue = std::variant<std::monostate, double, std::string>;

/// The rows of a small table held in memory (a sheet of one row a variable).
class WorkbookTable : public WorkbookRows {
 public:
  explicit WorkbookTable(std::vector<std::vector<WorkbookValue>> rows);
  bool next(std::vector<WorkbookCell>& cells) override;

 private:
  std::vector<std::vector<WorkbookValue>> rows_;
  std::size_t next_ = 0;
};

/// One worksheet: its name (at most 31 characters, none of []:*?/\), the
/// names of its columns for the header row, its rows, and how many rows they
/// are (it decides whether the workbook needs ZIP64).
struct WorkbookSheet {
  std::string name;
  std::vector<std::string> columns;
  WorkbookRows& rows;
  std::int64_t rowCount = 0;
};

/// Above this many cells in all sheets the workbook is written with ZIP64
/// extensions: a worksheet's XML takes up to about 60 bytes a number cell, so
/// past some 70 million cells it outgrows the 4 GiB of a plain zip member.
/// Below, plain zip, which every reader opens.
inline constexpr std::int64_t kWorkbookZip64Cells = 40000000;

/// A workbook that cannot be written; what() names the file and says what
/// went wrong (the sheet and cell where a cell was refused).
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes the sheets, in order, as the workbook `file`:
///  - row 1 holds the column names as bold text cells and stays in view when
///    the sheet is scrolled (frozen); each column is wide enough for its name;
///  - then the rows, one worksheet row each; a row with fewer cells than
///    columns leaves the rest empty, a row with more is a WorkbookError.
/// Rows are streamed to a temporary file of the system's temporary folder
/// (libxlsxwriter's constant-memory mode): memory stays at one row whatever
/// the table's size. ZIP64 is used when the sheets hold more than
/// kWorkbookZip64Cells cells. Raises WorkbookError; a half-written `file` may
/// be left (saveWorkbook leaves none).
void writeWorkbook(const std::filesystem::path& file, std::span<const WorkbookSheet> sheets);

/// Writes the workbook to `target` through a temporary file in the target's
/// folder that is renamed over it once it is complete, so that a failure
/// leaves no half workbook and an existing file of that name intact.
void saveWorkbook(const std::filesystem::path& target, std::span<const WorkbookSheet> sheets);
/// The same for a target claimed before the run (OutputTarget, which refuses
/// a device: the library writes by name).
void saveWorkbook(OutputTarget& target, std::span<const WorkbookSheet> sheets);

}  // namespace dravik

#endif  // APP_CORE_RESULTS_WORKBOOK_H
