#include "app/core/input/XlsxReader.h"

#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/core/input/InputError.h"
#include "app/core/input/XlsxDates.h"
#include "app/core/input/XmlPart.h"
#include "app/core/input/ZipArchive.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Utf8.h"

namespace dravik {

namespace {

// Excel's sheet: columns A to XFD, rows 1 to 1,048,576.
constexpr int kMaxColumns = 16384;
constexpr std::int32_t kMaxRows = 1048576;

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits)
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return value;
}

// Whether `text` at `i` holds an escape _xHHHH_; sets its UTF-16 unit.
bool escapeAt(std::string_view text, std::size_t i, unsigned& unit) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
    return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!isHexDigit(text[k])) return false;
  unit = hexValue(text.substr(i + 2, 4));
  return true;
}

// Decodes the escapes _xHHHH_ of a workbook's texts in place, as Excel reads
// them: each stands for one UTF-16 unit (a pair of them for a character beyond
// the BMP; a surrogate alone becomes U+FFFD). Excel writes a text's own "_x"
// as "_x005F_x", so every other "_" stays as it is.
void decodeEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string decoded;
  decoded.reserve(text.size());
  std::size_t i = 0;
  unsigned unit = 0;
  while (i < text.size()) {
    if (!escapeAt(text, i, unit)) {
      decoded += text[i++];
      continue;
    }
    i += 7;
    std::uint32_t character = unit;
    unsigned low = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF && escapeAt(text, i, low) && low >= 0xDC00 &&
        low <= 0xDFFF) {
      character = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 7;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      character = 0xFFFD;
    }
    appendUtf8(decoded, character);
  }
  text.swap(decoded);
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool isTrue(const char* value) {
  return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

std::optional<long long> parseInteger(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The part a relationship's target names, from the folder of the part that
// holds the relationship: "worksheets/sheet1.xml" from xl/ is
// "xl/worksheets/sheet1.xml"; "/xl/x.xml" is "xl/x.xml"; ".." goes up.
std::string resolvePart(std::string_view folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(folder) + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string part;
  for (const std::string& segment : segments) {
    if (!part.empty()) part += '/';
    part += segment;
  }
  return part;
}

// A sheet's name as a reference writes it: quoted ('My data') unless it is
// letters, digits, "_" and "." only and does not begin with a digit.
std::string sheetReferenceName(const std::string& name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.'))
      plain = false;
  }
  if (plain) return visibleText(name);
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += '\'';
  return visibleText(quoted);
}

// The sheets listed by the workbook part, and its date system.
struct SheetEntry {
  std::string name;
  std::string relationship;
};

class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  bool date1904 = false;

  void startElement(std::string_view name, const char** attributes) override {
    if (name == "workbookPr") {
      date1904 = isTrue(xmlAttribute(attributes, "date1904"));
    } else if (name == "sheets") {
      inSheets_ = true;
    } else if (name == "sheet" && inSheets_) {
      const char* sheetName = xmlAttribute(attributes, "name");
      const char* id = xmlAttribute(attributes, "id", true);
      sheets.push_back({sheetName != nullptr ? sheetName : "", id != nullptr ? id : ""});
    }
  }
  void endElement(std::string_view name) override {
    if (name == "sheets") inSheets_ = false;
  }
  void characters(std::string_view) override {}

 private:
  bool inSheets_ = false;
};

struct Relationship {
  std::string type;
  std::string part;  // resolved; empty for an external target
};

class RelationshipsHandler : public XmlHandler {
 public:
  explicit RelationshipsHandler(std::string folder) : folder_(std::move(folder)) {}
  std::map<std::string, Relationship> byId;

  void startElement(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = xmlAttribute(attributes, "Id");
    const char* type = xmlAttribute(attributes, "Type");
    const char* target = xmlAttribute(attributes, "Target");
    const char* mode = xmlAttribute(attributes, "TargetMode");
    if (id == nullptr || type == nullptr || target == nullptr) return;
    const bool external = mode != nullptr && std::strcmp(mode, "External") == 0;
    byId[id] = {type, external ? std::string() : resolvePart(folder_, target)};
  }
  void endElement(std::string_view) override {}
  void characters(std::string_view) override {}

 private:
  std::string folder_;
};

// The date form of every cell format (cellXfs), from its number format.
class StylesHandler : public XmlHandler {
 public:
  std::vector<DateForm> forms;

  void startElement(std::string_view name, const char** attributes) override {
    if (name == "numFmts") {
      inNumberFormats_ = true;
    } else if (name == "numFmt" && inNumberFormats_) {
      const char* id = xmlAttribute(attributes, "numFmtId");
      const char* code = xmlAttribute(attributes, "formatCode");
      const std::optional<long long> value = id != nullptr ? parseInteger(id) : std::nullopt;
      if (value && code != nullptr) custom_[*value] = formatCodeDateForm(code);
    } else if (name == "cellXfs") {
      inCellFormats_ = true;
    } else if (name == "xf" && inCellFormats_) {
      const char* id = xmlAttribute(attributes, "numFmtId");
      const std::optional<long long> value = id != nullptr ? parseInteger(id) : std::nullopt;
      formatIds_.push_back(value.value_or(0));
    }
  }
  void endElement(std::string_view name) override {
    if (name == "numFmts") inNumberFormats_ = false;
    if (name == "cellXfs") inCellFormats_ = false;
  }
  void characters(std::string_view) override {}

  // The forms, once the part is parsed: a custom format of an id replaces the
  // built-in one.
  void finish() {
    forms.reserve(formatIds_.size());
    for (const long long id : formatIds_) {
      const auto custom = custom_.find(id);
      forms.push_back(custom != custom_.end()       ? custom->second
                      : id >= 0 && id <= 0x7FFFFFFF ? builtinDateForm(static_cast<int>(id))
                                                    : DateForm::None);
    }
  }

 private:
  bool inNumberFormats_ = false;
  bool inCellFormats_ = false;
  std::map<long long, DateForm> custom_;
  std::vector<long long> formatIds_;
};

// The shared strings, in one block of text with the end of each.
struct SharedStrings {
  std::string text;
  std::vector<std::size_t> ends;

  std::size_t size() const { return ends.size(); }
  std::string_view at(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
};

// Each <si>: the text of its <t> elements (one, or one per rich-text run
// <r>), except those of its phonetic runs <rPh> (the furigana of Japanese
// text, which Excel shows above the text, never in it).
class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& strings) : strings_(strings) {}

  void startElement(std::string_view name, const char**) override {
    if (name == "si") {
      inItem_ = true;
      current_.clear();
    } else if (inItem_ && name == "rPh") {
      ++phoneticDepth_;
    } else if (inItem_ && phoneticDepth_ == 0 && name == "t") {
      inText_ = true;
    }
  }
  void endElement(std::string_view name) override {
    if (name == "t") {
      inText_ = false;
    } else if (name == "rPh" && phoneticDepth_ > 0) {
      --phoneticDepth_;
    } else if (name == "si" && inItem_) {
      inItem_ = false;
      decodeEscapes(current_);
      strings_.text += current_;
      strings_.ends.push_back(strings_.text.size());
    }
  }
  void characters(std::string_view text) override {
    if (inText_) current_ += text;
  }

 private:
  SharedStrings& strings_;
  std::string current_;
  bool inItem_ = false;
  bool inText_ = false;
  int phoneticDepth_ = 0;
};

// The type of a cell (its attribute t).
enum class CellType { Number, Shared, FormulaText, Inline, Bool, Error, IsoDate };

// A cell of the row being read, as the sheet's XML gave it.
struct ParsedCell {
  int column = 0;
  XlsxCellKind kind = XlsxCellKind::Missing;
  bool uncachedFormula = false;
  double number = 0.0;
  // The text: a shared string or a constant (`text`), or a piece of the
  // row's own text (`rowTextBegin`, `text.size()`), which grows while the row
  // is read.
  std::string_view text;
  bool inRowText = false;
  std::size_t rowTextBegin = 0;
};

const char* kTrueText = "TRUE";
const char* kFalseText = "FALSE";

}  // namespace

std::string columnLetters(int column) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string cellReference(std::int32_t row, int column) {
  return columnLetters(column) + std::to_string(row);
}

bool isXlsxWorkbook(const std::filesystem::path& path) {
  return zipHoldsMember(path, kWorkbookPart);
}

// The open workbook and the sheet's parse, which this state handles.
struct XlsxReader::State : XmlHandler {
  State(std::filesystem::path file, std::string_view sheet, std::uint64_t maxBytes);

  std::filesystem::path path;
  ZipArchive archive;
  std::vector<std::string> sheetNames;
  std::string sheetName;
  std::string sheetPlace;  // as a reference writes it
  bool date1904 = false;
  std::vector<DateForm> forms;
  SharedStrings strings;
  std::unique_ptr<XmlPartParser> parser;

  // The cursor.
  std::vector<XlsxCell> cells;
  std::vector<int> filledColumns;  // the cells of `cells` that hold something
  bool broken = false;
  int width = 0;
  bool headerRead = false;
  std::int32_t headerRow = 0;
  std::int32_t rowNumber = 0;
  std::int32_t emptyRowsBefore = 0;  // rows of Missing cells still to deliver before readyRow
  bool readyWaiting = false;         // the row with values read last waits to be delivered
  std::int32_t readyRow = 0;
  std::int32_t lastValueRow = 0;
  std::int64_t uncachedFormulas = 0;
  std::string firstUncachedFormula;

  // The row being parsed.
  bool inSheetData = false;
  bool inRow = false;
  std::int32_t parsedRow = 0;  // the row being parsed, or the last one parsed
  int lastColumn = -1;
  int lastValueColumn = -1;
  std::vector<ParsedCell> rowCells;
  std::string rowText;

  // The cell being parsed.
  bool inCell = false;
  int cellColumn = 0;
  CellType cellType = CellType::Number;
  std::size_t cellStyle = 0;
  bool hasFormula = false;
  bool hasValue = false;
  bool inValue = false;
  bool inInline = false;
  bool inInlineText = false;
  int phoneticDepth = 0;
  std::string value;
  std::string inlineText;
  std::string dateText;

  [[noreturn]] void fail(const std::string& problem) const { throw InputError(path, 0, problem); }
  [[noreturn]] void failAt(std::int32_t row, int column, const std::string& problem) const {
    throw InputError(path, 0, sheetPlace + "!" + cellReference(row, column) + ": " + problem);
  }
  [[noreturn]] void failRow(const std::string& problem) const {
    throw InputError(path, 0, "the sheet " + quotedText(sheetName) + ": " + problem);
  }

  void readParts(std::string_view sheet);
  bool next();
  void clearCells();
  void deliverReadyRow();
  void deliverEmptyRow(std::int32_t row);

  void startElement(std::string_view name, const char** attributes) override;
  void endElement(std::string_view name) override;
  void characters(std::string_view text) override;
  void startRow(const char** attributes);
  void endRow();
  void startCell(const char** attributes);
  void endCell();
  ParsedCell cellValue();
  std::string_view keepRowText(ParsedCell& cell, std::string_view text);
};

XlsxReader::State::State(std::filesystem::path file, std::string_view sheet, std::uint64_t maxBytes)
    : path(std::move(file)), archive(path, maxBytes) {
  readParts(sheet);
}

void XlsxReader::State::readParts(std::string_view sheet) {
  if (!archive.has(kWorkbookPart)) {
    if (archive.has("content.xml") && archive.has("mimetype"))
      fail(
          "the file is an OpenDocument spreadsheet (.ods), which is not read: save it as an "
          "Excel workbook (.xlsx)");
    fail("the file is a zip archive but no Excel workbook (.xlsx): it has no part " +
         quotedText(kWorkbookPart));
  }
  WorkbookHandler workbook;
  parseXmlPart(archive.open(kWorkbookPart), workbook);
  date1904 = workbook.date1904;
  for (const SheetEntry& entry : workbook.sheets) sheetNames.push_back(entry.name);
  if (workbook.sheets.empty()) fail("the workbook has no sheets");

  RelationshipsHandler relationships("xl/");
  const std::string relationshipsPart = "xl/_rels/workbook.xml.rels";
  if (!archive.has(relationshipsPart))
    fail("the file is damaged: the workbook has no part " + quotedText(relationshipsPart));
  parseXmlPart(archive.open(relationshipsPart), relationships);

  auto partOf = [&](const SheetEntry& entry) -> const Relationship* {
    const auto found = relationships.byId.find(entry.relationship);
    return found == relationships.byId.end() || found->second.part.empty() ? nullptr
                                                                           : &found->second;
  };
  auto isWorksheet = [&](const SheetEntry& entry) {
    const Relationship* r = partOf(entry);
    return r != nullptr && r->type.ends_with("/worksheet");
  };

  const SheetEntry* chosen = nullptr;
  if (sheet.empty()) {
    for (const SheetEntry& entry : workbook.sheets)
      if (isWorksheet(entry)) {
        chosen = &entry;
        break;
      }
    if (chosen == nullptr)
      fail("the workbook has no worksheet, only " +
           countText(static_cast<std::int64_t>(workbook.sheets.size()), "chart sheet",
                     "chart sheets"));
  } else {
    for (const SheetEntry& entry : workbook.sheets)
      if (entry.name == sheet) {
        chosen = &entry;
        break;
      }
    // Excel tells sheet names apart without regard to case: "data" finds "Data".
    for (const SheetEntry& entry : workbook.sheets)
      if (chosen == nullptr && sameIgnoringAsciiCase(entry.name, sheet)) chosen = &entry;
    if (chosen == nullptr)
      fail("the workbook has no sheet named " + quotedText(sheet) + "; its sheets are " +
           listText(sheetNames.size(), [&](std::size_t i) { return quotedText(sheetNames[i]); }));
    if (partOf(*chosen) != nullptr && !isWorksheet(*chosen))
      fail("the sheet " + quotedText(sheet) +
           " is a chart sheet or a dialog, which holds no cells");
  }
  sheetName = chosen->name;
  sheetPlace = sheetReferenceName(sheetName);
  const Relationship* sheetPart = partOf(*chosen);
  if (sheetPart == nullptr)
    fail("the file is damaged: the sheet " + quotedText(sheetName) +
         " has no part among the workbook's relationships");

  // Styles and shared strings, each where the relationships say (a workbook
  // without them has only General cells, or no texts).
  for (const auto& [id, relationship] : relationships.byId) {
    if (relationship.part.empty() || !archive.has(relationship.part)) continue;
    if (relationship.type.ends_with("/styles")) {
      StylesHandler styles;
      parseXmlPart(archive.open(relationship.part), styles);
      styles.finish();
      forms = std::move(styles.forms);
    } else if (relationship.type.ends_with("/sharedStrings")) {
      SharedStringsHandler handler(strings);
      parseXmlPart(archive.open(relationship.part), handler);
    }
  }

  if (!archive.has(sheetPart->part))
    fail("the file is damaged: the workbook has no part " + quotedText(sheetPart->part) +
         ", which holds the sheet " + quotedText(sheetName));
  parser = std::make_unique<XmlPartParser>(archive.open(sheetPart->part), *this);
}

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

void XlsxReader::State::characters(std::string_view text) {
  if (inValue)
    value += text;
  else if (inInlineText)
    inlineText += text;
}

void XlsxReader::State::startRow(const char** attributes) {
  std::int32_t row = parsedRow + 1;
  if (const char* r = xmlAttribute(attributes, "r")) {
    const std::optional<long long> number = parseInteger(r);
    if (!number || *number < 1 || *number > kMaxRows)
      failRow("the row number " + quotedText(r) + " is not a row of a sheet (1 to 1048576)");
    row = static_cast<std::int32_t>(*number);
  }
  if (row <= parsedRow)
    failRow("row " + std::to_string(row) + " comes after row " + std::to_string(parsedRow) +
            ": the rows of a sheet must be in order");
  if (row > kMaxRows) failRow("a row follows row 1048576, the last row of a sheet");
  parsedRow = row;
  inRow = true;
  lastColumn = -1;
  lastValueColumn = -1;
  rowCells.clear();
  rowText.clear();
}

void XlsxReader::State::endRow() {
  inRow = false;
  if (lastValueColumn < 0) return;  // a row without values: part of a gap, or after the table
  if (!headerRead) {
    headerRead = true;
    headerRow = parsedRow;
    width = lastValueColumn + 1;
    emptyRowsBefore = 0;
  } else {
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
  int column = lastColumn + 1;
  if (r != nullptr) {
    // Column letters, then the row's number.
    const char* p = r;
    long long letters = 0;
    int letterCount = 0;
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
  if (ec == std::errc::result_out_of_range)
    failAt(parsedRow, cellColumn,
           "the cell's number " + quotedText(value) + " is beyond the range of a double");
  cell.number = number;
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
  if (cell.kind != XlsxCellKind::Missing || cell.uncachedFormula) rowCells.push_back(cell);
}

// The cells of the row delivered before are emptied one by one, not the
// whole row: a row of 16,384 columns that holds a few values, or a gap of a
// million rows, costs what it holds.
void XlsxReader::State::clearCells() {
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
    if (parsed.column >= width) continue;
    filledColumns.push_back(parsed.column);
    XlsxCell& cell = cells[static_cast<std::size_t>(parsed.column)];
    cell.kind = parsed.kind;
    cell.number = parsed.number;
    cell.uncachedFormula = parsed.uncachedFormula;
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
    deliverEmptyRow(readyRow - emptyRowsBefore - 1);
    return true;
  }
  deliverReadyRow();
  return true;
}

XlsxReader::XlsxReader(std::filesystem::path path, std::string_view sheet, std::uint64_t maxBytes)
    : state_(std::make_unique<State>(std::move(path), sheet, maxBytes)) {}

XlsxReader::~XlsxReader() = default;

const std::filesystem::path& XlsxReader::path() const { return state_->path; }
const std::vector<std::string>& XlsxReader::sheetNames() const { return state_->sheetNames; }
const std::string& XlsxReader::sheetName() const { return state_->sheetName; }
bool XlsxReader::date1904() const { return state_->date1904; }
bool XlsxReader::next() { return state_->next(); }
std::int32_t XlsxReader::rowNumber() const { return state_->rowNumber; }
int XlsxReader::columnCount() const { return state_->width; }
std::span<const XlsxCell> XlsxReader::cells() const { return state_->cells; }

std::string XlsxReader::cellPlace(int column) const {
  return placeText(state_->path, 0) + state_->sheetPlace + "!" +
         cellReference(state_->rowNumber, column);
}

std::int64_t XlsxReader::uncachedFormulas() const { return state_->uncachedFormulas; }
const std::string& XlsxReader::firstUncachedFormula() const { return state_->firstUncachedFormula; }

}  // namespace dravik
