#include "app/core/ConversionRun.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/AnalysisState.h"
#include "analysis/Categories.h"
#include "analysis/FixedPoint.h"
#include "analysis/StandardizeData.h"
#include "app/core/Bytes.h"
#include "app/core/Fields.h"
#include "app/core/InputError.h"
#include "app/core/InputFile.h"
#include "app/core/LargeMemory.h"
#include "app/core/Limits.h"
#include "app/core/PlatformFile.h"
#include "app/core/TextCodec.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

const char* const kSeparatorLine = "-------------------------------------";

void appendInt(std::string& out, std::int64_t value) {
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

std::string intText(std::int64_t value) {
  std::string text;
  appendInt(text, value);
  return text;
}

// Widths count characters, not bytes.
void appendRightAligned(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t length = utf8Length(text);
  if (length < width) out.append(width - length, ' ');
  out += text;
}

void appendLeftAligned(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t length = utf8Length(text);
  out += text;
  if (length < width) out.append(width - length, ' ');
}

// A cell of a results row: a blank and the text, the whole right-aligned in 10.
void appendResultCell(std::string& out, std::string_view text) {
  const std::size_t length = 1 + utf8Length(text);
  if (length < 10) out.append(10 - length, ' ');
  out += ' ';
  out += text;
}

// A text of the input in quotes for a message; a long one is cut after 40
// characters, so that a message stays readable.
std::string quoted(std::string_view text) {
  constexpr std::size_t kMaxChars = 40;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == kMaxChars) return "\"" + std::string(text.substr(0, i)) + "...\"";
  }
  return "\"" + std::string(text) + "\"";
}

/// Pushes the report's buffered lines to the disk when the run is left by an
/// exception, so that the file shows every line written before the failure
/// while the front end reports it. A write error stays with the writer and is
/// raised by its close().
class FlushOnFailure {
 public:
  explicit FlushOnFailure(ReportWriter& writer)
      : writer_(writer), exceptionsAtStart_(std::uncaught_exceptions()) {}
  ~FlushOnFailure() {
    if (std::uncaught_exceptions() > exceptionsAtStart_) static_cast<void>(writer_.tryFlush());
  }
  FlushOnFailure(const FlushOnFailure&) = delete;
  FlushOnFailure& operator=(const FlushOnFailure&) = delete;

 private:
  ReportWriter& writer_;
  int exceptionsAtStart_;
};

/// Report text composed in place in the writer's buffer, a window of room at
/// a time: room(n) makes sure that n bytes can be written at `p`, handing what
/// was written so far to the writer first when the window is used up; done()
/// hands over the rest. No text is copied on its way to the writer.
class ReportSpan {
 public:
  explicit ReportSpan(ReportWriter& fout) : fout_(fout) {}
  ReportSpan(const ReportSpan&) = delete;
  ReportSpan& operator=(const ReportSpan&) = delete;

  char* p = nullptr;

  void room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - p) < bytes) refill(bytes);
  }
  void done() {
    if (p != nullptr) fout_.commit(p);
    p = end_ = nullptr;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << 16;
  void refill(std::size_t bytes) {
    done();
    const std::size_t size = bytes > kWindow ? bytes : kWindow;
    p = fout_.reserve(size);
    end_ = p + size;
  }
  ReportWriter& fout_;
  char* end_ = nullptr;
};

// Room a field written by writeField may take beyond its bytes.
constexpr std::size_t kFieldRoom = 16;

// A blank, then `text` right-aligned in `width` (at most 15) characters: a
// field of the data echo (width 7), or a cell of a results row (width 9: the
// blank and the text right-aligned in 10). Needs kFieldRoom + text.size() bytes
// of room.
inline char* writeField(char* p, std::string_view text, std::size_t width, ReportWriter& fout) {
  std::memcpy(p, "                ", kFieldRoom);
  // An ASCII text is its own code page 932 form, one byte per character.
  if (text.size() <= width) {
    if (copyAsciiBytes(p + 1 + (width - text.size()), text.data(), text.size()))
      return p + 1 + width;
    std::memcpy(p, "                ", kFieldRoom);  // blanks again over what was copied
  }
  const bool ascii = isAscii(text);
  const std::size_t chars = ascii ? text.size() : utf8Length(text);
  p += 1 + (chars < width ? width - chars : 0);
  if (!ascii) return fout.encode(p, text);
  copyBytes(p, text.data(), text.size());
  return p + text.size();
}

// `value` right-aligned in `width`, as the echo numbers its cases.
char* writeRightAligned(char* p, std::int32_t value, std::size_t width) {
  char digits[16];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<std::size_t>(res.ptr - digits);
  if (length < width) {
    std::memset(p, ' ', width - length);
    p += width - length;
  }
  std::memcpy(p, digits, length);
  return p + length;
}

// Cases between two progress reports within a stage.
constexpr std::int32_t kProgressEvery = 1 << 16;

// Every code in range fits in the byte a case's code is stored in.
static_assert(kMaxCategories <= 255, "codes in range are stored in one byte");

/// One variable: its kind, the numbers parsed from its fields, its results.
/// The field texts are not kept apart from the text of the file: the echo is
/// written as the lines are split, the numbers are parsed in the same pass,
/// and copied fields are split out again when the results table is written.
struct VariableData {
  enum class Kind { Copied, Numeric, Categorical };
  Kind kind = Kind::Copied;
  int categories = 0;
  // Numeric: the value of each case, standardized in place when the
  // variable's turn comes and formatted row by row in the results table.
  double* values = nullptr;
  // Categorical: the code of each case in one byte when it lies in 1..255,
  // else 0; firstZero is the first case stored as 0, whose code is
  // firstZeroCode. Every code stored as 0 is out of range, and only the first
  // code out of range is ever reported.
  std::uint8_t* codes = nullptr;
  std::int32_t firstZero = -1;
  std::int32_t firstZeroCode = 0;
  // The first case whose field is not a number of the variable's kind, and
  // how it failed; reported when the variable's turn comes.
  std::int32_t firstBad = -1;
  NumberStatus badStatus = NumberStatus::Ok;
  // Categorical: retained components, and for every category the cells of
  // its cases in the results table (one per component, formatted once).
  int nweight = 0;
  std::vector<std::string> rowCells;

  void parse(std::int32_t i, std::string_view field) {
    if (kind == Kind::Numeric) {
      const NumberStatus status = parseReal(field, values[static_cast<std::size_t>(i)]);
      if (status != NumberStatus::Ok) noteBad(i, status);
    } else if (kind == Kind::Categorical) {
      std::int32_t code = 0;
      const NumberStatus status = parseInt(field, code);
      if (status != NumberStatus::Ok) {
        noteBad(i, status);
      } else if (code >= 1 && code <= 255) {
        codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(code);
      } else {
        codes[static_cast<std::size_t>(i)] = 0;
        if (firstZero < 0) {
          firstZero = i;
          firstZeroCode = code;
        }
      }
    }
  }
  void noteBad(std::int32_t i, NumberStatus status) {
    if (firstBad >= 0) return;
    firstBad = i;
    badStatus = status;
  }
  // The code of case i. Codes stored as 0 after the first read as 0, out of
  // range like the codes they stand for.
  std::int32_t code(std::size_t i) const {
    const std::int32_t c = codes[i];
    return c == 0 && static_cast<std::int32_t>(i) == firstZero ? firstZeroCode : c;
  }
};

/// One conversion run from the moment the report exists.
class Run {
 public:
  Run(RunHost& host, InputFile& input, ReportWriter& fout, const fs::path& inputPath)
      : host_(host), input_(input), fout_(fout), inputPath_(inputPath) {}

  RunOutcome perform();

 private:
  // The order of the marker lines: which section each opens or closes.
  static const char* markerName(int ordinal);
  std::string_view label(int k) const {
    return static_cast<std::size_t>(k) < labels_.size() ? labels_[static_cast<std::size_t>(k)]
                                                        : std::string_view();
  }
  std::string variableName(int k) const {
    if (label(k).empty()) return "variable " + intText(k + 1);
    return "variable " + intText(k + 1) + " (" + std::string(label(k)) + ")";
  }
  std::int64_t dataLineNumber(std::int32_t i) const { return firstDataLine_ + i; }

  void skipToMarker(LineCursor& cursor, int ordinal) const;
  std::string_view contentLine(LineCursor& cursor, int ordinal, const char* what) const;
  void firstPass();
  void checkRoomForEcho() const;
  void readDataLines();
  RunOutcome convertVariables();
  std::string_view dataField(std::int32_t i, int k) const;
  void throwBadField(int k, const VariableData& var) const;
  void convertNumeric(int k, VariableData& var);
  RunOutcome convertCategorical(int k, int p, VariableData& var);
  void writeResults();
  void progress(RunStage stage, std::int64_t done, std::int64_t total, int k = -1);

  RunHost& host_;
  InputFile& input_;
  ReportWriter& fout_;
  const fs::path& inputPath_;

  std::vector<std::string_view> labels_;  // VarLabels: the label fields the line has
  std::size_t dataOffset_ = 0;            // where the first data line starts
  std::int64_t firstDataLine_ = 0;        // its 1-based line number
  std::vector<VariableData> vars_;
  LargeArray<double> values_;        // the values of the numeric variables
  LargeArray<std::uint8_t> codes_;   // the codes of the categorical variables
  std::vector<std::string_view> fields_;  // the fields of the line being read
  std::vector<std::int32_t> codeScratch_;  // X of the categorical variable being converted
  int nNotUsed_ = 0;  // empty categories found; the run stops at the first variable with one
  std::string line_;  // the line being composed
};

const char* Run::markerName(int ordinal) {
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

// Reads lines until a marker line has been read.
void Run::skipToMarker(LineCursor& cursor, int ordinal) const {
  std::string_view line;
  while (cursor.next(line))
    if (isMarkerLine(line)) return;
  throw InputError(inputPath_, cursor.lineNumber(),
                   std::string("the file ends without ") + markerName(ordinal));
}

// The line right after a marker line, taken as it is.
std::string_view Run::contentLine(LineCursor& cursor, int ordinal, const char* what) const {
  std::string_view line;
  if (!cursor.next(line))
    throw InputError(inputPath_, cursor.lineNumber(),
                     std::string("the file ends right after ") + markerName(ordinal) + ": the " +
                         what + " is missing");
  return line;
}

// Step 7: the sections, NCatVar, the labels, nCatPerVar and NCases; blocks 2 and 3.
void Run::firstPass() {
  LineCursor cursor(input_.text());

  skipToMarker(cursor, 1);
  const std::string_view countLine = contentLine(cursor, 1, "count line");
  std::int32_t count = 0;
  const NumberStatus countStatus = parseInt(countLine, count);
  if (countStatus != NumberStatus::Ok)
    throw InputError(inputPath_, cursor.lineNumber(),
                     "the count line " + quoted(countLine) +
                         " is not a 32-bit integer: it must hold the number of variables "
                         "and nothing else");
  if (count < 0)
    throw InputError(inputPath_, cursor.lineNumber(),
                     "the count line " + quoted(countLine) +
                         " is negative: the number of variables must be 0 or more");
  analysis::NCatVar = count;

  skipToMarker(cursor, 2);
  const std::string_view labelLine = contentLine(cursor, 2, "label line");
  labels_.clear();
  splitFields(labelLine, count, [&](std::size_t begin, std::size_t end) {
    labels_.push_back(labelLine.substr(begin, end - begin));
  });

  skipToMarker(cursor, 3);
  const std::string_view countsLine = contentLine(cursor, 3, "category-count line");
  // Filled field by field, so that a short line fails before anything of the
  // size of the declared variable count is allocated.
  analysis::nCatPerVar.clear();
  splitFields(countsLine, count, [&](std::size_t begin, std::size_t end) {
    const std::string_view field = countsLine.substr(begin, end - begin);
    const int k = static_cast<int>(analysis::nCatPerVar.size());
    std::int32_t categories = 0;
    if (parseInt(field, categories) != NumberStatus::Ok)
      throw InputError(inputPath_, cursor.lineNumber(),
                       "category count of " + variableName(k) + ": " + quoted(field) +
                           " is not a 32-bit integer");
    // Refused here, before block 7 prints p columns per case or the
    // decomposition is attempted.
    if (categories > kMaxCategories)
      throw InputError(inputPath_, cursor.lineNumber(),
                       "category count of " + variableName(k) + ": " + intText(categories) +
                           " categories are more than the " + intText(kMaxCategories) +
                           " one run can decompose (the work grows with the fourth power of "
                           "the count; " +
                           intText(kMaxCategories) + " categories take about a minute)");
    analysis::nCatPerVar.push_back(categories);
  });
  if (static_cast<std::int64_t>(analysis::nCatPerVar.size()) < count) {
    const int k = static_cast<int>(analysis::nCatPerVar.size());
    throw InputError(inputPath_, cursor.lineNumber(),
                     "the category-count line has " + intText(k) + " field" + (k == 1 ? "" : "s") +
                         " for " + intText(count) + " variables: " + variableName(k) +
                         " has no category count");
  }

  // Block 2.
  fout_.writeLine("");
  for (int k = 0; k < count; ++k) {
    line_ = "CatVar[";
    appendInt(line_, k);
    line_ += "] --> ";
    appendLeftAligned(line_, label(k), 15);
    line_ += "n_categories = ";
    appendInt(line_, analysis::nCatPerVar[static_cast<std::size_t>(k)]);
    fout_.writeLine(line_);
  }

  skipToMarker(cursor, 4);
  dataOffset_ = cursor.offset();
  firstDataLine_ = cursor.lineNumber() + 1;
  std::int64_t cases = 0;
  std::string_view line;
  for (;;) {
    if (!cursor.next(line))
      throw InputError(
          inputPath_, cursor.lineNumber(),
          std::string("the data section is not closed: the file ends without ") + markerName(5));
    if (isMarkerLine(line)) break;
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
      throw InputError(inputPath_, cursor.lineNumber(), "the data line is longer than 4 GiB");
    ++cases;
  }
  if (cases > std::numeric_limits<std::int32_t>::max())
    throw InputError(inputPath_, 0,
                     "the data section has " + intText(cases) + " lines, more than " +
                         intText(std::numeric_limits<std::int32_t>::max()) + " cases");
  analysis::NCases = static_cast<std::int32_t>(cases);

  // Block 3.
  fout_.writeLine("");
  fout_.writeLine("Number of cases = " + intText(analysis::NCases));
}

// The data echo writes at least nine bytes per case and eight per field,
// whatever the fields hold, so a file of many empty lines and a long count
// line can ask for terabytes. A report that cannot fit on its disk is refused
// before the echo starts, instead of filling the disk for minutes.
void Run::checkRoomForEcho() const {
  std::error_code ec;
  if (!fs::is_regular_file(fout_.path(), ec)) return;  // a device or a pipe
  const fs::space_info space = fs::space(fout_.path(), ec);
  if (ec || space.capacity == 0) return;  // no size known (/proc and the like)
  const double need = (9.0 + 8.0 * static_cast<double>(analysis::NCatVar)) *
                      static_cast<double>(analysis::NCases);
  if (need <= static_cast<double>(space.available)) return;
  const auto megabytes = [](double bytes) {
    return intText(static_cast<std::int64_t>(bytes / 1e6 + 0.5));
  };
  throw ReportError("the report \"" + pathText(fout_.path()) + "\" would need at least " +
                    megabytes(need) + " MB for the echo of " + intText(analysis::NCases) +
                    " cases of " + intText(analysis::NCatVar) + " variables, but only " +
                    megabytes(static_cast<double>(space.available)) +
                    " MB are free on its disk");
}

void Run::progress(RunStage stage, std::int64_t done, std::int64_t total, int k) {
  RunProgress where;
  where.stage = stage;
  where.done = done;
  where.total = total;
  where.variable = k;
  where.variableCount = stage >= RunStage::DataLines ? analysis::NCatVar : 0;
  if (k >= 0) {
    where.categories = analysis::nCatPerVar[static_cast<std::size_t>(k)];
    where.label = label(k);
  }
  host_.progress(where);
}

// Steps 8 and 9: the second pass over the data lines, which are exactly those
// the first pass counted, whatever the lines before them begin with; the
// data echo (block 4) and the opening separator (block 5). Each line is split
// once: its fields are echoed and the fields of the numeric and categorical
// variables parsed on the way.
void Run::readDataLines() {
  const int variables = analysis::NCatVar;
  const std::int32_t cases = analysis::NCases;
  const auto caseCount = static_cast<std::size_t>(cases);
  progress(RunStage::DataLines, 0, cases);
  vars_.assign(static_cast<std::size_t>(variables), VariableData());
  std::size_t numeric = 0;
  std::size_t categorical = 0;
  for (int k = 0; k < variables; ++k) {
    VariableData& var = vars_[static_cast<std::size_t>(k)];
    var.categories = analysis::nCatPerVar[static_cast<std::size_t>(k)];
    if (var.categories == 1) {
      var.kind = VariableData::Kind::Numeric;
      ++numeric;
    } else if (var.categories >= 2) {
      var.kind = VariableData::Kind::Categorical;
      ++categorical;
    }
  }
  // One block for the values of all numeric variables and one for the codes
  // of all categorical ones, variable after variable: few, large, aligned
  // blocks are quickest to take into use.
  values_ = LargeArray<double>(numeric, caseCount);
  codes_ = LargeArray<std::uint8_t>(categorical, caseCount);
  numeric = 0;
  categorical = 0;
  for (VariableData& var : vars_) {
    if (var.kind == VariableData::Kind::Numeric)
      var.values = values_.data() + caseCount * numeric++;
    else if (var.kind == VariableData::Kind::Categorical)
      var.codes = codes_.data() + caseCount * categorical++;
  }

  fout_.writeLine("");
  fout_.writeLine("Data...");
  const std::string_view text = input_.text();
  LineCursor cursor(text, dataOffset_, firstDataLine_ - 1);
  ReportSpan out(fout_);
  std::string_view line;
  for (std::int32_t i = 0; i < cases; ++i) {
    if (i % kProgressEvery == 0 && i > 0) {
      out.done();
      progress(RunStage::DataLines, i, cases);
    }
    // The case number, at most 12 bytes with its ": ", then the fields as the
    // line is split.
    out.room(12);
    out.p = writeRightAligned(out.p, i, 5);
    *out.p++ = ':';
    *out.p++ = ' ';
    const char* const lineStart = text.data() + cursor.offset();
    int fieldCount = 0;
    // Counted by the first pass.
    static_cast<void>(cursor.nextSplit(line, variables, [&](std::size_t begin, std::size_t end) {
      const std::string_view field(lineStart + begin, end - begin);
      out.room(kFieldRoom + field.size());
      out.p = writeField(out.p, field, 7, fout_);
      vars_[static_cast<std::size_t>(fieldCount++)].parse(i, field);
    }));
    // A missing field is an empty text.
    for (int k = fieldCount; k < variables; ++k) {
      out.room(8 + 2);
      std::memset(out.p, ' ', 8);
      out.p += 8;
      vars_[static_cast<std::size_t>(k)].parse(i, std::string_view());
    }
    out.room(2);
    *out.p++ = '\r';
    *out.p++ = '\n';
  }
  out.done();
  fout_.writeLine("");
  fout_.writeLine(kSeparatorLine);
  progress(RunStage::DataLines, cases, cases);
}

// Field k of data line i, split out again for a message.
std::string_view Run::dataField(std::int32_t i, int k) const {
  LineCursor cursor(input_.text(), dataOffset_, firstDataLine_ - 1);
  std::string_view line;
  for (std::int32_t c = 0; c <= i; ++c) static_cast<void>(cursor.next(line));
  return SeekStr(line, k);
}

// The first field of variable k that is not a number of its kind, as the
// message of the failing run.
void Run::throwBadField(int k, const VariableData& var) const {
  const std::string_view field = dataField(var.firstBad, k);
  std::string problem = variableName(k) + ": ";
  if (var.kind == VariableData::Kind::Numeric) {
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
  throw InputError(inputPath_, dataLineNumber(var.firstBad), problem);
}

void Run::convertNumeric(int k, VariableData& var) {
  if (var.firstBad >= 0) throwBadField(k, var);
  analysis::StandardizeData(var.values, analysis::NCases);
}

RunOutcome Run::convertCategorical(int k, int p, VariableData& var) {
  // Every code was parsed before any is tested.
  if (var.firstBad >= 0) throwBadField(k, var);
  std::vector<std::int32_t>& X = codeScratch_;
  resizeLarge(X, static_cast<std::size_t>(analysis::NCases));
  for (std::size_t i = 0; i < X.size(); ++i) X[i] = var.code(i);

  switch (analysis::CodeCategories(fout_, k, p, X, nNotUsed_)) {
    case analysis::CodingOutcome::OutOfRange:
      fout_.close();
      host_.closeWindow();
      return RunOutcome::StoppedOutOfRange;
    case analysis::CodingOutcome::EmptyCategory:
      fout_.close();
      host_.closeWindow();
      return RunOutcome::StoppedEmptyCategory;
    case analysis::CodingOutcome::Valid:
      break;
  }

  fout_.writeLine("");
  int nweight = 0;
  std::vector<double> W, Lambda, GwCat;
  analysis::CalcWeights(fout_, X, analysis::NCases, p, nweight, W, Lambda, GwCat);
  const std::vector<double> score =
      analysis::ScaleScores(analysis::NCases, p, nweight, Lambda, GwCat);
  // Every case of a category has the same score on a component, so the cells
  // of a category's cases are formatted once.
  var.nweight = nweight;
  var.rowCells.assign(static_cast<std::size_t>(p), std::string());
  std::string value;
  for (std::size_t c = 0; c < static_cast<std::size_t>(p); ++c)
    for (std::size_t j = 0; j < static_cast<std::size_t>(nweight); ++j) {
      value.clear();
      analysis::appendFixed(value, score[c * static_cast<std::size_t>(nweight) + j], 5);
      appendResultCell(var.rowCells[c], value);
    }
  return RunOutcome::Completed;
}

// Steps 10 and 11: every variable's section of the report.
RunOutcome Run::convertVariables() {
  nNotUsed_ = 0;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const int categories = analysis::nCatPerVar[static_cast<std::size_t>(k)];
    VariableData& var = vars_[static_cast<std::size_t>(k)];
    progress(RunStage::Variable, 0, analysis::NCases, k);
    // Block 6.
    fout_.writeLine("");
    fout_.writeLine("k = " + intText(k) + "   nCatPerVar = " + intText(categories));
    fout_.writeLine("");
    if (categories == 1) {
      convertNumeric(k, var);
    } else if (categories >= 2) {
      const RunOutcome outcome = convertCategorical(k, categories, var);
      if (outcome != RunOutcome::Completed) return outcome;
    }
    // Block 11.
    fout_.writeLine(kSeparatorLine);
    progress(RunStage::Variable, analysis::NCases, analysis::NCases, k);
  }
  return RunOutcome::Completed;
}

// Step 12: block 12, formatted row by row from the variables' results.
void Run::writeResults() {
  const int variables = analysis::NCatVar;
  const std::int32_t cases = analysis::NCases;
  progress(RunStage::Results, 0, cases);
  fout_.writeLine("");
  fout_.writeLine("Results...");
  fout_.writeLine("");
  line_.clear();
  int copiedFields = 0;  // fields to split out of each line: up to the last copied variable
  for (int k = 0; k < variables; ++k) {
    const VariableData& var = vars_[static_cast<std::size_t>(k)];
    if (var.kind == VariableData::Kind::Copied) copiedFields = k + 1;
    const int columns = var.kind == VariableData::Kind::Categorical ? var.nweight : 1;
    for (int j = 0; j < columns; ++j) {
      std::string columnLabel(label(k));
      columnLabel += '-';
      appendInt(columnLabel, j);
      appendRightAligned(line_, columnLabel, 10);
    }
  }
  fout_.writeLine(line_);

  const std::string_view text = input_.text();
  LineCursor cursor(text, dataOffset_, firstDataLine_ - 1);
  ReportSpan out(fout_);
  std::string_view line;
  for (std::int32_t i = 0; i < cases; ++i) {
    if (i % kProgressEvery == 0 && i > 0) {
      out.done();
      progress(RunStage::Results, i, cases);
    }
    std::size_t fieldCount = 0;
    if (copiedFields > 0) {
      const std::size_t lineStart = cursor.offset();
      // Counted by the first pass.
      static_cast<void>(
          cursor.nextSplit(line, copiedFields, [&](std::size_t begin, std::size_t end) {
            if (fieldCount == fields_.size()) fields_.resize(2 * fieldCount + 16);
            fields_[fieldCount++] = text.substr(lineStart + begin, end - begin);
          }));
    }
    const auto row = static_cast<std::size_t>(i);
    for (int k = 0; k < variables; ++k) {
      const VariableData& var = vars_[static_cast<std::size_t>(k)];
      switch (var.kind) {
        case VariableData::Kind::Copied: {
          const auto f = static_cast<std::size_t>(k);
          const std::string_view field = f < fieldCount ? fields_[f] : std::string_view();
          out.room(kFieldRoom + field.size());
          out.p = writeField(out.p, field, 9, fout_);
          break;
        }
        case VariableData::Kind::Numeric: {
          char number[analysis::kFixedTextMax];
          const char* end = analysis::writeFixed(number, var.values[row], 5);
          const auto length = static_cast<std::size_t>(end - number);
          out.room(kFieldRoom + length);
          out.p = writeField(out.p, std::string_view(number, length), 9, fout_);
          break;
        }
        case VariableData::Kind::Categorical: {
          const std::string& cells = var.rowCells[static_cast<std::size_t>(var.code(row) - 1)];
          out.room(cells.size());
          copyBytes(out.p, cells.data(), cells.size());
          out.p += cells.size();
          break;
        }
      }
    }
    out.room(2);
    *out.p++ = '\r';
    *out.p++ = '\n';
  }
  out.done();
  progress(RunStage::Results, cases, cases);
}

RunOutcome Run::perform() {
  // Block 1.
  fout_.writeLine("Data file..." + pathText(inputPath_));
  fout_.writeLine("");

  // The whole file is decoded first: an encoding fault is found before any
  // section is read.
  progress(RunStage::ReadingInput, 0, 1);
  input_.load();
  progress(RunStage::ReadingInput, 1, 1);
  progress(RunStage::Sections, 0, 1);
  firstPass();
  checkRoomForEcho();
  progress(RunStage::Sections, 1, 1);

  readDataLines();

  const RunOutcome outcome = convertVariables();
  if (outcome != RunOutcome::Completed) return outcome;
  writeResults();

  // Step 13: closing the window closes the report.
  host_.closeWindow();
  return RunOutcome::Completed;
}

// The report must never replace the input: the input file is only read, so a
// report created over it would destroy the data before it is read.
void refuseReportOverInput(const fs::path& inputPath, const fs::path& reportPath) {
  std::error_code ec;
  if (fs::equivalent(inputPath, reportPath, ec))
    throw ReportError("the report file \"" + pathText(reportPath) +
                      "\" is the input data file itself; choose another name for the report "
                      "(the input file was left unchanged)");
}

}  // namespace

RunOutcome runConversion(RunHost& host) {
  // Steps 1 and 2: the input file is opened before the report is asked for.
  const std::optional<fs::path> inputPath = host.chooseInputFile();
  if (!inputPath) return RunOutcome::Cancelled;
  InputFile input(*inputPath);

  // Steps 3 to 5.
  const std::optional<fs::path> reportPath = host.chooseReportFile();
  if (!reportPath) return RunOutcome::Cancelled;
  refuseReportOverInput(*inputPath, *reportPath);
  ReportWriter& fout = host.createReport(*reportPath);
  host.disableGo();

  const FlushOnFailure flushOnFailure(fout);
  Run run(host, input, fout, *inputPath);
  return run.perform();
}

}  // namespace dravik
