/*
 * Opens a workbook, finds the wanted sheet and prepares what is needed to read its rows; the
 * public methods only pass on to the State object. Opening goes through the parts in a fixed
 * order: the workbook's list of sheets, the relationships that map each sheet to its part, the
 * styles and shared strings, and last the sheet itself. The sheet's parser is created but no row
 * is delivered until next() is called. Each check of the structure ends in fail(), and the code
 * after it relies on fail() not returning.
 */
#include "app/core/input/XlsxReader.h"

#include <string>
#include <utility>

#include "app/core/input/XlsxState.h"

namespace dravik {

using namespace xlsx;

// Letters count from 1 with no zero digit, hence the n - 1 in both steps: column 25 gives "Z", and
// column 27 starts at n = 28, which gives 'B', then n = 1, which gives 'A', so "AB".
std::string columnLetters(int column) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string cellReference(std::int32_t row, int column) {
  return columnLetters(column) + std::to_string(row);
}

// The archive is opened from the member `path`, because `file` has been moved from; `path` must
// therefore be declared before `archive` in State.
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
  // The names are copied before any sheet is looked up, so that the message for an unknown sheet
  // can list them; `workbook` itself lives only until this function ends.
  for (const SheetEntry& entry : workbook.sheets) sheetNames.push_back(entry.name);
  if (workbook.sheets.empty()) fail("the workbook has no sheets");

  RelationshipsHandler relationships("xl/");
  const std::string relationshipsPart = "xl/_rels/workbook.xml.rels";
  if (!archive.has(relationshipsPart))
    fail("the file is damaged: the workbook has no part " + quotedText(relationshipsPart));
  parseXmlPart(archive.open(relationshipsPart), relationships);

  // An unknown relationship id and one without a part both give null, so callers have a single
  // case to test.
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
    // An exact name wins over an earlier sheet that differs only in case: asked for "Data", a
    // workbook with "data" first and "Data" second gives the second.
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
    // A sheet without a usable relationship is let through here, so that it is reported below as
    // damage and not as a chart sheet.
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
    // Styles and shared strings are optional, so a relationship whose part is absent is skipped,
    // whereas the absence of the sheet's own part is an error.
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
  // Created last, since the cells' number formats and shared strings refer to what was read above.
  // The parser is given this State as its handler, so the State must stay at one address.
  parser = std::make_unique<XmlPartParser>(archive.open(sheetPart->part), *this);
}

// The State lives on the heap and is built completely here, so a workbook that cannot be opened
// raises from the constructor.
XlsxReader::XlsxReader(std::filesystem::path path, std::string_view sheet, std::uint64_t maxBytes)
    : state_(std::make_unique<State>(std::move(path), sheet, maxBytes)) {}

// Defined here because the header only declares State, and unique_ptr needs the complete type to
// delete it.
XlsxReader::~XlsxReader() = default;

const std::filesystem::path& XlsxReader::path() const { return state_->path; }
const std::vector<std::string>& XlsxReader::sheetNames() const { return state_->sheetNames; }
const std::string& XlsxReader::sheetName() const { return state_->sheetName; }
bool XlsxReader::date1904() const { return state_->date1904; }
bool XlsxReader::next() { return state_->next(); }
std::int32_t XlsxReader::rowNumber() const { return state_->rowNumber; }
int XlsxReader::columnCount() const { return state_->width; }
// A view of the State's own cells, not a copy: take what is needed from it before the next call of
// next().
std::span<const XlsxCell> XlsxReader::cells() const { return state_->cells; }

// Uses the current row's number, so it must be called before moving on: column 2 in row 12 gives
// "survey.xlsx: Sheet1!C12".
std::string XlsxReader::cellPlace(int column) const {
  return placeText(state_->path, 0) + state_->sheetPlace + "!" +
         cellReference(state_->rowNumber, column);
}

const std::string& XlsxReader::sheetPlace() const { return state_->sheetPlace; }

std::int64_t XlsxReader::uncachedFormulas() const { return state_->uncachedFormulas; }
const std::string& XlsxReader::firstUncachedFormula() const { return state_->firstUncachedFormula; }

}  // namespace dravik
