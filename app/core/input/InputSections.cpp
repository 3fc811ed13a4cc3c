#include "app/core/input/InputSections.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/cost/RunCost.h"
#include "app/core/input/InputError.h"
#include "app/core/text/Advice.h"
#include "app/core/text/MessageText.h"
#include "app/core/text/Numbers.h"

namespace dravik {

namespace {

std::string intText(std::int64_t value) { return std::to_string(value); }

// The marker line of the given ordinal, and which section it opens or closes.
const char* markerName(int ordinal) {
  switch (ordinal) {
    case 1:
      return "the first section marker line (a line beginning with \"/\", which opens the "
             "count section)";
    case 2:
      return "the second section marker line (a line beginning with \"/\", which opens the "
             "label section)";
    case 3:
      return "the third section marker line (a line beginning with \"/\", which opens the "
             "category-count section)";
    case 4:
      return "the fourth section marker line (a line beginning with \"/\", which opens the "
             "data section)";
    default:
      return "the fifth section marker line (a line beginning with \"/\", which closes the "
             "data section)";
  }
}

// How many fields a line has, all of them.
std::int64_t fieldsOf(std::string_view line) {
  return splitFields(line, std::numeric_limits<int>::max(), [](std::size_t, std::size_t) {});
}

}  // namespace

namespace {

// The fields of each data line in turn, split again out of the decoded text.
class SectionedCaseFields final : public CaseFields {
 public:
  SectionedCaseFields(std::string_view text, LineCursor cursor, int wanted)
      : text_(text), cursor_(cursor), wanted_(wanted) {}

  std::span<const std::string_view> next() override {
    std::size_t count = 0;
    const std::size_t lineStart = cursor_.offset();
    std::string_view line;
    // Counted by the first pass.
    static_cast<void>(cursor_.nextSplit(line, wanted_, [&](std::size_t begin, std::size_t end) {
      if (count == fields_.size()) fields_.resize(2 * count + 16);
      fields_[count++] = text_.substr(lineStart + begin, end - begin);
    }));
    return {fields_.data(), count};
  }

 private:
  std::string_view text_;
  LineCursor cursor_;
  int wanted_;
  std::vector<std::string_view> fields_;
};

}  // namespace

std::unique_ptr<CaseFields> InputSections::caseFields(int wanted, bool) const {
  return std::make_unique<SectionedCaseFields>(text_, dataLines(), wanted);
}

// Reads lines until a marker line has been read.
void InputSections::skipToMarker(LineCursor& cursor, int ordinal) const {
  std::string_view line;
  while (cursor.next(line))
    if (isMarkerLine(line)) return;
  std::string problem = std::string("the file ends without ") + markerName(ordinal);
  // A file with no marker line at all, whose first line holds commas or tabs:
  // most likely a CSV file, which its name or the option reads as one.
  if (ordinal == 1) {
    LineCursor first(text_);
    std::string_view head;
    if (first.next(head) && head.find_first_of(",\t;") != std::string_view::npos &&
        head.find_first_not_of(" ,\t;/") != std::string_view::npos)
      problem += std::string(
                     "; the file looks like a CSV file (a header of labels, then one "
                     "record per case): ") +
                 advice(Advice::ReadAsCsv);
  }
  throw InputError(input_.path(), cursor.lineNumber(), problem);
}

// The line right after a marker line, taken as it is.
std::string_view InputSections::contentLine(LineCursor& cursor, int ordinal,
                                            const char* what) const {
  std::string_view line;
  if (!cursor.next(line))
    throw InputError(input_.path(), cursor.lineNumber(),
                     std::string("the file ends right after ") + markerName(ordinal) + ": the " +
                         what + " is missing");
  return line;
}

bool InputSections::readAhead() {
  try {
    readDeclarations();
  } catch (const InputError&) {
    fault_ = std::current_exception();
    faultPhase_ = 1;
  }
  if (faultPhase_ == 0) {
    std::vector<RunWarning> declared = takeWarnings();
    try {
      countDataLines();
    } catch (const InputError&) {
      fault_ = std::current_exception();
      faultPhase_ = 2;
    }
    countWarnings_ = std::exchange(warnings_, std::move(declared));
  }
  readAhead_ = true;
  return faultPhase_ == 0;
}

void InputSections::readDeclarations() {
  if (readAhead_) {
    if (faultPhase_ == 1) std::rethrow_exception(fault_);
    return;
  }
  text_ = input_.text();
  noteUtf8Reading();
  LineCursor cursor(text_);

  skipToMarker(cursor, 1);
  const std::string_view countLine = contentLine(cursor, 1, "count line");
  std::int32_t count = 0;
  const NumberStatus countStatus = parseInt(countLine, count);
  if (countStatus != NumberStatus::Ok)
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the count line " + quotedText(countLine) +
                         " is not a 32-bit integer: it must hold the number of variables "
                         "and nothing else");
  if (count < 0)
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the count line " + quotedText(countLine) +
                         " is negative: the number of variables must be 0 or more");
  variableCount_ = count;

  skipToMarker(cursor, 2);
  const std::string_view labelLine = contentLine(cursor, 2, "label line");
  labelLine_ = cursor.lineNumber();
  labels_.clear();
  splitFields(labelLine, count, [&](std::size_t begin, std::size_t end) {
    labels_.push_back(labelLine.substr(begin, end - begin));
  });
  // A label holding a separator is two labels, and moves every later label
  // onto the next variable; the run goes on, and says so.
  const auto found = static_cast<std::int64_t>(labels_.size());
  const std::int64_t labelCount = found < count ? found : fieldsOf(labelLine);
  if (labelCount != count) {
    std::string text = "the label line has " + countText(labelCount, "label", "labels") + "; " +
                       declaredText(count) + ": ";
    if (labelCount > count) {
      text += (count == 0 ? std::string("its labels are not used")
                          : "the labels after " + variableName(count - 1) + " are not used") +
              " (" + kSeparatorsText +
              " inside a label splits it in two and moves every later label onto the next "
              "variable)";
      // The labels are kept as read, and the report and the results name
      // the variables by them: the user sees here which label each one got.
      if (count > 0)
        text += (count == 1 ? std::string("; the variable carries this label in the report "
                                          "and the results: ")
                            : std::string("; the variables carry these labels in the report "
                                          "and the results: ")) +
                listText(static_cast<std::size_t>(count), [&](std::size_t k) {
                  return numberAndLabel(static_cast<int>(k), labels_[k]);
                });
    } else if (labelCount + 1 == count) {
      text += "variable " + intText(count) + " has an empty label";
    } else {
      text +=
          "variables " + intText(labelCount + 1) + " to " + intText(count) + " have empty labels";
    }
    warnings_.push_back(
        runWarning(WarningKind::LabelCount, input_.path(), labelLine_, std::move(text)));
  }
  noteQuotedLabel();

  skipToMarker(cursor, 3);
  const std::string_view countsLine = contentLine(cursor, 3, "category-count line");
  // Filled field by field, so that a short line fails before anything of the
  // size of the declared variable count is allocated.
  categoryCounts_.clear();
  splitFields(countsLine, count, [&](std::size_t begin, std::size_t end) {
    const std::string_view field = countsLine.substr(begin, end - begin);
    const int k = static_cast<int>(categoryCounts_.size());
    std::int32_t categories = 0;
    if (parseInt(field, categories) != NumberStatus::Ok)
      throw InputError(input_.path(), cursor.lineNumber(),
                       "category count of " + variableName(k) + ": " + quotedText(field) +
                           " is not a 32-bit integer");
    // Refused here, before the indicator matrix prints p columns per case or
    // the decomposition is attempted.
    if (categories > kMaxCategories)
      throw InputError(
          input_.path(), cursor.lineNumber(),
          "category count of " + variableName(k) + ": " + tooManyCategoriesText(categories));
    categoryCounts_.push_back(categories);
  });
  if (static_cast<std::int64_t>(categoryCounts_.size()) < count) {
    const int k = static_cast<int>(categoryCounts_.size());
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the category-count line has " + intText(k) + " field" + (k == 1 ? "" : "s") +
                         " for " + intText(count) + " variables: " + variableName(k) +
                         " has no category count");
  }
  afterDeclarations_ = cursor.offset();
  declarationsEndLine_ = cursor.lineNumber();
}

void InputSections::countDataLines() {
  if (readAhead_) {
    if (faultPhase_ == 2) std::rethrow_exception(fault_);
    warnings_ = std::move(countWarnings_);
    return;
  }
  LineCursor cursor(text_, afterDeclarations_, declarationsEndLine_);
  skipToMarker(cursor, 4);
  dataOffset_ = cursor.offset();
  firstDataLine_ = cursor.lineNumber() + 1;
  std::int64_t cases = 0;
  std::string_view line;
  std::size_t dataEnd = dataOffset_;  // where the closing line starts
  for (;;) {
    dataEnd = cursor.offset();
    if (!cursor.next(line))
      throw InputError(
          input_.path(), cursor.lineNumber(),
          std::string("the data section is not closed: the file ends without ") + markerName(5));
    if (isMarkerLine(line)) break;
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
      throw InputError(input_.path(), cursor.lineNumber(), "the data line is longer than 4 GiB");
    ++cases;
  }
  if (cases > std::numeric_limits<std::int32_t>::max())
    throw InputError(input_.path(), 0,
                     "the data section has " + intText(cases) + " lines, more than " +
                         intText(std::numeric_limits<std::int32_t>::max()) + " cases");
  caseCount_ = static_cast<std::int32_t>(cases);
  noteQuotedText(dataEnd);

  // What follows the closing line is not read. Lines there with something
  // besides separators, other than marker lines, most often mean that a data
  // line whose text begins with "/" closed the section early; they are then
  // the cases that were lost.
  const std::int64_t closingLine = cursor.lineNumber();
  const std::string_view closing = line;
  std::int64_t notRead = 0;
  std::int64_t nextMarkerLine = 0;  // the first marker line after the closing one
  std::string_view nextMarker;
  const auto hasFields = [](std::string_view text) {
    return splitFields(text, 1, [](std::size_t, std::size_t) {}) > 0;
  };
  while (cursor.next(line)) {
    if (!isMarkerLine(line)) {
      if (hasFields(line)) ++notRead;
    } else if (nextMarkerLine == 0) {
      nextMarkerLine = cursor.lineNumber();
      nextMarker = line;
    }
  }
  // Only blank lines, then another marker line: a last data line whose text
  // begins with "/" closed the section, and the line meant to close it follows.
  // A closing line of separators alone ("/") is taken for a marker line.
  if (notRead == 0 && nextMarkerLine > 0 && hasFields(closing))
    warnings_.push_back(runWarning(
        WarningKind::DataAfterClosingMarker, input_.path(), closingLine,
        "the data section was closed here by " + quotedText(closing) +
            ", although the marker line " + quotedText(nextMarker) + " follows at line " +
            intText(nextMarkerLine) + ": this line was not read as a case; any line beginning " +
            "with \"/\" closes the data section, so a text at the start of a data line must not " +
            "begin with \"/\""));
  if (notRead > 0)
    warnings_.push_back(runWarning(
        WarningKind::DataAfterClosingMarker, input_.path(), closingLine,
        "the data section was closed here by " + quotedText(closing) + ", and " +
            (notRead == 1 ? std::string("the non-empty line after it was")
                          : "the " + intText(notRead) + " non-empty lines after it were") +
            " not read: any line beginning with \"/\" closes the data section, so a text at the "
            "start of a data line must not begin with \"/\""));
}

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Whether a field of `text` ends before byte i: a separator or a line end
// does, or i is the text's end.
bool fieldEndsAt(std::string_view text, std::size_t i) {
  return i == text.size() || isLineEnd(text[i]) || separatorLength(text, i) != 0;
}

// Whether a field of `text` begins at byte i: it is the first byte, or a
// separator or a line end comes right before it.
bool fieldBeginsAt(std::string_view text, std::size_t i) {
  if (i == 0 || isLineEnd(text[i - 1])) return true;
  const char c = text[i - 1];
  if (c == ' ' || c == '\t' || c == ',' || c == '/') return true;
  return i >= 3 && text.substr(i - 3, 3) == "\xE3\x80\x80";  // an ideographic space
}

// A text wrapped in double quotes, as a CSV file writes one.
bool inQuotes(std::string_view field) {
  return field.size() >= 2 && field.front() == '"' && field.back() == '"';
}

}  // namespace

// A file without a byte-order mark is code page 932, but one that is valid
// UTF-8 as well most likely is UTF-8: its first field with a non-ASCII byte
// is named as it is read and as UTF-8 reads it. Only ASCII comes before that
// byte, so both readings begin alike.
void InputSections::noteUtf8Reading() {
  const std::string_view utf8 = input_.utf8Reading();
  if (utf8.empty()) return;
  const std::size_t at = input_.utf8ReadingOffset();
  std::size_t begin = at;
  while (!fieldBeginsAt(text_, begin)) --begin;
  std::size_t end = at;
  while (!fieldEndsAt(text_, end)) ++end;
  std::string asUtf8(text_.substr(begin, at - begin));
  asUtf8 += utf8.substr(0, utf8.find("\xE3\x80\x80"));  // up to an ideographic space
  warnings_.push_back(looksLikeUtf8Warning(input_.path(), lineAfter(text_.substr(0, begin)),
                                           text_.substr(begin, end - begin), asUtf8));
}

// The first label in double quotes, which the labels keep.
void InputSections::noteQuotedLabel() {
  for (const std::string_view label : labels_)
    if (inQuotes(label)) {
      warnings_.push_back(quotedTextWarning(input_.path(), labelLine_, /*label=*/true, label));
      quotedLabel_ = true;
      return;
    }
}

// The first data field in double quotes, which a copied variable keeps (a
// number or code in quotes fails on its own); not looked for when a label
// was named, which says it for the file. One search for the quote over the
// data lines, done only where a copied variable may hold such a text.
void InputSections::noteQuotedText(std::size_t dataEnd) {
  if (quotedLabel_) return;
  bool anyCopied = false;
  for (const std::int32_t p : categoryCounts_) anyCopied |= p <= 0;
  if (!anyCopied) return;
  const std::string_view data = text_.substr(0, dataEnd);
  for (std::size_t at = data.find('"', dataOffset_); at != std::string_view::npos;
       at = data.find('"', at + 1)) {
    if (!fieldBeginsAt(data, at)) continue;
    std::size_t end = at + 1;
    while (!fieldEndsAt(data, end)) ++end;
    const std::string_view field = data.substr(at, end - at);
    if (inQuotes(field)) {
      warnings_.push_back(quotedTextWarning(input_.path(), lineAfter(data.substr(0, at)),
                                            /*label=*/false, field));
      return;
    }
    at = end - 1;
  }
}

// Data line i, found again for a message.
std::string_view InputSections::dataLine(std::int32_t i) const {
  LineCursor cursor = dataLines();
  std::string_view line;
  for (std::int32_t c = 0; c <= i; ++c) static_cast<void>(cursor.next(line));
  return line;
}

std::int64_t InputSections::fieldCount(std::int32_t i) const { return fieldsOf(dataLine(i)); }

std::string InputSections::fieldText(std::int32_t i, int k) const {
  return std::string(SeekStr(dataLine(i), k));
}

void InputSections::noteExtraFields(std::int32_t i, std::int64_t more) {
  warnings_.push_back(extraFieldsWarning(path(), dataLineNumber(i), fieldCount(i), variableCount_,
                                         variableName(variableCount_ - 1), more));
}

void InputSections::noteMissingCopiedTexts(std::int32_t i, std::int64_t more) {
  warnings_.push_back(missingCopiedTextsWarning(
      path(), dataLineNumber(i), fieldCount(i), variableCount_,
      variableName(static_cast<int>(fieldCount(i))), variableName(variableCount_ - 1), more));
}

void InputSections::rejectField(int k, const StoredVariable& var) const {
  const std::string_view line = dataLine(var.firstBad);
  const std::string_view field = SeekStr(line, k);
  std::string problem = variableName(k) + ": ";
  if (var.kind == VariableKind::Numeric) {
    if (field.empty())
      problem += "the field is missing: a numeric variable needs a number";
    else if (var.badStatus == NumberStatus::OutOfRange)
      problem += quotedText(field) + " is beyond the range of a double";
    else
      problem += quotedText(field) + " is not a number";
  } else {
    const std::string range = "a code from 1 to " + intText(var.categories);
    if (field.empty())
      problem += "the field is missing: a categorical variable needs " + range;
    else if (var.badStatus == NumberStatus::OutOfRange)
      problem += quotedText(field) + " is beyond the 32-bit integer range";
    else
      problem += quotedText(field) + " is not an integer: the field must be " + range;
  }
  // A text that statistics packages write for a missing value.
  for (const std::string_view mark : {"NA", "N/A", "NaN", ".", "-", "?", "NULL", "\"\""})
    if (field == mark) {
      problem += "; " + advice(Advice::MarkMissingValues);
      break;
    }
  // A line with too few or too many fields: the likely cause is there.
  const std::int64_t fields = fieldsOf(line);
  if (fields != variableCount_) {
    problem += "; " + fieldCountOffText(dataLineNumber(var.firstBad), fields, variableCount_);
    if (!field.empty())
      problem += std::string(": ") + kShiftedFieldsHint;
    else if (fields > 0)
      problem += " (two separators in a row, such as \",,\", make no empty field)";
  }
  throw InputError(input_.path(), dataLineNumber(var.firstBad), problem);
}

}  // namespace dravik
