/*
 * Opens workbooks from the test data folder with XlsxReader and compares what it gives with cells
 * written out here. The reader moves forward only: next() makes a row current, and cell(),
 * rowNumber() and cellPlace() then speak of that row. Tests that want a whole sheet at once copy
 * it through readSheet into Cell values, which compare exactly and print themselves on a failure.
 * The other tests cover the limits of a sheet's size, the messages for files that are refused, and
 * the naming of cells.
 */
#include "app/core/input/XlsxReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/core/input/InputError.h"
#include "tests/support/TempDir.h"
#include "tests/support/capture.h"

namespace {

using dravik::XlsxCellKind;
using dravik::XlsxReader;

// The readers are opened with this full path, yet the places and messages expected below begin
// with the file's name alone.
const std::filesystem::path kDir = std::filesystem::path(TEST_DATA_DIR) / "xlsx";

// A cell as a test compares it.
struct Cell {
  // The defaults together make a missing cell, so Cell{} and a std::vector<Cell>(13) can stand for
  // cells without a value.
  XlsxCellKind kind = XlsxCellKind::Missing;
  // An owned copy of the reader's text, so a collected row stays valid whatever the reader does
  // next.
  std::string text;
  double number = 0.0;
  bool uncached = false;
};

// Plain == would take 0.0 and -0.0 for equal, hence the signbit test, and would never match a NaN
// with itself, hence the isnan clause. There is no tolerance: a number that differs in its last
// bit fails.
bool operator==(const Cell& a, const Cell& b) {
  // Numbers bit for bit: the same double, the sign of zero too.
  return a.kind == b.kind && a.text == b.text && a.uncached == b.uncached &&
         std::signbit(a.number) == std::signbit(b.number) &&
         (a.number == b.number || (std::isnan(a.number) && std::isnan(b.number)));
}

// GoogleTest finds this operator through the type's namespace and prints both cells when a
// comparison fails. Numbers appear with the stream's default six digits, so two cells can print
// alike and still differ: 45383.468055555553 shows as 45383.5.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "kind " << static_cast<int>(c.kind) << " text \"" << c.text << "\" number "
            << c.number << (c.uncached ? " uncached" : "");
}

Cell missing() { return {}; }
// The members left out of these initialisers keep their defaults, so uncached is false: a formula
// without a stored value does not pass for any of these cells.
Cell number(double n) { return {XlsxCellKind::Number, "", n}; }
Cell text(const char* t) { return {XlsxCellKind::Text, t}; }
// A date cell carries both its ISO text and the number stored in the file, so a test checks the
// conversion and the raw value together.
Cell date(const char* t, double n) { return {XlsxCellKind::Date, t, n}; }

// Every row of the sheet: its number and its cells.
struct Sheet {
  // Runs parallel to rows: rowNumbers[i] is the sheet's own number, counted from 1, of the cells
  // in rows[i].
  std::vector<std::int32_t> rowNumbers;
  std::vector<std::vector<Cell>> rows;
  int columns = 0;
};

// Reads the sheet to its end, so the reader has no rows left for the caller. What it gathers over
// the whole sheet, such as firstUncachedFormula(), is asked for after this call.
Sheet readSheet(XlsxReader& reader) {
  Sheet sheet;
  while (reader.next()) {
    sheet.rowNumbers.push_back(reader.rowNumber());
    std::vector<Cell> row;
    for (const dravik::XlsxCell& c : reader.cells())
      row.push_back({c.kind, std::string(c.text), c.number, c.uncachedFormula});
    sheet.rows.push_back(row);
    // Taken after next(), as the width is that of the header row; a sheet without rows leaves it
    // 0.
    sheet.columns = reader.columnCount();
  }
  return sheet;
}

// The workbook written here by hand (make_workbooks.py): one case a row,
// column A naming it, column B holding it.
TEST(XlsxReader, HandWrittenCellsOfEveryKind) {
  XlsxReader reader(kDir / "handmade_cells.xlsx");
  EXPECT_EQ(reader.sheetNames(), (std::vector<std::string>{"Chart1", "Data", "My data"}));
  // No sheet was asked for by name, so the reader picks one, and it passes over Chart1 although
  // that comes first in sheetNames().
  EXPECT_EQ(reader.sheetName(), "Data");  // the first worksheet, after a chart sheet
  EXPECT_FALSE(reader.date1904());
  std::map<std::string, Cell> byCase;
  std::vector<std::int32_t> rowNumbers;
  while (reader.next()) {
    ASSERT_EQ(reader.columnCount(), 2);  // the header's; the empty cells of column E do not count
    rowNumbers.push_back(reader.rowNumber());
    const dravik::XlsxCell& b = reader.cell(1);
    // Keyed by the name in column A, where a repeated name overwrites the earlier cell. Rows 42
    // and 43 both have an empty name and share one entry, so the 44 rows give 43 entries.
    byCase[std::string(reader.cell(0).text)] = {b.kind, std::string(b.text), b.number,
                                                b.uncachedFormula};
  }
  // The kind follows from the value and its format together. 45383 is a Date under a date format
  // but stays a Number under General or a format whose only day letter is quoted. A number no date
  // exists for, such as -1, stays a Number in spite of its date format. Empty text counts as
  // Missing, not as Text. A date the file stores as ISO text has no serial number, so its number
  // is 0.
  const std::map<std::string, Cell> expected = {
      {"case", text("cell")},
      {"furigana runs", text("東京都")},  // runs joined, the phonetic runs left out
      {"furigana", text("髙橋")},
      {"text 001", text("001")},
      {"inline runs", text("abc")},
      {"formula text", text("xy")},
      {"formula number", number(2)},
      {"formula uncached", {XlsxCellKind::Missing, "", 0, true}},
      {"div0", {XlsxCellKind::Error, "#DIV/0!"}},
      {"na", {XlsxCellKind::Error, "#N/A"}},
      {"true", {XlsxCellKind::Bool, "TRUE"}},
      {"false", {XlsxCellKind::Bool, "FALSE"}},
      {"tenth", number(0.1)},
      {"largest", number(std::numeric_limits<double>::max())},
      {"minus zero", number(-0.0)},
      {"smallest", number(std::numeric_limits<double>::denorm_min())},
      {"date", date("2024-04-01", 45383)},
      {"datetime", date("2024-04-01T11:14:00", 45383.468055555553)},
      {"time", date("11:14:00", 0.46805555555555556)},
      {"general", number(45383)},
      {"era date", date("2024-04-01", 45383)},
      {"quoted day", number(45383)},
      {"builtin 31", date("2024-04-01", 45383)},
      {"builtin 32", date("11:14:00", 0.46805555555555556)},
      {"builtin 57", date("2024-04-01", 45383)},
      {"elapsed", number(1.5)},
      {"scientific", number(45383)},
      {"escaped datetime", date("2024-04-01T12:00:00", 45383.5)},
      {"percent", number(0.25)},
      {"iso date", date("2024-04-01T11:14:00", 0)},
      {"escapes", text("a\rb_x0041_")},
      {"empty text", missing()},
      {"spaces", text(" a b ")},
      {"day 59", date("1900-02-28", 59)},
      {"day 60", date("1900-02-28", 60)},
      {"day 61", date("1900-03-01", 61)},
      {"day 1", date("1900-01-01", 1)},
      {"to midnight", date("1900-01-01T00:00:00", 0.999999999999)},
      {"milliseconds", date("12:00:00.251", 0.5000029)},
      {"negative date", number(-1)},
      {"styled empty", missing()},
      {"no reference", number(7)},
      {"", missing()},  // rows 42 and 43: left out, and empty
  };
  for (const auto& [name, cell] : expected) {
    SCOPED_TRACE(name);
    // Must come before byCase[name]: that operator would insert a default cell for an absent name,
    // which equals missing() and would let such a case pass.
    ASSERT_TRUE(byCase.count(name));
    EXPECT_EQ(byCase[name], cell);
  }
  // The loop above finds names that are absent; the equal size also rules out rows whose name is
  // not expected.
  EXPECT_EQ(byCase.size(), expected.size());
  // Rows 1 to 44, each once: the left-out row 42 and the empty row 43 are
  // rows of missing cells; the rows after the last value are none.
  std::vector<std::int32_t> allRows;
  for (std::int32_t r = 1; r <= 44; ++r) allRows.push_back(r);
  EXPECT_EQ(rowNumbers, allRows);
  // The second formula lies in no row that next() returned, yet it is counted.
  EXPECT_EQ(reader.uncachedFormulas(), 2);  // B8 and the one after the table
  // The place is that of the first such formula, so the one after the table does not replace it.
  EXPECT_EQ(reader.firstUncachedFormula(), "handmade_cells.xlsx: Data!B8");
}

TEST(XlsxReader, ASheetByItsNameWithPrefixedElements) {
  // The name chooses the sheet, although Data comes before it in the workbook. Its elements carry
  // a namespace prefix, which must make no difference to what is read.
  XlsxReader reader(kDir / "handmade_cells.xlsx", "My data");
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.rowNumber(), 2);  // the first row with a value is the header
  EXPECT_EQ(reader.columnCount(), 2);
  EXPECT_EQ(reader.cell(0).kind, XlsxCellKind::Missing);
  EXPECT_EQ(reader.cell(1).text, "prefixed");
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.cell(1).number, 3.5);
  // A sheet name with a space is put in quotes, as Excel writes it in a reference. The argument is
  // a column index from 0, so 1 is column B, and the row is the current one.
  EXPECT_EQ(reader.cellPlace(1), "handmade_cells.xlsx: 'My data'!B3");
  EXPECT_FALSE(reader.next());
  // Asking again after the end is allowed and gives the same answer.
  EXPECT_FALSE(reader.next());
  // Sheet names as Excel compares them: without regard to case.
  EXPECT_EQ(XlsxReader(kDir / "handmade_cells.xlsx", "my DATA").sheetName(), "My data");
}

// Excel's largest sheet: a header from A1 to XFD1 and the last row, with a
// million rows between that the file leaves out.
TEST(XlsxReader, TheCornersOfExcelsLargestSheet) {
  XlsxReader reader(kDir / "sheet_corners.xlsx");
  std::int32_t rows = 0;
  while (reader.next()) {
    ++rows;
    // The count equals the row number only if no row is skipped or repeated, so this one check
    // covers the million rows the file leaves out.
    ASSERT_EQ(reader.rowNumber(), rows);
    // The last column is looked at in the rows between as well: a row that is left out is still as
    // wide as the header, with missing cells up to index 16383.
    if (rows > 1 && rows < 1048576) {
      ASSERT_EQ(reader.cell(16383).kind, XlsxCellKind::Missing);
    }
    if (rows == 1048576) {
      EXPECT_EQ(reader.cell(0).number, 1);
      EXPECT_EQ(reader.cell(16383).number, 2);
      EXPECT_EQ(reader.cellPlace(16383), "sheet_corners.xlsx: Sheet1!XFD1048576");
    }
  }
  // A sheet ends at 1,048,576 rows (2 to the power 20) and 16,384 columns (2 to the power 14), so
  // this workbook touches both limits without passing them.
  EXPECT_EQ(rows, 1048576);
  EXPECT_EQ(reader.columnCount(), 16384);
  EXPECT_TRUE(reader.cells().empty());  // after the last row
}

TEST(XlsxReader, WorkbooksWrittenByOpenpyxl) {
  XlsxReader reader(kDir / "openpyxl_cells.xlsx");
  EXPECT_EQ(reader.sheetNames(), (std::vector<std::string>{"Survey", "Other"}));
  const Sheet sheet = readSheet(reader);
  EXPECT_EQ(sheet.columns, 5);
  // Row 5 holds no value but is still given, because row 6 after it holds some. Only rows after
  // the last value are dropped.
  EXPECT_EQ(sheet.rowNumbers, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<std::vector<Cell>> expected = {
      {text("id"), text("text"), text("number"), text("when"), text("flag")},
      {number(1),
       text("001"),
       number(2.5),
       date("2024-04-01", 45383),
       {XlsxCellKind::Bool, "TRUE"}},
      {number(2),
       text("東京"),
       number(0.1),
       date("2024-04-01T11:14:00", 45383.46805555555),
       {XlsxCellKind::Bool, "FALSE"}},
      {number(3),
       missing(),
       number(45383),
       date("11:14:00", 0.4680555555555556),
       {XlsxCellKind::Error, "#N/A"}},
      {missing(), missing(), missing(), missing(), missing()},
      {number(5),
       {XlsxCellKind::Missing, "", 0, true},
       number(-1e-300),
       date("2024-04-01", 45383),
       missing()}};
  EXPECT_EQ(sheet.rows, expected);
  // Reading a formula without a stored value is no error: its cell is Missing with uncached set,
  // and the reader remembers where the first one was.
  EXPECT_EQ(reader.firstUncachedFormula(), "openpyxl_cells.xlsx: Survey!B6");

  // In a workbook of the 1904 system the number stays as stored and only the text takes the other
  // starting day: 43921 here gives the 2024-04-01 that 45383 gives in the workbook above.
  XlsxReader mac(kDir / "openpyxl_1904.xlsx");
  EXPECT_TRUE(mac.date1904());
  EXPECT_EQ(readSheet(mac).rows,
            (std::vector<std::vector<Cell>>{
                {text("when")}, {date("2024-04-01", 43921)}, {date("1904-01-02T12:00:00", 1.5)}}));
  XlsxReader handmade(kDir / "handmade_1904.xlsx");
  EXPECT_EQ(readSheet(handmade).rows,
            (std::vector<std::vector<Cell>>{{text("when")},
                                            {date("1904-01-01", 0)},
                                            {date("2024-04-01", 43921)},
                                            {date("1904-01-02T12:00:00", 1.5)}}));
}

TEST(XlsxReader, AWorkbookSavedByLibreOffice) {
  XlsxReader reader(kDir / "libreoffice_cells.xlsx");
  const Sheet sheet = readSheet(reader);
  EXPECT_EQ(sheet.columns, 13);
  // Row 3 holds no value: a row of missing cells between the values.
  EXPECT_EQ(sheet.rowNumbers, (std::vector<std::int32_t>{1, 2, 3, 4}));
  // ASSERT and not EXPECT, as the lines below index rows 1 to 3 and would read past the end of a
  // shorter vector.
  ASSERT_EQ(sheet.rows.size(), 4u);
  // This file stores its times with fewer digits, so the doubles differ from those of the other
  // workbooks and are compared as they stand here. The texts agree all the same: 0.468055555555556
  // of a day rounds to 11:14:00 at the millisecond.
  const std::vector<Cell> expected = {text("001"),
                                      number(2.5),
                                      date("2024-04-01", 45383),
                                      date("2024-04-01T11:14:00", 45383.4680555556),
                                      date("11:14:00", 0.468055555555556),
                                      number(45383),
                                      number(2),
                                      {XlsxCellKind::Error, "#DIV/0!"},
                                      {XlsxCellKind::Error, "#N/A"},
                                      {XlsxCellKind::Bool, "TRUE"},
                                      text("ab"),
                                      missing(),
                                      text("髙橋①")};
  EXPECT_EQ(sheet.rows[1], expected);
  EXPECT_EQ(sheet.rows[2], std::vector<Cell>(13));
  EXPECT_EQ(sheet.rows[3][0], text("last"));
}

// Each damaged or hostile file with its message; every one is refused before
// or while its sheet is read, never by a crash.
TEST(XlsxReader, RefusesDamagedFilesWithAMessage) {
  // The whole message is compared, not a part of it, so a change to the wording or to the place it
  // names has to be made here too.
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"bad_beyond_header.xlsx",
       "bad_beyond_header.xlsx: Sheet1!C2: the cell holds \"note\" but its column C has no label: "
       "the header (row 1) ends at column A"},
      {"bad_cells_out_of_order.xlsx",
       "bad_cells_out_of_order.xlsx: Sheet1!A2: the cell comes after B2: the cells of a row must "
       "be in the order of their columns"},
      {"bad_rows_out_of_order.xlsx",
       "bad_rows_out_of_order.xlsx: the sheet \"Sheet1\": row 3 comes after row 5: the rows of a "
       "sheet must be in order"},
      {"bad_shared_string_missing.xlsx",
       "bad_shared_string_missing.xlsx: Sheet1!A2: the cell's shared string \"3\" is not among "
       "the workbook's 1 shared string"},
      {"bad_number.xlsx", "bad_number.xlsx: Sheet1!A2: the cell's number \"1,5\" is not a number"},
      {"bad_number_out_of_range.xlsx",
       "bad_number_out_of_range.xlsx: Sheet1!A2: the cell's number \"1e999\" is beyond the range "
       "of a double"},
      {"bad_reference.xlsx",
       "bad_reference.xlsx: the sheet \"Sheet1\": the cell reference \"XFE2\" in row 2 is not a "
       "cell of a sheet (columns A to XFD, rows 1 to 1048576)"},
      {"bad_row_number.xlsx",
       "bad_row_number.xlsx: the sheet \"Sheet1\": the row number \"1048577\" is not a row of a "
       "sheet (1 to 1048576)"},
      {"bad_xml.xlsx",
       "bad_xml.xlsx: the file is damaged: the part \"xl/worksheets/sheet1.xml\" of the workbook "
       "is not well-formed XML (line 1, column 120): mismatched tag"},
      {"bad_doctype.xlsx",
       "bad_doctype.xlsx: the part \"xl/worksheets/sheet1.xml\" of the workbook declares a "
       "document type, which a workbook's parts never do"},
      {"bad_not_a_zip.xlsx",
       "bad_not_a_zip.xlsx: the file is not an Excel workbook (.xlsx): it is not a zip archive"},
      {"bad_truncated.xlsx",
       "bad_truncated.xlsx: the file is damaged: its zip archive's directory cannot be read"},
      {"bad_compound_file.xlsx",
       "bad_compound_file.xlsx: the file is an Excel 97-2003 workbook (.xls) or a workbook "
       "protected by a password, which are not read: save it as an Excel workbook (.xlsx) "
       "without a password"},
      {"bad_no_workbook_part.xlsx",
       "bad_no_workbook_part.xlsx: the file is a zip archive but no Excel workbook (.xlsx): it "
       "has no part \"xl/workbook.xml\""},
      // The zip bombs: a member that declares 3 GiB is refused before anything
      // is unpacked; one that declares 1,000 bytes and holds 10 MB is unpacked
      // to its declared 1,000 bytes, no further, and fails its check sum.
      {"bad_declares_3_gib.xlsx",
       "bad_declares_3_gib.xlsx: the part \"xl/worksheets/sheet1.xml\" of the workbook declares "
       "3 GiB unpacked, more than the 2 GiB one run reads"},
      {"bad_lying_size.xlsx",
       "bad_lying_size.xlsx: the file is damaged: the part \"xl/worksheets/sheet1.xml\" fails its "
       "check sum (CRC-32)"},
      {"bad_crc.xlsx",
       "bad_crc.xlsx: the file is damaged: the part \"xl/worksheets/sheet1.xml\" fails its check "
       "sum (CRC-32)"},
      {"handmade_cells.xlsx",  // a sheet that is not there: the message lists them
       "handmade_cells.xlsx: the workbook has no sheet named \"Data2\"; its sheets are "
       "\"Chart1\", \"Data\" and \"My data\""},
      {"no_such_file.xlsx", "no_such_file.xlsx: cannot open the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The handmade workbook can be read, so it is asked for a sheet it does not have; the damaged
    // files fail without a name being given.
    const std::string sheet = std::string(c.file) == "handmade_cells.xlsx" ? "Data2" : "";
    // Opening and reading stand in one lambda because the refusals come at different points: a
    // file that is no zip archive fails in the constructor, a bad number only when next() reaches
    // its row.
    EXPECT_EQ(testsupport::whatOf([&] {
                XlsxReader reader(kDir / c.file, sheet);
                while (reader.next()) {
                }
              }),
              c.message);
  }
  // After an error the sheet reads no further.
  XlsxReader broken(kDir / "bad_number.xlsx");
  // The header in row 1 is sound, so the first call succeeds and the number in A2 fails the
  // second. The third returns false and does not throw again, so a caller that goes on after the
  // error meets an end and no half-read row.
  ASSERT_TRUE(broken.next());
  EXPECT_THROW(broken.next(), dravik::InputError);
  EXPECT_FALSE(broken.next());
  // A chart sheet is passed over when the reader chooses by itself, but asking for one by name is
  // an error, raised by the constructor.
  EXPECT_EQ(
      testsupport::whatOf([&] { XlsxReader reader(kDir / "handmade_cells.xlsx", "Chart1"); }),
      "handmade_cells.xlsx: the sheet \"Chart1\" is a chart sheet or a dialog, which holds no "
      "cells");
  // The bound of the whole file, here made small.
  EXPECT_EQ(testsupport::whatOf([&] { XlsxReader reader(kDir / "handmade_cells.xlsx", "", 1000); }),
            "handmade_cells.xlsx: the file is larger than 1,000 bytes, the most one run reads; "
            "split the cases over several files");
  // The bound of a member's declared size: sheet1.xml of this workbook
  // declares more than its compressed file's 4 KB.
  EXPECT_EQ(testsupport::whatOf([&] { XlsxReader reader(kDir / "handmade_cells.xlsx", "", 4096); }),
            "handmade_cells.xlsx: the part \"xl/worksheets/sheet1.xml\" of the workbook declares "
            "5,544 bytes unpacked, more than the 4,096 bytes one run reads");
}

TEST(XlsxReader, ReadsAWorkbookUnderAnyName) {
  // Declared before the reader, so by the order of destruction the folder object outlives the
  // reader that opened a file in it.
  testsupport::TempDir dir;
  // A workbook under another name, and in a folder and file of Japanese names.
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"調査");
  std::filesystem::create_directories(folder);
  const std::filesystem::path renamed = folder / std::filesystem::path(u8"回答データ.dat");
  // The content is an ordinary workbook, so the ending .dat shows that the reader goes by what the
  // file holds and not by its name.
  std::filesystem::copy_file(kDir / "openpyxl_cells.xlsx", renamed);
  XlsxReader reader(renamed);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.cell(0).text, "id");
  // The place gives the file's name as UTF-8 without its folders. Index 4 is column E, and one
  // call of next() makes row 1 current.
  EXPECT_EQ(reader.cellPlace(4), "回答データ.dat: Survey!E1");
}

// Rows count from 1 and columns from 0, so (12, 2) is C12. The letters have no zero digit: 26
// one-letter and 676 two-letter names cover the indexes 0 to 701, and 702 starts the three-letter
// names at AAA. XFD is 24 * 676 + 6 * 26 + 4 = 16,384, which is index 16383.
TEST(XlsxReader, CellReferences) {
  EXPECT_EQ(dravik::cellReference(12, 2), "C12");
  EXPECT_EQ(dravik::columnLetters(0), "A");
  EXPECT_EQ(dravik::columnLetters(25), "Z");
  EXPECT_EQ(dravik::columnLetters(26), "AA");
  EXPECT_EQ(dravik::columnLetters(701), "ZZ");
  EXPECT_EQ(dravik::columnLetters(702), "AAA");
  EXPECT_EQ(dravik::cellReference(1048576, 16383), "XFD1048576");
}

}  // namespace
