// What the workbook reader's two source files share: the parts of a workbook
// (its sheets, relationships, styles and shared strings) and the state of an
// open workbook and its sheet's parse. Internal to app/core/input.
#ifndef APP_CORE_INPUT_XLSXSTATE_H
#define APP_CORE_INPUT_XLSXSTATE_H

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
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

#include "app/core/input/XlsxReader.h"

namespace dravik {

namespace xlsx {

// Excel's sheet: columns A to XFD, rows 1 to 1,048,576.
inline constexpr int kMaxColumns = 16384;
inline constexpr std::int32_t kMaxRows = 1048576;

inline constexpr std::string_view kWorkbookPart = "xl/workbook.xml";

inline bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline unsigned hexValue(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits)
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return value;
}

// Whether `text` at `i` holds an escape _xHHHH_; sets its UTF-16 unit.
inline bool escapeAt(std::string_view text, std::size_t i, unsigned& unit) {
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
inline void decodeEscapes(std::string& text) {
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

inline bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

inline bool isTrue(const char* value) {
  return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

inline std::optional<long long> parseInteger(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The part a relationship's target names, from the folder of the part that
// holds the relationship: "worksheets/sheet1.xml" from xl/ is
// "xl/worksheets/sheet1.xml"; "/xl/x.xml" is "xl/x.xml"; ".." goes up.
inline std::string resolvePart(std::string_view folder, std::string_view target) {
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
inline std::string sheetReferenceName(const std::string& name) {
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

inline constexpr const char* kTrueText = "TRUE";
inline constexpr const char* kFalseText = "FALSE";

}  // namespace xlsx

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
  xlsx::SharedStrings strings;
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
  std::vector<xlsx::ParsedCell> rowCells;
  std::string rowText;

  // The cell being parsed.
  bool inCell = false;
  int cellColumn = 0;
  xlsx::CellType cellType = xlsx::CellType::Number;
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
  xlsx::ParsedCell cellValue();
  std::string_view keepRowText(xlsx::ParsedCell& cell, std::string_view text);
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_XLSXSTATE_H
