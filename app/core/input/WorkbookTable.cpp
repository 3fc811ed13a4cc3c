/*
 * Turns one worksheet into CSV text by pulling rows from an XlsxReader and pushing each cell's
 * text into a TableText, which holds the size bound. The first row delivered becomes the header
 * record, and the rows after it become the cases. Along the way it notes which columns hold texts
 * and counts the error cells, and after the last row it turns the counts into warnings on the
 * table's origin.
 */
#include "app/core/input/WorkbookTable.h"

#include <string>
#include <vector>

#include "app/core/input/InputError.h"
#include "app/core/input/StatKinds.h"
#include "app/core/input/XlsxReader.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// The text the run reads of a cell; empty for a missing value.
std::string_view cellText(const XlsxCell& cell, std::string& scratch) {
  // The view returned for a number points into `scratch` and the others into the cell, so it must
  // be used before the next call with the same `scratch` and before the reader moves on.
  switch (cell.kind) {
    case XlsxCellKind::Missing:
    case XlsxCellKind::Error:
      return {};
    case XlsxCellKind::Number:
      scratch = shortestNumberText(cell.number);
      return scratch;
    case XlsxCellKind::Text:
    case XlsxCellKind::Bool:
    case XlsxCellKind::Date:
      break;
  }
  return cell.text;
}

// A cell's place without the file's name ("Sheet1!C12"): the warning's place
// names the file.
std::string placeInFile(const std::filesystem::path& path, const std::string& place) {
  // "survey.xlsx: Sheet1!C12" becomes "Sheet1!C12"; a place that does not begin with the file's
  // name is returned whole.
  const std::string file = placeText(path, 0);
  return place.rfind(file, 0) == 0 ? place.substr(file.size()) : place;
}

}  // namespace

MadeTable workbookTable(const std::filesystem::path& path, std::string_view sheet,
                        std::uint64_t maxBytes) {
  XlsxReader reader(path, sheet, maxBytes);
  MadeTable table;
  TableOrigin& origin = table.origin;
  if (!reader.next())
    throw InputError(path, 0,
                     "the sheet " + quotedText(reader.sheetName()) +
                         " holds no value: its first row with values is the variables' labels");
  const int columns = reader.columnCount();
  TableText text(path, columns, maxBytes);
  std::string scratch;
  for (int c = 0; c < columns; ++c) text.field(cellText(reader.cell(c), scratch));
  text.endRecord();
  origin.headerLine = reader.rowNumber();
  // The reader delivers rows the file leaves out as rows of missing cells, so row numbers run on
  // without gaps: a header in row 3 puts case n in row 3 + n.
  origin.firstCaseLine = reader.rowNumber() + 1;
  // The flags start after the header is written, so that its labels, which are texts, do not mark
  // every column as text.
  origin.textColumns.assign(static_cast<std::size_t>(columns), 0);
  std::int64_t errors = 0;
  std::string firstError;
  while (reader.next()) {
    for (int c = 0; c < columns; ++c) {
      const XlsxCell& cell = reader.cell(c);
      if (cell.kind == XlsxCellKind::Text) origin.textColumns[static_cast<std::size_t>(c)] = 1;
      // The increment is reached only for an error cell, and its old value is 0 only once, so the
      // place kept is that of the first error in row order.
      if (cell.kind == XlsxCellKind::Error && errors++ == 0)
        firstError = placeInFile(path, reader.cellPlace(c)) + " (" + std::string(cell.text) + ")";
      text.field(cellText(cell, scratch));
    }
    text.endRecord();
  }
  if (errors > 0)
    origin.warnings.push_back(
        runWarning(WarningKind::ErrorCells, path, 0,
                   countText(errors, "cell holds an error value", "cells hold error values") +
                       ", read as missing; the first is " + firstError));
  // Asked for only after the last row, since the reader's count grows as rows are read.
  if (const std::int64_t uncached = reader.uncachedFormulas(); uncached > 0)
    origin.warnings.push_back(runWarning(
        WarningKind::UncachedFormulas, path, 0,
        countText(uncached, "cell holds a formula", "cells hold formulas") +
            " without a calculated value, read as missing; the first is " +
            placeInFile(path, reader.firstUncachedFormula()) +
            " (open and save the workbook in Excel or LibreOffice Calc to calculate them)"));
  origin.formatText = "Excel workbook, sheet " + quotedText(reader.sheetName());
  origin.form = InputForm{"xlsx", ',', "UTF-8"};
  table.text = text.take();
  return table;
}

}  // namespace dravik
