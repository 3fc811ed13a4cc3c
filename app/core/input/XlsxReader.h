// Excel workbooks (.xlsx) as input: one sheet read row by row as typed cells,
// streamed from the zip archive through expat, so that memory stays flat in
// the number of rows.
#ifndef APP_CORE_INPUT_XLSXREADER_H
#define APP_CORE_INPUT_XLSXREADER_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cost/Limits.h"

namespace dravik {

/// What a cell holds, as a sheet's reader delivers it.
enum class XlsxCellKind {
  Missing,  // an empty or absent cell, an empty text, a formula without a cached value
  Number,   // a number shown as a number (also one in a percentage or currency format)
  Text,     // a shared or inline string, or a formula's text result: never read as a number
  Bool,     // TRUE or FALSE (the text)
  Error,    // an error value such as #N/A or #DIV/0! (the text)
  Date,     // a number shown as a date or time, as ISO 8601 text, or a cell of type d
};

/// One cell of a row. `text` stays valid until the next call of
/// XlsxReader::next().
struct XlsxCell {
  XlsxCellKind kind = XlsxCellKind::Missing;
  /// Number: the value, as the file writes it (the same double, parsed
  /// exactly and without regard to the locale); Date: the day number the date
  /// was made from (0 for a cell of type d); 0 otherwise.
  double number = 0.0;
  /// Text: the text (UTF-8), rich-text runs joined, phonetic runs (furigana)
  /// left out, the escapes _xHHHH_ decoded; Bool: "TRUE" or "FALSE"; Error:
  /// the error's text ("#N/A"); Date: "2024-04-01", "11:14:00" or
  /// "2024-04-01T11:14:00" (XlsxDates.h); empty for Missing and Number.
  std::string_view text;
  /// Missing: the cell holds a formula whose value the file does not hold
  /// (a workbook written by a program that does not calculate): worth a warning.
  bool uncachedFormula = false;
};

/// The reference of a cell: "C12" for row 12 (1-based) and column 2 (0-based).
std::string cellReference(std::int32_t row, int column);

/// The letters of a column (0-based): "A", "Z", "AA", "XFD".
std::string columnLetters(int column);

/// One sheet of a workbook, read as a cursor of rows (as ResultsModel::Rows is):
///
///   XlsxReader sheet(path);              // the first worksheet; or (path, "Data")
///   while (sheet.next())
///     for (int c = 0; c < sheet.columnCount(); ++c) use(sheet.cell(c));
///
/// Rows: the first row delivered is the first row that holds a value (rows
/// above it that hold none are skipped: a table may start lower down); it is
/// the header. Then every row below it up to the last row that holds a value,
/// each once and in order: a row the file leaves out, or one whose cells are
/// all empty, between rows with values is a row of Missing cells (as openpyxl
/// and pandas read it: such a row is a case with every value missing); rows
/// after the last value are not rows of the table.
///
/// Columns: from column A, as many as the header reaches: up to its last
/// cell that holds a value. Every row has exactly columnCount() cells, Missing
/// where the file has none. A cell to the right of the header's last that
/// holds a value is refused with InputError (a value without a label is not
/// silently dropped, nor given a made-up label); empty cells there are
/// ignored.
///
/// Cells: their kinds as XlsxCellKind says; a number cell is a date when its
/// number format shows a date or time (XlsxDates.h: built-in ids, custom
/// codes, the workbook's 1904 system), else a number, also under a format
/// such as 0.00 or "001" that only shows it differently; a text is text
/// whatever it looks like ("001" stays "001").
///
/// Memory: the shared strings of the workbook are held whole (their text and
/// 8 bytes a string), the sheet's rows one at a time.
///
/// Messages name the file, the sheet and the cell, as cellPlace() gives them:
///   survey.xlsx: Sheet1!C12: the cell's number "1e999" is not a number a double holds
/// Every failure raises InputError (app/core/input/InputError.h): a file that
/// cannot be read, that is no workbook (an .xls, an .ods, a zip without
/// xl/workbook.xml), that is damaged (zip, XML, references out of order or
/// beyond Excel's 16,384 columns and 1,048,576 rows, a shared string that
/// is not there), or whose parts are larger than `maxBytes` unpacked
/// (ZipArchive.h).
class XlsxReader {
 public:
  /// Opens the workbook `path` and its sheet `sheet` (the name exactly, else
  /// without regard to the case of ASCII letters, as Excel compares sheet
  /// names), or the first worksheet (in the workbook's order, hidden or not)
  /// when `sheet` is empty; reads the
  /// workbook's sheets, relationships, styles and shared strings. No row is
  /// read yet. Raises InputError; for a sheet that is not there the message
  /// lists the workbook's sheets:
  ///   survey.xlsx: the workbook has no sheet named "Data"; its sheets are "Sheet1" and "集計"
  explicit XlsxReader(std::filesystem::path path, std::string_view sheet = {},
                      std::uint64_t maxBytes = kMaxInputBytes);
  ~XlsxReader();
  XlsxReader(const XlsxReader&) = delete;
  XlsxReader& operator=(const XlsxReader&) = delete;

  const std::filesystem::path& path() const;
  /// The workbook's sheets in its order (worksheets and chart sheets).
  const std::vector<std::string>& sheetNames() const;
  /// The sheet being read.
  const std::string& sheetName() const;
  /// Whether the workbook counts its days from 1904 (date1904).
  bool date1904() const;

  /// Moves to the next row: false after the last. Raises InputError for a
  /// damaged sheet or a value beyond the header's columns; after that it
  /// reads nothing more (false).
  bool next();
  /// The current row's number in the sheet (1-based, as Excel shows it).
  std::int32_t rowNumber() const;
  /// Cells in every row: the header's, fixed once the header has been read.
  int columnCount() const;
  /// The current row's cells, columnCount() of them.
  std::span<const XlsxCell> cells() const;
  const XlsxCell& cell(int column) const { return cells()[static_cast<std::size_t>(column)]; }

  /// Where a message about a cell of the current row points:
  /// "survey.xlsx: Sheet1!C12" (the sheet's name quoted as Excel quotes it
  /// where it needs to be: 'My data'!C12).
  std::string cellPlace(int column) const;
  /// The sheet's name as a cell reference gives it: Sheet1, 'My data'.
  const std::string& sheetPlace() const;

  /// The cells of the sheet read so far that hold a formula without a cached
  /// value (counted also beyond the table's rows and columns), and where the
  /// first of them is ("survey.xlsx: Sheet1!D7"; empty when there is none).
  std::int64_t uncachedFormulas() const;
  const std::string& firstUncachedFormula() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_XLSXREADER_H
