#include "app/core/ConversionRun.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/AnalysisState.h"
#include "analysis/Categories.h"
#include "analysis/StandardizeData.h"
#include "app/core/RunCost.h"
#include "app/core/input/CaseStore.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/InputSections.h"
#include "app/core/model/ConversionModel.h"
#include "app/core/model/ModelApply.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/report/ReportLayout.h"
#include "app/core/results/ResultsModel.h"
#include "app/core/results/ResultsWorkbook.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

// Cases between two progress reports within a stage.
constexpr std::int32_t kProgressEvery = 1 << 16;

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

/// One conversion run from the moment the report exists: reads the sections
/// and the data lines, converts the variables in order into the results
/// model, and writes every part of the report as it goes.
class Run {
 public:
  Run(RunHost& host, const RunOptions& options,
      const std::function<void(const ResultsModel&)>& inspect, InputFile& input,
      fs::path reportPath, ReportWriter& fout, const ConversionModel* model)
      : host_(host),
        options_(options),
        model_(model),
        inspect_(inspect),
        input_(input),
        reportPath_(std::move(reportPath)),
        fout_(fout),
        sections_(input),
        results_(sections_, store_) {}

  RunOutcome perform();

 private:
  void readSections();
  void readDataLines();
  RunOutcome convertVariables();
  RunOutcome convertCategorical(int k);
  RunOutcome applyCategorical(int k);
  void writeResults();
  RunOutcome end(RunOutcome outcome);
  void passWarnings();
  void warnOfConstantVariables();
  void writeMissingValuesHeader();
  void warnOfMissingValues();
  void standardizePresentValues(StoredVariable& var, analysis::StandardizeOutcome& fit);
  void noteReplacedCharacters(std::int64_t line);
  void warnOfReplacedCharacters();
  void warnOfFormulaTexts();
  RunStop stopAt(int k, analysis::CodingOutcome coding, const std::vector<std::int32_t>& X,
                 std::int32_t p) const;
  void progress(RunStage stage, std::int64_t done, std::int64_t total, int k = -1);

  RunHost& host_;
  const RunOptions& options_;
  // The model the run converts with (RunOptions::applyModel); null when it fits.
  const ConversionModel* model_;
  const std::function<void(const ResultsModel&)>& inspect_;
  InputFile& input_;
  fs::path reportPath_;
  ReportWriter& fout_;
  InputSections sections_;
  CaseStore store_;
  ResultsModel results_;
  std::vector<std::int32_t> codeScratch_;   // X of the categorical variable being converted
  std::vector<std::int32_t> presentCodes_;  // X of its present cases, when some are missing
  int nNotUsed_ = 0;  // empty categories found; the run stops at the first variable with one
  std::optional<RunStop> stop_;  // why the run stopped, when it did
  // Characters of the input that the report cannot hold and shows as "?":
  // how many the writer has replaced so far, and the first line with them
  // (0: the input's path in the report's header; -1: none yet) not yet
  // warned of, its first such character, and the later lines with them.
  std::int64_t replacedSeen_ = 0;
  std::int64_t replacedLine_ = -1;
  std::uint32_t replacedFirst_ = 0;
  std::int64_t replacedMoreLines_ = 0;
};

// The warnings the sections found, to the host as they come.
void Run::passWarnings() {
  for (const RunWarning& warning : sections_.takeWarnings()) host_.warning(warning);
}

// Called after the text of input line `line` (0: the input's path) went to
// the report: the line is counted when the writer replaced characters of it.
void Run::noteReplacedCharacters(std::int64_t line) {
  const ReplacedCharacters& replaced = fout_.replacedCharacters();
  if (replaced.count == replacedSeen_) return;
  if (replacedLine_ < 0) {
    replacedLine_ = line;
    // The writer keeps the first character it replaced since it last forgot
    // them, which belongs to the first line counted.
    replacedFirst_ = replaced.first;
  } else {
    ++replacedMoreLines_;
  }
  replacedSeen_ = replaced.count;
}

// The lines counted so far, as one warning; a host adds a later one of the
// same kind to the count of the first.
void Run::warnOfReplacedCharacters() {
  if (replacedLine_ < 0) return;
  host_.warning(
      noCodePage932FormWarning(sections_, replacedLine_, replacedFirst_, replacedMoreLines_));
  fout_.forgetReplacedCharacters();
  replacedSeen_ = 0;
  replacedLine_ = -1;
  replacedMoreLines_ = 0;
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
    where.label = sections_.label(k);
  }
  host_.progress(where);
}

// The first pass: NCatVar, the labels and nCatPerVar, then NCases, each part
// of the report written as soon as what it shows is known.
void Run::readSections() {
  sections_.readDeclarations();
  passWarnings();
  analysis::NCatVar = sections_.variableCount();
  analysis::nCatPerVar = sections_.categoryCounts();
  writeVariableList(fout_, sections_);
  noteReplacedCharacters(sections_.labelLineNumber());
  warnOfReplacedCharacters();
  sections_.countDataLines();
  passWarnings();
  analysis::NCases = sections_.caseCount();
  writeCaseCount(fout_, analysis::NCases);
}

// The second pass over the data lines, which are exactly those the first pass
// counted, whatever the lines before them begin with; the data echo. Each
// line is split once: its fields are echoed and the fields of the numeric and
// categorical variables parsed into the store on the way.
void Run::readDataLines() {
  const int variables = analysis::NCatVar;
  const std::int32_t cases = analysis::NCases;
  progress(RunStage::DataLines, 0, cases);
  const MissingValues& missing = options_.missing;
  const bool seekMarks = !missing.marks.empty();
  const MarkMatcher marks(missing.marks);
  store_ = CaseStore(analysis::nCatPerVar, cases);

  DataEcho echo(fout_);
  const ReplacedCharacters& replaced = fout_.replacedCharacters();
  const std::string_view text = sections_.text();
  LineCursor cursor = sections_.dataLines();
  std::string_view line;
  // One field more than the variables is looked for, only to learn that a
  // line has fields that are not read. (A variable count of 2^31 - 1 cannot
  // come with data: its category-count line alone would be beyond the input
  // bound.)
  const int fieldsSought = variables < std::numeric_limits<int>::max() ? variables + 1 : variables;
  std::int32_t firstLongLine = -1;  // the first case with more fields than variables
  std::int64_t longLines = 0;
  std::int32_t firstShortLine = -1;  // the first case whose missing fields are all copied texts
  std::int64_t shortLines = 0;
  for (std::int32_t i = 0; i < cases; ++i) {
    if (i % kProgressEvery == 0 && i > 0) {
      echo.handOver();
      progress(RunStage::DataLines, i, cases);
    }
    echo.beginCase(i);
    const char* const lineStart = text.data() + cursor.offset();
    int fieldCount = 0;
    // Counted by the first pass.
    static_cast<void>(cursor.nextSplit(line, fieldsSought, [&](std::size_t begin, std::size_t end) {
      if (fieldCount == variables) {
        ++fieldCount;  // a field beyond the variables: not read
        return;
      }
      const std::string_view field(lineStart + begin, end - begin);
      echo.field(field);
      StoredVariable& var = store_.variable(fieldCount++);
      if (seekMarks && marks.matches(field))
        var.markMissing(i, cases);
      else
        var.parse(i, field);
    }));
    if (fieldCount > variables) {
      if (longLines++ == 0) firstLongLine = i;
      fieldCount = variables;
    }
    // A missing field is an empty text. Where only copied variables' fields
    // are missing nothing fails, so a run that looks for missing values says
    // so (other runs keep the warnings they have always given).
    if (missing.asked && fieldCount < variables &&
        store_.variable(fieldCount).kind == VariableKind::Copied) {
      int k = fieldCount;
      while (k < variables && store_.variable(k).kind == VariableKind::Copied) ++k;
      if (k == variables && shortLines++ == 0) firstShortLine = i;
    }
    for (int k = fieldCount; k < variables; ++k) {
      echo.missingField();
      store_.variable(k).parse(i, std::string_view());
    }
    echo.endCase();
    if (replaced.count != replacedSeen_) noteReplacedCharacters(sections_.dataLineNumber(i));
  }
  echo.finish();
  warnOfReplacedCharacters();
  if (longLines > 0) host_.warning(extraFieldsWarning(sections_, firstLongLine, longLines - 1));
  if (shortLines > 0)
    host_.warning(missingCopiedTextsWarning(sections_, firstShortLine, shortLines - 1));
  progress(RunStage::DataLines, cases, cases);
}

// Values that are all equal have no spread: their standardized values are
// all not-a-number. One warning names every such numeric variable, before
// any is converted; a variable with a field that is not a number fails later
// and is left out.
void Run::warnOfConstantVariables() {
  const std::int32_t cases = analysis::NCases;
  if (cases == 0) return;
  std::vector<int> constant;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const StoredVariable& var = store_.variable(k);
    if (var.kind != VariableKind::Numeric || var.firstBad >= 0) continue;
    const double* const d = var.values;
    if (var.missingCount > 0) {
      // Only the present values count; fewer than two have no spread either.
      std::int32_t first = -1;
      bool equal = true;
      for (std::int32_t i = 0; i < cases && equal; ++i) {
        if (var.isMissing(static_cast<std::size_t>(i))) continue;
        if (first < 0)
          first = i;
        else
          equal = d[i] == d[first];
      }
      if (equal) constant.push_back(k);
      continue;
    }
    std::int32_t i = 1;
    while (i < cases && d[i] == d[0]) ++i;
    if (i == cases) constant.push_back(k);
  }
  if (!constant.empty()) host_.warning(constantVariablesWarning(sections_, constant));
}

// The user's account of a stop at categorical variable k with codes X: the
// first code out of range, or every empty category.
RunStop Run::stopAt(int k, analysis::CodingOutcome coding, const std::vector<std::int32_t>& X,
                    std::int32_t p) const {
  RunStop stop;
  stop.file = input_.path();
  stop.variable = sections_.variableName(k);
  stop.categories = p;
  if (coding == analysis::CodingOutcome::OutOfRange) {
    stop.outcome = RunOutcome::StoppedOutOfRange;
    std::int32_t i = 0;
    while (X[static_cast<std::size_t>(i)] >= 1 && X[static_cast<std::size_t>(i)] <= p) ++i;
    stop.caseNumber = i + 1;
    stop.code = X[static_cast<std::size_t>(i)];
    stop.line = sections_.dataLineNumber(i);
    const std::int64_t fields = sections_.fieldCount(i);
    if (fields != sections_.variableCount())
      stop.shiftedFields = fieldCountOffText(stop.line, fields, sections_.variableCount()) + ": " +
                           kShiftedFieldsHint;
  } else {
    stop.outcome = RunOutcome::StoppedEmptyCategory;
    stop.line = sections_.categoryCountLineNumber();
    // Every code is in range here.
    std::vector<bool> used(static_cast<std::size_t>(p) + 1, false);
    for (const std::int32_t code : X) used[static_cast<std::size_t>(code)] = true;
    for (std::int32_t c = 1; c <= p; ++c)
      if (!used[static_cast<std::size_t>(c)]) stop.emptyCategories.push_back(c);
  }
  return stop;
}

namespace {

// The report lines of a categorical variable, passed on to the report, with a
// call of `step` every kLinesPerStep lines: at many categories the indicator
// and weight lines are most of the variable's time. One such call is made per
// case, so it is kept short: the target is the report writer itself (a
// generic line sink here has the compiler guess at, and test for, this very
// class in a chain of nested calls), and the steps are counted down.
class SteppedLines final : public analysis::ReportLines {
 public:
  SteppedLines(ReportWriter& to, const std::function<void()>& step) : to_(to), step_(step) {}
  static constexpr int kLinesPerStep = 256;

  void writeLine(std::string_view utf8) override {
    to_.writeLine(utf8);
    if (--untilStep_ == 0) {
      untilStep_ = kLinesPerStep;
      step_();
    }
  }

 private:
  ReportWriter& to_;
  const std::function<void()>& step_;
  int untilStep_ = kLinesPerStep;
};

// The indicator lines of a variable coded from its present cases alone, with
// a line reading " NA" put in for every missing case at its place among the
// cases; every other line passes unchanged. The coding writes an empty line,
// the header line, a line per present case and an empty line.
class MissingRowsLines final : public analysis::ReportLines {
 public:
  MissingRowsLines(analysis::ReportLines& to, const std::vector<std::uint8_t>& missing)
      : to_(to), missing_(missing) {}

  void writeLine(std::string_view utf8) override {
    const std::size_t cases = missing_.size();
    if (written_ >= 2 && next_ <= cases) {
      while (next_ < cases && missing_[next_] != 0) {
        to_.writeLine(" NA");
        ++next_;
      }
      // This line is the row of case next_, or the empty line after the rows.
      ++next_;
    }
    ++written_;
    to_.writeLine(utf8);
  }

 private:
  analysis::ReportLines& to_;
  const std::vector<std::uint8_t>& missing_;
  std::size_t written_ = 0;  // lines passed so far
  std::size_t next_ = 0;     // the case whose row comes next
};

}  // namespace

RunOutcome Run::convertCategorical(int k) {
  const StoredVariable& var = store_.variable(k);
  const int p = var.categories;
  // Every code was parsed before any is tested.
  if (var.firstBad >= 0) sections_.rejectField(k, var);
  std::vector<std::int32_t>& X = codeScratch_;
  store_.copyCodes(k, X);

  // Progress within the variable: one step per 256 report lines (the
  // indicator lines, one a case, and the weight lines, one a category) and
  // per eigenvector of the literal solver; shown as a share of the cases that
  // grows towards, and never reaches, the whole before the variable ends.
  const std::int64_t expected =
      categoricalProgressSteps(p, analysis::NCases, SteppedLines::kLinesPerStep);
  std::int64_t steps = 0;
  const std::function<void()> step = [&] {
    ++steps;
    const std::int64_t cases = analysis::NCases;
    std::int64_t done = steps < expected ? cases * steps / expected : cases - 1;
    if (done < 0) done = 0;
    progress(RunStage::Variable, done, cases, k);
  };
  SteppedLines lines(fout_, step);
  CategoricalFit fit;
  const MissingCategorical policy = options_.missing.categorical;
  const std::int32_t missingCount = var.missingCount;
  // Without missing cases every case is coded. With them, as their own
  // category they take code p + 1; otherwise the variable is coded and
  // decomposed from its present cases alone, exactly as if the missing ones
  // were not in the file, after a code out of range among them has been
  // looked for in place, where its case number is the file's.
  const bool ownCategory = missingCount > 0 && policy == MissingCategorical::Category;
  const bool leftOut = missingCount > 0 && !ownCategory;
  const int categories = ownCategory ? p + 1 : p;
  if (ownCategory) {
    for (std::size_t i = 0; i < X.size(); ++i)
      if (var.missing[i] != 0) X[i] = categories;
    fout_.writeLine("Missing values are category " + std::to_string(categories));
  }
  bool inRange = true;
  if (leftOut)
    for (std::size_t i = 0; i < X.size() && inRange; ++i)
      inRange = var.missing[i] != 0 || (X[i] >= 1 && X[i] <= p);
  const bool compact = leftOut && inRange;
  std::vector<std::int32_t>& codes = compact ? presentCodes_ : X;
  if (compact) {
    presentCodes_.clear();
    presentCodes_.reserve(X.size() - static_cast<std::size_t>(missingCount));
    for (std::size_t i = 0; i < X.size(); ++i)
      if (var.missing[i] == 0) presentCodes_.push_back(X[i]);
  }
  MissingRowsLines codingLines(lines, var.missing);
  analysis::ReportLines& codingTo = compact ? static_cast<analysis::ReportLines&>(codingLines)
                                            : static_cast<analysis::ReportLines&>(lines);
  const analysis::CodingOutcome coding =
      analysis::CodeCategories(codingTo, k, categories, codes, nNotUsed_, &fit.counts);
  if (coding != analysis::CodingOutcome::Valid) {
    stop_ = stopAt(k, coding, codes, categories);
    return stop_->outcome;
  }

  const int cases = static_cast<int>(codes.size());
  writeWeightsOpening(fout_);
  std::vector<double> GwCat;
  analysis::CalcWeights(lines, codes, cases, categories, fit.components, fit.weights,
                        fit.eigenvalues, GwCat, step);
  // The scores take the place of the unscaled values: at 10,000 categories
  // each is 800 MB.
  fit.scores =
      analysis::ScaleScores(cases, categories, fit.components, fit.eigenvalues, std::move(GwCat));
  if (ownCategory) fit.missingScoreRow = p;
  if (leftOut && policy == MissingCategorical::Mean) {
    // The missing cases score 0, the mean of every component: a row of zeros.
    fit.scores.resize(fit.scores.size() + static_cast<std::size_t>(fit.components), 0.0);
    fit.missingScoreRow = p;
  }
  results_.addCategorical(k, std::move(fit));
  if (options_.missing.asked)
    results_.setMissing(missingCount, leftOut && policy == MissingCategorical::Missing);
  return RunOutcome::Completed;
}

// Categorical variable k converted with the model's fit: the indicator lines
// of its codes, the model's eigenvalues and weights, and the model's scores.
// A category the input lacks is no fault; a code outside the model's 1..p
// stops the run as in a fitting run, unless the options score it as the mean.
RunOutcome Run::applyCategorical(int k) {
  const StoredVariable& var = store_.variable(k);
  if (var.firstBad >= 0) sections_.rejectField(k, var);
  std::vector<std::int32_t>& X = codeScratch_;
  store_.copyCodes(k, X);
  const CategoricalFit& model = model_->fits[static_cast<std::size_t>(k)].categorical;
  const int p = model.categories();

  std::int64_t unknown = 0;
  std::int32_t firstUnknown = -1;
  for (std::size_t i = 0; i < X.size(); ++i)
    if (X[i] < 1 || X[i] > p) {
      if (unknown++ == 0) firstUnknown = static_cast<std::int32_t>(i);
    }
  const std::function<void()> noStep = [] {};
  SteppedLines lines(fout_, noStep);
  if (unknown > 0 && options_.unknownCodes == UnknownCodes::Stop) {
    // Writes the report's lines of the first code out of range.
    static_cast<void>(analysis::CodeCategories(lines, k, p, X, nNotUsed_));
    stop_ = stopAt(k, analysis::CodingOutcome::OutOfRange, X, p);
    return stop_->outcome;
  }
  analysis::WriteIndicatorLines(lines, k, p, X);
  writeWeightsOpening(fout_);
  analysis::WriteWeights(lines, p, model.components,
                         model.hasWeights() ? model.weights.data() : nullptr,
                         static_cast<std::size_t>(model.components), model.eigenvalues.data());

  CategoricalFit fit = model;
  if (unknown > 0) {
    // The row of codes the model has not seen: 0 on every component, the
    // mean of each component's scores over the fitted cases.
    fit.scores.resize(fit.scores.size() + static_cast<std::size_t>(fit.components), 0.0);
    host_.warning(unknownCodesWarning(sections_, k, p, firstUnknown,
                                      X[static_cast<std::size_t>(firstUnknown)], unknown));
  }
  results_.addFittedCategorical(k, std::move(fit));
  return RunOutcome::Completed;
}

// The present values of numeric variable `var` standardized with their own
// mean and spread, exactly as StandardizeData does it for a variable of those
// values alone; a missing case's value becomes 0, the mean.
void Run::standardizePresentValues(StoredVariable& var, analysis::StandardizeOutcome& fit) {
  std::vector<double> present;
  present.reserve(static_cast<std::size_t>(analysis::NCases - var.missingCount));
  const auto cases = static_cast<std::size_t>(analysis::NCases);
  for (std::size_t i = 0; i < cases; ++i)
    if (var.missing[i] == 0) present.push_back(var.values[i]);
  fit = analysis::StandardizeData(present.data(), static_cast<int>(present.size()));
  std::size_t r = 0;
  for (std::size_t i = 0; i < cases; ++i) var.values[i] = var.missing[i] == 0 ? present[r++] : 0.0;
}

// The marks and the policies, after the report's first line, when the run
// looks for missing values. Marks that code page 932 cannot hold are written
// as "?" and warned of on their own.
void Run::writeMissingValuesHeader() {
  const MissingValues& missing = options_.missing;
  if (!missing.asked) return;
  warnOfReplacedCharacters();
  std::string marks = "Missing values...";
  for (std::size_t m = 0; m < missing.marks.size(); ++m)
    marks += (m == 0 ? " " : ", ") + missing.marks[m];
  fout_.writeLine(marks);
  fout_.writeLine(std::string("Numeric: ") +
                  (missing.numeric == MissingNumeric::Mean ? "mean" : "missing") +
                  ",  Categorical: " +
                  (missing.categorical == MissingCategorical::Mean       ? "mean"
                   : missing.categorical == MissingCategorical::Category ? "category"
                                                                         : "missing"));
  fout_.writeLine("");
  if (fout_.replacedCharacters().count != replacedSeen_) {
    host_.warning(runWarning(WarningKind::NoCodePage932Form, input_.path(), 0,
                             "a missing-value mark has characters that code page 932 cannot "
                             "hold: the report shows \"?\" for them"));
    fout_.forgetReplacedCharacters();
    replacedSeen_ = 0;
  }
}

// One warning for all values read as missing.
void Run::warnOfMissingValues() {
  std::int64_t values = 0;
  int variables = 0;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const std::int32_t count = store_.variable(k).missingCount;
    values += count;
    if (count > 0) ++variables;
  }
  if (values > 0) host_.warning(missingValuesWarning(sections_, values, variables));
}

// Every variable's section of the report, and its columns in the results.
RunOutcome Run::convertVariables() {
  nNotUsed_ = 0;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    StoredVariable& var = store_.variable(k);
    progress(RunStage::Variable, 0, analysis::NCases, k);
    writeVariableHeader(fout_, k, var.categories);
    if (options_.missing.asked && var.kind != VariableKind::Copied)
      fout_.writeLine("Missing cases = " + std::to_string(var.missingCount));
    switch (var.kind) {
      case VariableKind::Copied:
        results_.addCopied(k);
        break;
      case VariableKind::Numeric: {
        if (var.firstBad >= 0) sections_.rejectField(k, var);
        if (model_ != nullptr) {
          const analysis::StandardizeOutcome& fit =
              model_->fits[static_cast<std::size_t>(k)].numeric;
          standardizeWithFit(var.values, analysis::NCases, fit);
          results_.addNumeric(k, fit);
          break;
        }
        analysis::StandardizeOutcome fit;
        if (var.missingCount > 0)
          standardizePresentValues(var, fit);
        else
          fit = analysis::StandardizeData(var.values, analysis::NCases);
        if (fit.spreadAtRoundingLevel) host_.warning(spreadAtRoundingLevelWarning(sections_, k));
        results_.addNumeric(k, fit);
        if (options_.missing.asked)
          results_.setMissing(var.missingCount,
                              options_.missing.numeric == MissingNumeric::Missing);
        break;
      }
      case VariableKind::Categorical: {
        const RunOutcome outcome = model_ != nullptr ? applyCategorical(k) : convertCategorical(k);
        if (outcome != RunOutcome::Completed) return outcome;
        break;
      }
    }
    writeSeparator(fout_);
    progress(RunStage::Variable, analysis::NCases, analysis::NCases, k);
  }
  return RunOutcome::Completed;
}

// The results table, row by row from the results model.
void Run::writeResults() {
  const std::int32_t cases = analysis::NCases;
  progress(RunStage::Results, 0, cases);
  ResultsTable table(fout_, results_);
  table.writeHeading();
  for (std::int32_t done = 0; done < cases;) {
    done = std::min(cases, done + kProgressEvery);
    table.writeRows(done);
    if (done < cases) progress(RunStage::Results, done, cases);
  }
  progress(RunStage::Results, cases, cases);
}

// Both ways a run ends. A stopped run's report ends with the stop lines and is
// closed here; a completed one is left open for the window's closing, which
// closes it and names it, and its results are saved, once the whole report is
// written, in the tables the options ask for. Either way the window closes.
RunOutcome Run::end(RunOutcome outcome) {
  if (outcome != RunOutcome::Completed) {
    fout_.close();
    if (stop_) host_.stopped(*stop_);
  } else if (options_.savesTables()) {
    // The report's last lines go to the disk first: a report that cannot be
    // written fails the run before any table is saved beside it.
    fout_.flush();
    progress(RunStage::ResultsSaved, 0, analysis::NCases);
    saveResultsTables(results_, options_, input_.path(), reportPath_);
    warnOfFormulaTexts();
    progress(RunStage::ResultsSaved, analysis::NCases, analysis::NCases);
  }
  if (outcome == RunOutcome::Completed && options_.saveModel) {
    fout_.flush();
    saveModel(modelOf(results_), *options_.saveModel);
  }
  if (outcome == RunOutcome::Completed && inspect_) inspect_(results_);
  host_.closeWindow();
  return outcome;
}

// A CSV table meant for spreadsheets (with a byte-order mark, or in code page
// 932) keeps its texts as they are; the first that a spreadsheet would
// evaluate as a formula is named, so that the user can choose the workbook.
void Run::warnOfFormulaTexts() {
  if (!options_.csvTable || options_.csvEncoding == CsvEncoding::Utf8) return;
  if (const std::optional<TextPlace> found = firstFormulaText(results_))
    host_.warning(formulaTextWarning(sections_, found->caseIndex, found->variable, found->text));
}

RunOutcome Run::perform() {
  if (model_ != nullptr)
    writeRunHeader(fout_, input_.path(), *options_.applyModel);
  else
    writeRunHeader(fout_, input_.path());
  noteReplacedCharacters(0);
  writeMissingValuesHeader();

  // The whole file is decoded first: an encoding fault is found before any
  // section is read.
  progress(RunStage::ReadingInput, 0, 1);
  input_.load();
  progress(RunStage::ReadingInput, 1, 1);
  progress(RunStage::Sections, 0, 1);
  readSections();
  if (model_ != nullptr) checkInputAgainstModel(sections_, *model_, *options_.applyModel);
  // A workbook the results cannot fit into is refused as soon as the cases
  // and the category counts are known, before the large work starts.
  if (options_.workbook)
    refuseWorkbookBeyondLimits(*options_.workbook, analysis::NCases, sections_.categoryCounts());
  refuseEchoBeyondFreeSpace(fout_, analysis::NCatVar, analysis::NCases);
  refuseReportBeyondFreeSpace(fout_, sections_.categoryCounts(), analysis::NCases);
  progress(RunStage::Sections, 1, 1);

  readDataLines();
  warnOfMissingValues();
  // Converted with a model, equal values are standardized with its spread.
  if (model_ == nullptr) warnOfConstantVariables();

  const RunOutcome outcome = convertVariables();
  if (outcome != RunOutcome::Completed) return end(outcome);
  writeResults();
  return end(RunOutcome::Completed);
}

// The report must never replace the input. This check by name gives the
// message early; ReportWriter::open checks again by the open files, after the
// input has been read and before the report is emptied.
void refuseReportOverInput(const fs::path& inputPath, const fs::path& reportPath) {
  if (namesSameFile(reportPath, inputPath))
    throw ReportError(sameFileRefusal(RunFile::Report, reportPath, RunFile::Input));
}

// The report must not replace the model the run converts with, and the model
// the run saves must not replace the input, the report or that model.
void refuseOverModelFiles(const RunOptions& options, const fs::path& inputPath,
                          const fs::path& reportPath) {
  if (options.applyModel && namesSameFile(reportPath, *options.applyModel))
    throw ReportError("the report file \"" + pathText(reportPath) +
                      "\" is the model file to convert with; choose another name for the report");
  if (!options.saveModel) return;
  const fs::path& saved = *options.saveModel;
  if (namesSameFile(saved, inputPath) || namesSameFile(saved, reportPath) ||
      (options.applyModel && namesSameFile(saved, *options.applyModel)))
    throw ModelError(
        "the model file to save \"" + pathText(saved) +
        "\" is the input, the report or the model converted with; choose another name");
}

}  // namespace

RunOutcome runConversion(RunHost& host, const RunOptions& options) {
  return runConversion(host, options, {});
}

RunOutcome runConversion(RunHost& host, const RunOptions& options,
                         const std::function<void(const ResultsModel&)>& inspect) {
  // The input file is opened before the report is asked for.
  const std::optional<fs::path> inputPath = host.chooseInputFile();
  if (!inputPath) return RunOutcome::Cancelled;
  InputFile input(*inputPath);

  const std::optional<fs::path> reportPath = host.chooseReportFile();
  if (!reportPath) return RunOutcome::Cancelled;
  refuseReportOverInput(*inputPath, *reportPath);
  refuseOverModelFiles(options, *inputPath, *reportPath);
  // A model to convert with is read whole, and refused, before anything is written.
  std::optional<ConversionModel> model;
  if (options.applyModel) model = readModel(*options.applyModel);
  // The input is in memory before the report is emptied, and the report is
  // compared with the still open input: nothing done to the report's name
  // meanwhile can make its emptying reach the input.
  input.read();
  ReportWriter& fout = host.createReport(*reportPath, input.descriptor());
  host.disableGo();

  const FlushOnFailure flushOnFailure(fout);
  Run run(host, options, inspect, input, *reportPath, fout, model ? &*model : nullptr);
  return run.perform();
}

}  // namespace dravik
