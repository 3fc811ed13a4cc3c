/*
 * Reads the input text in two passes and turns malformed sections into InputError messages that
 * name the file, the line and the variable. The first pass, readDeclarations, walks a LineCursor
 * over three marker lines and stores the variable count, the labels and the category counts, then
 * saves its position. The second, countDataLines, resumes from that saved position, so it must run
 * after the first; it counts the cases and records where the data begin. When a data field proves
 * unusable, rejectField finds it again in the text and throws.
 */
#include "app/core/InputSections.h"

#include <limits>
#include <string>

#include "app/core/InputError.h"
#include "app/core/Limits.h"

namespace dravik {

namespace {

std::string intText(std::int64_t value) { return std::to_string(value); }

// A text of the input in quotes for a message; a long one is cut after 40
// characters, so that a message stays readable.
std::string quoted(std::string_view text) {
  constexpr std::size_t kMaxChars = 40;
  // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped. The cut falls
  // on the first byte of the 41st character, so no character is split and a text of exactly 40 is
  // quoted whole.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kMaxChars) return "\"" + std::string(text.substr(0, i)) + "...\"";
  }
  return "\"" + std::string(text) + "\"";
}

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

}  // namespace

// `k` is 0-based, while messages number variables from 1. An empty label leaves out the
// parentheses.
std::string InputSections::variableName(int k) const {
  if (label(k).empty()) return "variable " + intText(k + 1);
  return "variable " + intText(k + 1) + " (" + std::string(label(k)) + ")";
}

// Reads lines until a marker line has been read.
void InputSections::skipToMarker(LineCursor& cursor, int ordinal) const {
  std::string_view line;
  while (cursor.next(line))
    if (isMarkerLine(line)) return;
  throw InputError(input_.path(), cursor.lineNumber(),
                   std::string("the file ends without ") + markerName(ordinal));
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

void InputSections::readDeclarations() {
  text_ = input_.text();
  LineCursor cursor(text_);

  skipToMarker(cursor, 1);
  const std::string_view countLine = contentLine(cursor, 1, "count line");
  std::int32_t count = 0;
  const NumberStatus countStatus = parseInt(countLine, count);
  if (countStatus != NumberStatus::Ok)
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the count line " + quoted(countLine) +
                         " is not a 32-bit integer: it must hold the number of variables "
                         "and nothing else");
  // Zero is accepted: the label and category-count lines must still be present, but no field is
  // then taken from either.
  if (count < 0)
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the count line " + quoted(countLine) +
                         " is negative: the number of variables must be 0 or more");
  variableCount_ = count;

  skipToMarker(cursor, 2);
  const std::string_view labelLine = contentLine(cursor, 2, "label line");
  labelLine_ = cursor.lineNumber();
  labels_.clear();
  // At most `count` labels are kept and further fields are ignored. Fewer labels are no error,
  // unlike fewer category counts. The labels are stored before the counts are read because
  // variableName uses them in the messages below.
  splitFields(labelLine, count, [&](std::size_t begin, std::size_t end) {
    labels_.push_back(labelLine.substr(begin, end - begin));
  });

  skipToMarker(cursor, 3);
  const std::string_view countsLine = contentLine(cursor, 3, "category-count line");
  // Filled field by field, so that a short line fails before anything of the
  // size of the declared variable count is allocated.
  categoryCounts_.clear();
  splitFields(countsLine, count, [&](std::size_t begin, std::size_t end) {
    const std::string_view field = countsLine.substr(begin, end - begin);
    // Each accepted field appends one entry, so the size so far is the 0-based index of the
    // variable being read.
    const int k = static_cast<int>(categoryCounts_.size());
    std::int32_t categories = 0;
    if (parseInt(field, categories) != NumberStatus::Ok)
      throw InputError(input_.path(), cursor.lineNumber(),
                       "category count of " + variableName(k) + ": " + quoted(field) +
                           " is not a 32-bit integer");
    // Refused here, before the indicator matrix prints p columns per case or
    // the decomposition is attempted.
    if (categories > kMaxCategories)
      throw InputError(input_.path(), cursor.lineNumber(),
                       "category count of " + variableName(k) + ": " + intText(categories) +
                           " categories are more than the " + intText(kMaxCategories) +
                           " one run can decompose (the work grows with the fourth power of "
                           "the count; " +
                           intText(kMaxCategories) + " categories take about a minute)");
    categoryCounts_.push_back(categories);
  });
  // The size is also the index of the first variable without a count: with 3 variables and the
  // line "2 0", k is 2 and the message names variable 3.
  if (static_cast<std::int64_t>(categoryCounts_.size()) < count) {
    const int k = static_cast<int>(categoryCounts_.size());
    throw InputError(input_.path(), cursor.lineNumber(),
                     "the category-count line has " + intText(k) + " field" + (k == 1 ? "" : "s") +
                         " for " + intText(count) + " variables: " + variableName(k) +
                         " has no category count");
  }
  // The position just after the category-count line, with its line number, so that the second pass
  // neither rereads the declarations nor loses the numbering.
  afterDeclarations_ = cursor.offset();
  declarationsEndLine_ = cursor.lineNumber();
}

void InputSections::countDataLines() {
  LineCursor cursor(text_, afterDeclarations_, declarationsEndLine_);
  skipToMarker(cursor, 4);
  dataOffset_ = cursor.offset();
  firstDataLine_ = cursor.lineNumber() + 1;
  // Held in 64 bits so that the count can pass the 32-bit limit and be checked after the loop,
  // before it is narrowed.
  std::int64_t cases = 0;
  std::string_view line;
  for (;;) {
    if (!cursor.next(line))
      throw InputError(
          input_.path(), cursor.lineNumber(),
          std::string("the data section is not closed: the file ends without ") + markerName(5));
    if (isMarkerLine(line)) break;
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
      throw InputError(input_.path(), cursor.lineNumber(), "the data line is longer than 4 GiB");
    // Every line before the closing marker is a case, an empty one included.
    ++cases;
  }
  // Line number 0 leaves the line out of the message, since the problem belongs to the whole
  // section.
  if (cases > std::numeric_limits<std::int32_t>::max())
    throw InputError(input_.path(), 0,
                     "the data section has " + intText(cases) + " lines, more than " +
                         intText(std::numeric_limits<std::int32_t>::max()) + " cases");
  caseCount_ = static_cast<std::int32_t>(cases);
}

// Field k of data line i, split out again for a message.
std::string_view InputSections::dataField(std::int32_t i, int k) const {
  LineCursor cursor = dataLines();
  std::string_view line;
  for (std::int32_t c = 0; c <= i; ++c) static_cast<void>(cursor.next(line));
  return SeekStr(line, k);
}

// Always throws. A field from the splitter has at least one character, so an empty text here means
// that the line has too few fields; this is tested first because parsing an empty text gives
// Malformed, the same status as a bad number.
void InputSections::rejectField(int k, const StoredVariable& var) const {
  const std::string_view field = dataField(var.firstBad, k);
  std::string problem = variableName(k) + ": ";
  if (var.kind == VariableKind::Numeric) {
    if (field.empty())
      problem += "the field is missing: a numeric variable needs a number";
    else if (var.badStatus == NumberStatus::OutOfRange)
      problem += quoted(field) + " is beyond the range of a double";
    else
      problem += quoted(field) + " is not a number";
  } else {
    const std::string range = "a code from 1 to " + intText(var.categories);
    if (field.empty())
      problem += "the field is missing: a categorical variable needs " + range;
    else if (var.badStatus == NumberStatus::OutOfRange)
      problem += quoted(field) + " is beyond the 32-bit integer range";
    else
      problem += quoted(field) + " is not an integer: the field must be " + range;
  }
  throw InputError(input_.path(), dataLineNumber(var.firstBad), problem);
}

}  // namespace dravik
