// The sheet of an open workbook, streamed: rows and cells as expat parses them,
// each row handed to the reader's cursor.
#include <string>
#include <utility>

#include "app/core/input/XlsxReader.h"
#include "app/core/input/XlsxState.h"

namespace dravik {

using namespace xlsx;

// Turns the XML events of a sheet into rows, one for each call of next(). When no row waits,
// next() runs the parser; its events pass through startElement, characters and endElement, which
// gather a row's cells in rowCells and their text in rowText, until endRow pauses the parse.
// next() then hands out the empty rows of the gap before that row, and after them the row itself.
// The first row with a value is the header and fixes the width for the rest of the sheet. rowCells
// and rowText must stay untouched until their row is delivered, so next() doesn't parse while
// readyWaiting is set.
void XlsxReader::State::startElement(std::string_view name, const char** attributes) {
  if (inCell) {
    if (name == "v") {
      inValue = true;
      hasValue = true;
    } else if (name == "f") {
      hasFormula = true;
    } else if (name == "is") {
      inInline = true;
    } else if (inInline && name == "rPh") {
      // While the depth is above zero, a <t> belongs to a phonetic run and is passed over, so the
      // reading aid does not end up in the cell's text.
      ++phoneticDepth;
    } else if (inInline && phoneticDepth == 0 && name == "t") {
      inInlineText = true;
    }
  } else if (inRow) {
    if (name == "c") startCell(attributes);
  } else if (inSheetData) {
    if (name == "row") startRow(attributes);
  } else if (name == "sheetData") {
    inSheetData = true;
  }
}

void XlsxReader::State::endElement(std::string_view name) {
  if (inCell) {
    if (name == "v") {
      inValue = false;
    } else if (name == "t") {
      inInlineText = false;
    } else if (name == "rPh" && phoneticDepth > 0) {
      --phoneticDepth;
    } else if (name == "is") {
      inInline = false;
    } else if (name == "c") {
      endCell();
    }
  } else if (inRow) {
    if (name == "row") endRow();
  } else if (inSheetData && name == "sheetData") {
    inSheetData = false;
  }
}

// The parser may hand over one text in several pieces, so each piece is appended; startCell
// empties both buffers.
void XlsxReader::State::characters(std::string_view text) {
  if (inValue)
    value += text;
  else if (inInlineText)
    inlineText += text;
}

void XlsxReader::State::startRow(const char** attributes) {
  // A row without a number follows the one before it; parsedRow starts at 0, so the first such row
  // is row 1.
  std::int32_t row = parsedRow + 1;
  if (const char* r = xmlAttribute(attributes, "r")) {
    const std::optional<long long> number = parseInteger(r);
    if (!number || *number < 1 || *number > kMaxRows)
      failRow("the row number " + quotedText(r) + " is not a row of a sheet (1 to 1048576)");
    row = static_cast<std::int32_t>(*number);
  }
  // A repeated number is refused too. endRow subtracts row numbers to size a gap and relies on
  // them rising.
  if (row <= parsedRow)
    failRow("row " + std::to_string(row) + " comes after row " + std::to_string(parsedRow) +
            ": the rows of a sheet must be in order");
  // Reached only by a row without a number after row 1048576; a written number has been checked
  // above.
  if (row > kMaxRows) failRow("a row follows row 1048576, the last row of a sheet");
  parsedRow = row;
  inRow = true;
  // With -1, a first cell without a reference falls on column 0, and endRow can tell that no value
  // was found.
  lastColumn = -1;
  lastValueColumn = -1;
  rowCells.clear();
  // The texts of the row delivered last may be views into rowText, so they end here at the latest.
  rowText.clear();
}

void XlsxReader::State::endRow() {
  inRow = false;
  // Returning without a pause lets the parse run on to the next row with a value. Empty rows after
  // the last such row are therefore never delivered.
  if (lastValueColumn < 0) return;  // a row without values: part of a gap, or after the table
  if (!headerRead) {
    headerRead = true;
    headerRow = parsedRow;
    width = lastValueColumn + 1;
    emptyRowsBefore = 0;
  } else {
    // With values in row 3 and next in row 7 this is 7 - 3 - 1 = 3, for rows 4, 5 and 6.
    emptyRowsBefore = parsedRow - lastValueRow - 1;
  }
  lastValueRow = parsedRow;
  readyRow = parsedRow;
  readyWaiting = true;
  parser->pause();
}

void XlsxReader::State::startCell(const char** attributes) {
  // The cell's reference, type and format, in one pass over its attributes
  // (names of one letter, without a prefix): every cell of a sheet comes here.
  const char* r = nullptr;
  const char* t = nullptr;
  const char* s = nullptr;
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const char* name = a[0];
    if (name[0] == '\0' || name[1] != '\0') continue;
    if (name[0] == 'r') r = a[1];
    if (name[0] == 't') t = a[1];
    if (name[0] == 's') s = a[1];
  }
  // A cell without a reference takes the column right of the one before it.
  int column = lastColumn + 1;
  if (r != nullptr) {
    // Column letters, then the row's number.
    const char* p = r;
    long long letters = 0;
    int letterCount = 0;
    // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, so column 27 counted from 0,
    // and "XFD" is 16384. Stopping at four letters keeps the sum small, and even "AAAA" (18279) is
    // already over the limit.
    for (; ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) && letterCount < 4;
         ++p, ++letterCount)
      letters = letters * 26 + ((*p | 0x20) - 'a' + 1);
    const std::optional<long long> row = parseInteger(p);
    if (letterCount == 0 || letters > kMaxColumns || !row || *row < 1 || *row > kMaxRows)
      failRow("the cell reference " + quotedText(r) + " in row " + std::to_string(parsedRow) +
              " is not a cell of a sheet (columns A to XFD, rows 1 to 1048576)");
    if (*row != parsedRow)
      failRow("the cell " + quotedText(r) + " is in row " + std::to_string(parsedRow));
    column = static_cast<int>(letters - 1);
  }
  if (column <= lastColumn)
    failAt(parsedRow, column,
           "the cell comes after " + cellReference(parsedRow, lastColumn) +
               ": the cells of a row must be in the order of their columns");
  if (column >= kMaxColumns)
    failRow("row " + std::to_string(parsedRow) +
            " has a cell beyond column XFD, the last column of a sheet");
  lastColumn = column;
  cellColumn = column;

  cellType = CellType::Number;
  if (t != nullptr) {
    const std::string_view type(t);
    if (type == "n")
      cellType = CellType::Number;
    else if (type == "s")
      cellType = CellType::Shared;
    else if (type == "str")
      cellType = CellType::FormulaText;
    else if (type == "inlineStr")
      cellType = CellType::Inline;
    else if (type == "b")
      cellType = CellType::Bool;
    else if (type == "e")
      cellType = CellType::Error;
    else if (type == "d")
      cellType = CellType::IsoDate;
    else
      failAt(parsedRow, column, "the cell's type " + quotedText(type) + " is not a type of cell");
  }
  // A missing, unreadable or negative style falls back to format 0.
  cellStyle = 0;
  if (s != nullptr) {
    const std::optional<long long> style = parseInteger(s);
    cellStyle = style && *style >= 0 ? static_cast<std::size_t>(*style) : 0;
  }
  inCell = true;
  hasFormula = false;
  hasValue = false;
  inValue = false;
  inInline = false;
  inInlineText = false;
  phoneticDepth = 0;
  value.clear();
  inlineText.clear();
}

// Copies the text to the end of rowText, since the buffers it comes from are reused by later
// cells. The returned view may dangle once rowText grows, so the cell also keeps its offset, from
// which deliverReadyRow makes the view anew.
std::string_view XlsxReader::State::keepRowText(ParsedCell& cell, std::string_view text) {
  cell.inRowText = true;
  cell.rowTextBegin = rowText.size();
  rowText += text;
  return std::string_view(rowText).substr(cell.rowTextBegin);
}

// The cell just parsed, as its type, value and number format make it.
ParsedCell XlsxReader::State::cellValue() {
  ParsedCell cell;
  cell.column = cellColumn;
  // An inline cell keeps its text in inlineText, so an empty value says nothing about it.
  const bool valueMissing = cellType == CellType::Inline ? false : value.empty();
  if (valueMissing) {
    // A formula's empty value is its cached result only where that result is
    // a text (the empty text); openpyxl writes <v></v> for a formula it could
    // not calculate.
    cell.uncachedFormula = hasFormula && !(hasValue && cellType == CellType::FormulaText);
    return cell;
  }
  switch (cellType) {
    case CellType::Shared: {
      const std::optional<long long> index = parseInteger(value);
      if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= strings.size())
        failAt(parsedRow, cellColumn,
               "the cell's shared string " + quotedText(value) + " is not among the workbook's " +
                   countText(static_cast<std::int64_t>(strings.size()), "shared string",
                             "shared strings"));
      // This view points into the shared strings, not into rowText, so inRowText stays false. An
      // empty string leaves the cell Missing.
      cell.text = strings.at(static_cast<std::size_t>(*index));
      if (!cell.text.empty()) cell.kind = XlsxCellKind::Text;
      return cell;
    }
    case CellType::FormulaText:
    case CellType::Inline: {
      std::string& text = cellType == CellType::Inline ? inlineText : value;
      decodeEscapes(text);
      if (!text.empty()) {
        cell.kind = XlsxCellKind::Text;
        cell.text = keepRowText(cell, text);
      }
      return cell;
    }
    case CellType::Bool:
      if (value == "1" || value == "true")
        cell.text = kTrueText;
      else if (value == "0" || value == "false")
        cell.text = kFalseText;
      else
        failAt(parsedRow, cellColumn,
               "the cell's truth value " + quotedText(value) + " is neither 1 nor 0");
      cell.kind = XlsxCellKind::Bool;
      return cell;
    case CellType::Error:
      cell.kind = XlsxCellKind::Error;
      cell.text = keepRowText(cell, value);
      return cell;
    case CellType::IsoDate:
      cell.kind = XlsxCellKind::Date;
      cell.text = keepRowText(cell, value);
      return cell;
    case CellType::Number:
      break;
  }
  // A number: the digits as the file writes them, read exactly (from_chars
  // rounds correctly and knows no locale); "inf", "nan" and hexadecimal are
  // no numbers of a workbook.
  const char first = value[0];
  double number = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  const bool looksNumeric = (first >= '0' && first <= '9') || first == '-' || first == '.';
  if (!looksNumeric || end != value.data() + value.size() ||
      value.find_first_of("xXpP") != std::string::npos) {
    if (ec == std::errc::result_out_of_range && looksNumeric && end == value.data() + value.size())
      failAt(parsedRow, cellColumn,
             "the cell's number " + quotedText(value) + " is beyond the range of a double");
    failAt(parsedRow, cellColumn, "the cell's number " + quotedText(value) + " is not a number");
  }
  // "1e400" is consumed to its end and so passes the check above, but from_chars leaves number at
  // 0.0; without this the cell would read as zero.
  if (ec == std::errc::result_out_of_range)
    failAt(parsedRow, cellColumn,
           "the cell's number " + quotedText(value) + " is beyond the range of a double");
  cell.number = number;
  // A style beyond the known formats counts as no date. A number that serialDateText turns down
  // stays a plain number.
  const DateForm form = cellStyle < forms.size() ? forms[cellStyle] : DateForm::None;
  if (form != DateForm::None && serialDateText(number, form, date1904, dateText)) {
    cell.kind = XlsxCellKind::Date;
    cell.text = keepRowText(cell, dateText);
  } else {
    cell.kind = XlsxCellKind::Number;
  }
  return cell;
}

void XlsxReader::State::endCell() {
  inCell = false;
  const ParsedCell cell = cellValue();
  if (cell.uncachedFormula) {
    if (uncachedFormulas++ == 0)
      firstUncachedFormula =
          placeText(path, 0) + sheetPlace + "!" + cellReference(parsedRow, cell.column);
  }
  // headerRead is set only when the header row ends, so the header's own cells are not held to a
  // width. Later cells right of it may be empty, but a value there has no label and stops the
  // read.
  if (headerRead && cell.column >= width) {
    if (cell.kind == XlsxCellKind::Missing) return;
    std::string shown;
    if (cell.kind == XlsxCellKind::Number) {
      char digits[32];
      shown.assign(digits, std::to_chars(digits, digits + sizeof digits, cell.number).ptr);
    } else {
      shown = std::string(cell.text);
    }
    failAt(parsedRow, cell.column,
           "the cell holds " + quotedText(shown) + " but its column " + columnLetters(cell.column) +
               " has no label: the header (row " + std::to_string(headerRow) + ") ends at column " +
               columnLetters(width - 1));
  }
  if (cell.kind != XlsxCellKind::Missing) lastValueColumn = cell.column;
  // A formula without a result is kept for its flag, yet does not move lastValueColumn, so it
  // cannot widen the header or make a row count as filled.
  if (cell.kind != XlsxCellKind::Missing || cell.uncachedFormula) rowCells.push_back(cell);
}

// The cells of the row delivered before are emptied one by one, not the
// whole row: a row of 16,384 columns that holds a few values, or a gap of a
// million rows, costs what it holds.
void XlsxReader::State::clearCells() {
  // True for the first row delivered, when cells is still empty; after that the width no longer
  // changes.
  if (cells.size() != static_cast<std::size_t>(width)) {
    cells.assign(static_cast<std::size_t>(width), XlsxCell{});
  } else {
    for (const int column : filledColumns) cells[static_cast<std::size_t>(column)] = XlsxCell{};
  }
  filledColumns.clear();
}

void XlsxReader::State::deliverReadyRow() {
  readyWaiting = false;
  rowNumber = readyRow;
  clearCells();
  for (const ParsedCell& parsed : rowCells) {
    // Happens in the header row: with labels in A to C and an uncached formula in E, width is 3
    // and column 4 has no place in cells.
    if (parsed.column >= width) continue;
    filledColumns.push_back(parsed.column);
    XlsxCell& cell = cells[static_cast<std::size_t>(parsed.column)];
    cell.kind = parsed.kind;
    cell.number = parsed.number;
    cell.uncachedFormula = parsed.uncachedFormula;
    // rowText is complete now, so views into it hold until the next row is parsed. Only the size
    // of the old view is used, never its characters.
    cell.text = parsed.inRowText
                    ? std::string_view(rowText).substr(parsed.rowTextBegin, parsed.text.size())
                    : parsed.text;
  }
}

void XlsxReader::State::deliverEmptyRow(std::int32_t row) {
  rowNumber = row;
  clearCells();
}

bool XlsxReader::State::next() {
  if (!readyWaiting) {
    // Set again once the parse has returned: after an InputError the sheet
    // reads no further rows (expat has stopped in the middle of it).
    const bool wasBroken = std::exchange(broken, true);
    // At the end of the sheet broken stays true, so further calls return false without parsing.
    if (wasBroken || parser == nullptr || !parser->parse()) {
      parser.reset();
      cells.clear();
      filledColumns.clear();
      return false;
    }
    broken = false;
  }
  if (emptyRowsBefore > 0) {
    --emptyRowsBefore;
    // With readyRow 7 and three empty rows, the count drops to 2, 1 and 0, giving rows 4, 5 and 6.
    // readyWaiting stays set meanwhile, so row 7 is kept for the call after them.
    deliverEmptyRow(readyRow - emptyRowsBefore - 1);
    return true;
  }
  deliverReadyRow();
  return true;
}

}  // namespace dravik
