#include "app/core/RunSteps.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/AnalysisState.h"
#include "analysis/Categories.h"
#include "analysis/StandardizeData.h"
#include "app/core/cases/CaseStore.h"
#include "app/core/cost/RunCost.h"
#include "app/core/input/InputFile.h"
#include "app/core/model/ConversionModel.h"
#include "app/core/model/ModelApply.h"
#include "app/core/report/ReportLayout.h"
#include "app/core/results/ResultsModel.h"
#include "app/core/text/MessageText.h"

namespace dravik::runsteps {

// The user's account of a stop at categorical variable k with codes X: the
// first code out of range, or every empty category.
RunStop Run::stopAt(int k, analysis::CodingOutcome coding, const std::vector<std::int32_t>& X,
                    std::int32_t p) const {
  RunStop stop;
  stop.file = file_.path();
  stop.variable = input_.variableName(k);
  stop.categories = p;
  if (coding == analysis::CodingOutcome::OutOfRange) {
    stop.outcome = RunOutcome::StoppedOutOfRange;
    std::int32_t i = 0;
    while (X[static_cast<std::size_t>(i)] >= 1 && X[static_cast<std::size_t>(i)] <= p) ++i;
    stop.caseNumber = i + 1;
    stop.code = X[static_cast<std::size_t>(i)];
    stop.line = input_.dataLineNumber(i);
    const std::int64_t fields = input_.fieldCount(i);
    if (input_.levels(k) != nullptr && stop.code > p)
      stop.shiftedFields = "the text " + quotedText(input_.fieldText(i, k)) + " is none of its " +
                           std::to_string(input_.levels(k)->size()) + " levels";
    else if (fields != input_.variableCount())
      stop.shiftedFields =
          fieldCountOffText(stop.line, fields, input_.variableCount()) + ": " + kShiftedFieldsHint;
  } else {
    stop.outcome = RunOutcome::StoppedEmptyCategory;
    stop.line = input_.categoryCountLineNumber();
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
  if (var.firstBad >= 0) input_.rejectField(k, var);
  std::vector<std::int32_t>& X = codeScratch_;
  store_.copyCodes(k, X);
  if (const std::vector<std::string>* levels = input_.levels(k))
    writeLevels(fout_, *levels, X, var.missing);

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
  const MissingCategorical policy = missing_.categorical;
  const std::int32_t missingCount = var.missingCount;
  // Without missing cases every case is coded. With them, as their own
  // category they take code p + 1; otherwise the variable is coded and
  // decomposed from its present cases alone, exactly as if the missing ones
  // were not in the file, after a code out of range among them has been
  // looked for in place, where its case number is the file's.
  const bool ownCategory = missingCount > 0 && policy == MissingCategorical::Category;
  const bool leftOut = missingCount > 0 && !ownCategory;
  const int categories = ownCategory ? p + 1 : p;
  bool inRange = true;
  if (missingCount > 0)
    for (std::size_t i = 0; i < X.size() && inRange; ++i)
      inRange = var.missing[i] != 0 || (X[i] >= 1 && X[i] <= p);
  if (ownCategory && !inRange) {
    // A present code p + 1 is out of range, not the missing values' category:
    // the codes as read stop the run at the first code out of range.
    const analysis::CodingOutcome coding = analysis::CodeCategories(lines, k, p, X, nNotUsed_);
    stop_ = stopAt(k, coding, X, p);
    return stop_->outcome;
  }
  if (ownCategory) {
    for (std::size_t i = 0; i < X.size(); ++i)
      if (var.missing[i] != 0) X[i] = categories;
    fout_.writeLine("Missing values are category " + std::to_string(categories));
  }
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
  if (missing_.asked)
    results_.setMissing(missingCount, leftOut && policy == MissingCategorical::Missing);
  return RunOutcome::Completed;
}

// Categorical variable k converted with the model's fit: the indicator lines
// of its codes, the model's eigenvalues and weights, and the model's scores.
// A category the input lacks is no fault; a code outside the model's 1..p
// stops the run as in a fitting run, unless the options score it as the mean.
// Missing cases follow the model's policy as a fitting run does: a category
// of their own, when the model has one; scored as the mean; or missing,
// which is also what they are when the model has no category for them.
RunOutcome Run::applyCategorical(int k) {
  const StoredVariable& var = store_.variable(k);
  if (var.firstBad >= 0) input_.rejectField(k, var);
  std::vector<std::int32_t>& X = codeScratch_;
  store_.copyCodes(k, X);
  const CategoricalFit& model = model_->fits[static_cast<std::size_t>(k)].categorical;
  const int p = declaredCategories(model);
  const std::int32_t missingCount = var.missingCount;
  const bool ownCategory = model.categories() != p;
  const bool asMean =
      missingCount > 0 && !ownCategory && missing_.categorical == MissingCategorical::Mean;

  std::int64_t unknown = 0;
  std::int32_t firstUnknown = -1;
  for (std::size_t i = 0; i < X.size(); ++i)
    if ((X[i] < 1 || X[i] > p) && !var.isMissing(i)) {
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
  const std::int32_t firstUnknownCode = unknown > 0 ? X[static_cast<std::size_t>(firstUnknown)] : 0;
  if (ownCategory) {
    fout_.writeLine("Missing values are category " + std::to_string(p + 1));
    // A present code p + 1 is one the model has not seen, not the missing
    // values' category: its row of indicators is all zeros, as every such
    // code's is.
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (var.isMissing(i))
        X[i] = p + 1;
      else if (X[i] == p + 1)
        X[i] = 0;
    }
    analysis::WriteIndicatorLines(lines, k, p + 1, X);
  } else if (missingCount > 0) {
    // The rows of the present cases, with " NA" at the missing ones' places.
    presentCodes_.clear();
    presentCodes_.reserve(X.size() - static_cast<std::size_t>(missingCount));
    for (std::size_t i = 0; i < X.size(); ++i)
      if (!var.isMissing(i)) presentCodes_.push_back(X[i]);
    MissingRowsLines codingLines(lines, var.missing);
    analysis::WriteIndicatorLines(codingLines, k, p, presentCodes_);
  } else {
    analysis::WriteIndicatorLines(lines, k, p, X);
  }
  writeWeightsOpening(fout_);
  analysis::WriteWeights(lines, model.categories(), model.components,
                         model.hasWeights() ? model.weights.data() : nullptr,
                         static_cast<std::size_t>(model.components), model.eigenvalues.data());

  CategoricalFit fit = model;
  if (unknown > 0 || asMean) {
    // The row of codes the model has not seen, and of missing cases scored
    // as the mean: 0 on every component, the mean of each component's scores
    // over the fitted cases.
    fit.scores.resize(fit.scores.size() + static_cast<std::size_t>(fit.components), 0.0);
    if (asMean) fit.missingScoreRow = fit.categories();
  }
  if (unknown > 0)
    host_.warning(unknownCodesWarning(input_, k, p, firstUnknown, firstUnknownCode, unknown));
  results_.addFittedCategorical(k, std::move(fit));
  if (missing_.asked)
    results_.setMissing(missingCount, missingCount > 0 && !ownCategory && !asMean);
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
  const MissingValues& missing = missing_;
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
    host_.warning(runWarning(WarningKind::NoCodePage932Form, file_.path(), 0,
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
  if (values > 0) {
    host_.warning(missingValuesWarning(input_.path(), values, variables));
  } else if (model_ == nullptr && !missing_.marks.empty()) {
    // Marks given that match no field most often differ from the file's
    // (a case, a blank): said, as the policies then did nothing. A model's
    // own marks are no option given, and new data may well have none.
    host_.warning(noMissingValuesWarning(input_.path(), missing_.marks));
  }
}

// A numeric variable's values that its model's mean and spread made infinite:
// one warning counting them and naming the first.
void Run::warnOfInfiniteValues(int k, const StoredVariable& var,
                               const analysis::StandardizeOutcome& fit) {
  std::int64_t count = 0;
  std::int32_t first = -1;
  for (std::int32_t i = 0; i < analysis::NCases; ++i)
    if (std::isinf(var.values[static_cast<std::size_t>(i)])) {
      if (count++ == 0) first = i;
    }
  if (count > 0) host_.warning(infiniteValuesWarning(input_, k, fit, first, count));
}

// Every variable's section of the report, and its columns in the results.
RunOutcome Run::convertVariables() {
  nNotUsed_ = 0;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    StoredVariable& var = store_.variable(k);
    progress(RunStage::Variable, 0, analysis::NCases, k);
    writeVariableHeader(fout_, k, var.categories);
    if (missing_.asked && var.kind != VariableKind::Copied)
      fout_.writeLine("Missing cases = " + std::to_string(var.missingCount));
    switch (var.kind) {
      case VariableKind::Copied:
        results_.addCopied(k);
        break;
      case VariableKind::Numeric: {
        if (var.firstBad >= 0) input_.rejectField(k, var);
        if (model_ != nullptr) {
          const analysis::StandardizeOutcome& fit =
              model_->fits[static_cast<std::size_t>(k)].numeric;
          standardizeWithFit(var.values, analysis::NCases, fit);
          // A missing case holds 0, the mean, as in a fitting run.
          if (var.missingCount > 0)
            for (std::size_t i = 0; i < static_cast<std::size_t>(analysis::NCases); ++i)
              if (var.isMissing(i)) var.values[i] = 0.0;
          warnOfInfiniteValues(k, var, fit);
          results_.addNumeric(k, fit);
          if (missing_.asked)
            results_.setMissing(var.missingCount, missing_.numeric == MissingNumeric::Missing);
          break;
        }
        analysis::StandardizeOutcome fit;
        if (var.missingCount > 0)
          standardizePresentValues(var, fit);
        else
          fit = analysis::StandardizeData(var.values, analysis::NCases);
        if (fit.spreadAtRoundingLevel)
          host_.warning(spreadAtRoundingLevelWarning(
              input_.path(), input_.categoryCountLineNumber(), input_.variableName(k)));
        results_.addNumeric(k, fit);
        if (missing_.asked)
          results_.setMissing(var.missingCount, missing_.numeric == MissingNumeric::Missing);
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

}  // namespace dravik::runsteps
