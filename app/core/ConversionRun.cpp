#include "app/core/ConversionRun.h"

#include <charconv>
#include <cstdint>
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
#include "app/core/Fields.h"
#include "app/core/InputError.h"
#include "app/core/InputFile.h"
#include "app/core/Limits.h"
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

/// The field texts of the data lines (DataStr), as byte ranges into the
/// decoded text: no string per field. Only the fields a line has are kept (at
/// most one per variable); a missing field reads as the empty text.
class DataFields {
 public:
  DataFields(std::string_view text, int variableCount, std::int64_t caseCount)
      : text_(text), variableCount_(variableCount) {
    lineOffset_.reserve(static_cast<std::size_t>(caseCount));
    firstSpan_.reserve(static_cast<std::size_t>(caseCount) + 1);
    firstSpan_.push_back(0);
    // Every field takes at least one byte and its separator another, so the
    // text bounds the number of fields even when the variable count is large.
    const std::uint64_t full =
        static_cast<std::uint64_t>(caseCount) * static_cast<std::uint64_t>(variableCount);
    const std::uint64_t bound = text.size() / 2 + static_cast<std::uint64_t>(caseCount);
    spans_.reserve(static_cast<std::size_t>(full < bound ? full : bound));
  }

  /// Adds the next data line, which starts at byte `offset` of the text and
  /// is shorter than 4 GiB.
  void addLine(std::size_t offset, std::string_view line) {
    lineOffset_.push_back(offset);
    splitFields(line, variableCount_, [&](std::size_t begin, std::size_t end) {
      spans_.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
    });
    firstSpan_.push_back(spans_.size());
  }

  /// Field `k` of data line `i`, or the empty text.
  std::string_view field(std::int32_t i, int k) const {
    const auto row = static_cast<std::size_t>(i);
    const std::size_t span = firstSpan_[row] + static_cast<std::size_t>(k);
    if (span >= firstSpan_[row + 1]) return {};
    const Span s = spans_[span];
    return text_.substr(lineOffset_[row] + s.begin, s.end - s.begin);
  }

 private:
  struct Span {
    std::uint32_t begin;  // byte offsets within the line
    std::uint32_t end;
  };
  std::string_view text_;
  int variableCount_;
  std::vector<std::size_t> lineOffset_;
  std::vector<std::size_t> firstSpan_;  // line i has spans firstSpan_[i] .. firstSpan_[i+1]-1
  std::vector<Span> spans_;
};

/// What the results table needs of one variable. Values are formatted only
/// when the table is written, row by row.
struct VariableResult {
  enum class Kind { Copied, Numeric, Categorical };
  Kind kind = Kind::Copied;
  std::vector<double> values;       // numeric: standardized values, one per case
  std::vector<std::int32_t> codes;  // categorical: the code of each case
  int nweight = 0;                  // categorical: retained components
  // Categorical: the results cell of every case of category c+1 on component j,
  // at c * nweight + j.
  std::vector<std::string> cellText;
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
  void secondPass();
  void writeEcho();
  RunOutcome convertVariables();
  void convertNumeric(int k, VariableResult& result);
  RunOutcome convertCategorical(int k, int p, VariableResult& result);
  void writeResults();

  RunHost& host_;
  InputFile& input_;
  ReportWriter& fout_;
  const fs::path& inputPath_;

  std::vector<std::string_view> labels_;  // VarLabels: the label fields the line has
  std::size_t dataOffset_ = 0;            // where the first data line starts
  std::int64_t firstDataLine_ = 0;        // its 1-based line number
  DataFields* data_ = nullptr;
  std::vector<VariableResult> results_;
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
  throw ReportError("the report \"" + fout_.path().string() + "\" would need at least " +
                    megabytes(need) + " MB for the echo of " + intText(analysis::NCases) +
                    " cases of " + intText(analysis::NCatVar) + " variables, but only " +
                    megabytes(static_cast<double>(space.available)) +
                    " MB are free on its disk");
}

// Step 8: the data lines are exactly those the first pass counted, whatever the
// lines before them begin with.
void Run::secondPass() {
  LineCursor cursor(input_.text(), dataOffset_, firstDataLine_ - 1);
  std::string_view line;
  for (std::int32_t i = 0; i < analysis::NCases; ++i) {
    const std::size_t offset = cursor.offset();
    static_cast<void>(cursor.next(line));  // counted by the first pass
    data_->addLine(offset, line);
  }
}

// Step 9: blocks 4 and 5.
void Run::writeEcho() {
  fout_.writeLine("");
  fout_.writeLine("Data...");
  for (std::int32_t i = 0; i < analysis::NCases; ++i) {
    line_.clear();
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, i);
    appendRightAligned(line_, std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)),
                       5);
    line_ += ": ";
    for (int k = 0; k < analysis::NCatVar; ++k) {
      line_ += ' ';
      appendRightAligned(line_, data_->field(i, k), 7);
    }
    fout_.writeLine(line_);
  }
  fout_.writeLine("");
  fout_.writeLine(kSeparatorLine);
}

void Run::convertNumeric(int k, VariableResult& result) {
  result.kind = VariableResult::Kind::Numeric;
  result.values.resize(static_cast<std::size_t>(analysis::NCases));
  for (std::int32_t i = 0; i < analysis::NCases; ++i) {
    const std::string_view field = data_->field(i, k);
    double value = 0.0;
    const NumberStatus status = parseReal(field, value);
    if (status != NumberStatus::Ok) {
      std::string problem = variableName(k) + ": ";
      if (field.empty())
        problem += "the field is missing: a numeric variable needs a number";
      else if (status == NumberStatus::OutOfRange)
        problem += quoted(field) + " is beyond the range of a double";
      else
        problem += quoted(field) + " is not a number";
      throw InputError(inputPath_, dataLineNumber(i), problem);
    }
    result.values[static_cast<std::size_t>(i)] = value;
  }
  analysis::StandardizeData(result.values.data(), analysis::NCases);
}

RunOutcome Run::convertCategorical(int k, int p, VariableResult& result) {
  result.kind = VariableResult::Kind::Categorical;
  // Every code is parsed before any is tested.
  std::vector<std::int32_t>& X = result.codes;
  X.resize(static_cast<std::size_t>(analysis::NCases));
  for (std::int32_t i = 0; i < analysis::NCases; ++i) {
    const std::string_view field = data_->field(i, k);
    const NumberStatus status = parseInt(field, X[static_cast<std::size_t>(i)]);
    if (status != NumberStatus::Ok) {
      const std::string range = "a code from 1 to " + intText(p);
      std::string problem = variableName(k) + ": ";
      if (field.empty())
        problem += "the field is missing: a categorical variable needs " + range;
      else if (status == NumberStatus::OutOfRange)
        problem += quoted(field) + " is beyond the 32-bit integer range";
      else
        problem += quoted(field) + " is not an integer: the field must be " + range;
      throw InputError(inputPath_, dataLineNumber(i), problem);
    }
  }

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
  // Every case of a category has the same score on a component, so its cell
  // is formatted once.
  result.nweight = nweight;
  result.cellText.resize(score.size());
  std::string value;
  for (std::size_t c = 0; c < score.size(); ++c) {
    value.clear();
    analysis::appendFixed(value, score[c], 5);
    appendResultCell(result.cellText[c], value);
  }
  return RunOutcome::Completed;
}

// Steps 10 and 11: every variable's section of the report.
RunOutcome Run::convertVariables() {
  results_.clear();
  results_.resize(static_cast<std::size_t>(analysis::NCatVar));
  nNotUsed_ = 0;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const int categories = analysis::nCatPerVar[static_cast<std::size_t>(k)];
    VariableResult& result = results_[static_cast<std::size_t>(k)];
    // Block 6.
    fout_.writeLine("");
    fout_.writeLine("k = " + intText(k) + "   nCatPerVar = " + intText(categories));
    fout_.writeLine("");
    if (categories == 1) {
      convertNumeric(k, result);
    } else if (categories >= 2) {
      const RunOutcome outcome = convertCategorical(k, categories, result);
      if (outcome != RunOutcome::Completed) return outcome;
    }
    // Block 11.
    fout_.writeLine(kSeparatorLine);
  }
  return RunOutcome::Completed;
}

// Step 12: block 12, formatted row by row from the variables' results.
void Run::writeResults() {
  fout_.writeLine("");
  fout_.writeLine("Results...");
  fout_.writeLine("");
  line_.clear();
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const VariableResult& result = results_[static_cast<std::size_t>(k)];
    const int columns = result.kind == VariableResult::Kind::Categorical ? result.nweight : 1;
    for (int j = 0; j < columns; ++j) {
      std::string columnLabel(label(k));
      columnLabel += '-';
      appendInt(columnLabel, j);
      appendRightAligned(line_, columnLabel, 10);
    }
  }
  fout_.writeLine(line_);

  std::string value;
  for (std::int32_t i = 0; i < analysis::NCases; ++i) {
    line_.clear();
    for (int k = 0; k < analysis::NCatVar; ++k) {
      const VariableResult& result = results_[static_cast<std::size_t>(k)];
      switch (result.kind) {
        case VariableResult::Kind::Copied:
          appendResultCell(line_, data_->field(i, k));
          break;
        case VariableResult::Kind::Numeric:
          value.clear();
          analysis::appendFixed(value, result.values[static_cast<std::size_t>(i)], 5);
          appendResultCell(line_, value);
          break;
        case VariableResult::Kind::Categorical: {
          const std::size_t first =
              static_cast<std::size_t>(result.codes[static_cast<std::size_t>(i)] - 1) *
              static_cast<std::size_t>(result.nweight);
          for (int j = 0; j < result.nweight; ++j)
            line_ += result.cellText[first + static_cast<std::size_t>(j)];
          break;
        }
      }
    }
    fout_.writeLine(line_);
  }
}

RunOutcome Run::perform() {
  // Block 1.
  fout_.writeLine("Data file..." + inputPath_.string());
  fout_.writeLine("");

  // The whole file is decoded first: an encoding fault is found before any
  // section is read.
  input_.load();
  firstPass();
  checkRoomForEcho();

  DataFields data(input_.text(), analysis::NCatVar, analysis::NCases);
  data_ = &data;
  secondPass();
  writeEcho();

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
    throw ReportError("the report file \"" + reportPath.string() +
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
