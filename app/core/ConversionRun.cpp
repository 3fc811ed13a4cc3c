#include "app/core/ConversionRun.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/AnalysisState.h"
#include "analysis/Categories.h"
#include "analysis/StandardizeData.h"
#include "app/core/RunOutputs.h"
#include "app/core/RunSteps.h"
#include "app/core/cases/CaseStore.h"
#include "app/core/cost/Limits.h"
#include "app/core/cost/RunCost.h"
#include "app/core/input/InputError.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/InputFormats.h"
#include "app/core/input/KindDeclarations.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/model/ConversionModel.h"
#include "app/core/model/ModelApply.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/report/ReportLayout.h"
#include "app/core/results/ResultsModel.h"
#include "app/core/results/ResultsWorkbook.h"
#include "app/core/text/MessageText.h"
#include "myLib/parallel.h"

namespace dravik {

namespace runsteps {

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

// The warnings the sections found, to the host as they come.
void Run::passWarnings() {
  for (const RunWarning& warning : input_.takeWarnings()) host_.warning(warning);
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
      noCodePage932FormWarning(input_.path(), replacedLine_, replacedFirst_, replacedMoreLines_));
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
    where.label = input_.label(k);
  }
  host_.progress(where);
}

void Run::savingProgress(const char* words, std::int64_t done, std::int64_t total, int placed) {
  RunProgress where;
  where.stage = RunStage::ResultsSaved;
  where.done = done;
  where.total = total;
  where.variableCount = analysis::NCatVar;
  where.saving = words;
  where.filesPlaced = placed;
  host_.progress(where);
}

// The first pass: NCatVar, the labels and nCatPerVar, then NCases, each part
// of the report written as soon as what it shows is known.
void Run::readSections() {
  input_.readDeclarations();
  passWarnings();
  analysis::NCatVar = input_.variableCount();
  analysis::nCatPerVar = input_.categoryCounts();
  writeVariableList(fout_, input_);
  writeKindList(fout_, input_);
  noteReplacedCharacters(input_.labelLineNumber());
  warnOfReplacedCharacters();
  input_.countDataLines();
  passWarnings();
  analysis::NCases = input_.caseCount();
  writeCaseCount(fout_, analysis::NCases);
}

// Where the readers put each case's fields: the data echo of the report and
// the store of numbers, marks told apart on the way. Inlined into each
// reader's loop (the readers are templates over it).
class CaseSink {
 public:
  CaseSink(Run& run, DataEcho& echo, CaseStore& store, const MissingValues& missing,
           std::int32_t cases)
      : run_(run),
        echo_(echo),
        store_(store),
        replaced_(run.fout_.replacedCharacters()),
        seekMarks_(!missing.marks.empty()),
        marks_(missing.marks),
        cases_(cases) {}

  [[gnu::always_inline]] void beginCase(std::int32_t i) {
    if (i % kProgressEvery == 0 && i > 0) {
      echo_.handOver();
      run_.progress(RunStage::DataLines, i, cases_);
    }
    echo_.beginCase(i);
  }
  /// Variable k's field of case i, as read: a mark, or a number or code.
  [[gnu::always_inline]] void field(std::int32_t i, int k, std::string_view text) {
    echo_.field(text);
    StoredVariable& var = store_.variable(k);
    if (seekMarks_ && marks_.matches(text))
      var.markMissing(i, cases_);
    else
      var.parse(i, text);
  }
  /// A field case i lacks: an empty text, no number.
  [[gnu::always_inline]] void absent(std::int32_t i, int k) {
    echo_.missingField();
    store_.variable(k).parse(i, std::string_view());
  }
  /// Categorical variable k's level `code` of case i, read as `text` (a
  /// mark wins over a level it also is).
  [[gnu::always_inline]] void code(std::int32_t i, int k, std::int32_t code,
                                   std::string_view text) {
    echo_.field(text);
    StoredVariable& var = store_.variable(k);
    if (seekMarks_ && marks_.matches(text))
      var.markMissing(i, cases_);
    else
      var.setCode(i, code);
  }
  /// An empty field of case i: a missing value.
  [[gnu::always_inline]] void missing(std::int32_t i, int k) {
    echo_.field(std::string_view());
    store_.variable(k).markMissing(i, cases_);
  }
  /// Case i, from input line `line`, is read.
  [[gnu::always_inline]] void endCase(std::int32_t i, std::int64_t line) {
    static_cast<void>(i);
    echo_.endCase();
    if (replaced_.count != run_.replacedSeen_) run_.noteReplacedCharacters(line);
  }

 private:
  Run& run_;
  DataEcho& echo_;
  CaseStore& store_;
  const ReplacedCharacters& replaced_;
  const bool seekMarks_;
  const MarkMatcher marks_;
  const std::int32_t cases_;
};

// The second pass over the cases, which are exactly those the first pass
// counted; the data echo. Each case is read once: its fields are echoed and
// the fields of the numeric and categorical variables parsed into the store
// on the way.
void Run::readDataLines() {
  const std::int32_t cases = analysis::NCases;
  progress(RunStage::DataLines, 0, cases);
  store_ = CaseStore(analysis::nCatPerVar, cases);
  DataEcho echo(fout_);
  CaseSink sink(*this, echo, store_, missing_, cases);
  visitInput(input_, [&](auto& reader) { reader.readCases(sink); });
  echo.finish();
  warnOfReplacedCharacters();
  passWarnings();
  progress(RunStage::DataLines, cases, cases);
}

// Values that are all equal have no spread: their standardized values are
// all not-a-number, as are those of a variable whose every case is missing.
// One warning names every such numeric variable, before any is converted; a
// variable with a field that is not a number fails later and is left out.
void Run::warnOfConstantVariables() {
  const std::int32_t cases = analysis::NCases;
  if (cases == 0) return;
  std::vector<int> constant;
  std::vector<int> noValue;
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
      if (first < 0)
        noValue.push_back(k);
      else if (equal)
        constant.push_back(k);
      continue;
    }
    std::int32_t i = 1;
    while (i < cases && d[i] == d[0]) ++i;
    if (i == cases) constant.push_back(k);
  }
  if (constant.empty() && noValue.empty()) return;
  const auto namesOf = [&](const std::vector<int>& list) {
    std::vector<std::string> names;
    for (const int k : list) names.push_back(numberAndLabel(k, input_.label(k)));
    return names;
  };
  host_.warning(constantVariablesWarning(input_.path(), input_.categoryCountLineNumber(),
                                         namesOf(constant), namesOf(noValue), cases));
}

// Converted with a model, a numeric variable is standardized with the model's
// spread: one the fit found without spread makes every value not-a-number,
// whatever the new values are, and the fitting run's warning is given again.
void Run::warnOfModelConstantVariables() {
  std::vector<std::string> names;
  for (int k = 0; k < analysis::NCatVar; ++k) {
    const VariableFit& fit = model_->fits[static_cast<std::size_t>(k)];
    if (fit.kind == VariableKind::Numeric && !(fit.numeric.sd > 0.0))
      names.push_back(numberAndLabel(k, input_.label(k)));
  }
  if (names.empty()) return;
  host_.warning(
      modelConstantVariablesWarning(input_.path(), input_.categoryCountLineNumber(), names));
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
  } else if (!outputs_.empty()) {
    // The report's last lines go to the disk first: a report that cannot be
    // written fails the run before any file is saved beside it.
    fout_.flush();
    // Between the first progress report (0 done: the report is whole) and
    // the last (all done) the files are saved; the last says that the last
    // of them is in place and the run is complete. In between, the cases
    // written (at every write of the CSV table's buffer) and the files in
    // place (before each file), never all.
    const std::int64_t units = outputs_.saveUnits(results_.caseCount());
    progress(RunStage::ResultsSaved, 0, units);
    outputs_.save(
        results_, options_, missing_, model_,
        [this, units](const char* words, std::int64_t done, int placed) {
          savingProgress(words, done, units, placed);
        },
        [this](const RunWarning& warning) { host_.warning(warning); });
    progress(RunStage::ResultsSaved, units, units);
  }
  if (outcome == RunOutcome::Completed && inspect_) inspect_(results_);
  host_.closeWindow();
  return outcome;
}

RunOutcome Run::perform() {
  // Decoded by the cost check before the report was made, unless it cannot be.
  const std::string format = file_.decode() ? input_.formatText() : std::string();
  if (model_ != nullptr)
    writeRunHeader(fout_, file_.path(), *options_.applyModel, format);
  else
    writeRunHeader(fout_, file_.path(), format);
  noteReplacedCharacters(0);
  writeMissingValuesHeader();

  // The whole file is decoded first: an encoding fault is found before any
  // section is read.
  progress(RunStage::ReadingInput, 0, 1);
  file_.load();
  progress(RunStage::ReadingInput, 1, 1);
  progress(RunStage::Sections, 0, 1);
  readSections();
  if (model_ != nullptr) checkInputAgainstModel(input_, *model_, *options_.applyModel);
  refuseEchoBeyondFreeSpace(fout_, analysis::NCatVar, analysis::NCases);
  refuseReportBeyondFreeSpace(fout_, input_.categoryCounts(), analysis::NCases);
  progress(RunStage::Sections, 1, 1);

  readDataLines();
  warnOfMissingValues();
  // Converted with a model, equal values are standardized with its spread.
  if (model_ == nullptr)
    warnOfConstantVariables();
  else
    warnOfModelConstantVariables();

  const RunOutcome outcome = convertVariables();
  if (outcome != RunOutcome::Completed) return end(outcome);
  writeResults();
  return end(RunOutcome::Completed);
}

}  // namespace runsteps

namespace {

namespace fs = std::filesystem;

// The report must never replace the input. This check by name gives the
// message early; ReportWriter::open checks again by the open files, after the
// input has been read and before the report is emptied.
void refuseReportOverInput(const fs::path& inputPath, const fs::path& reportPath) {
  if (namesSameFile(reportPath, inputPath))
    throw ReportError(sameFileRefusal(kReportFile, reportPath, kInputFile));
}

// The model's variables as a reader matches a file to them: labels, kinds and
// the level texts (a model of the sectioned file: its codes).
std::vector<KindDeclaration> modelVariables(const ConversionModel& model) {
  std::vector<KindDeclaration> variables;
  for (std::size_t k = 0; k < model.fits.size(); ++k) {
    const VariableFit& fit = model.fits[k];
    KindDeclaration variable;
    variable.variable = fit.label;
    variable.kind = fit.kind;
    if (fit.kind == VariableKind::Categorical) {
      if (k < model.levels.size() && !model.levels[k].empty())
        variable.levels = model.levels[k];
      else
        for (int c = 1; c <= declaredCategories(fit.categorical); ++c)
          variable.levels.push_back(std::to_string(c));
    }
    variables.push_back(std::move(variable));
  }
  return variables;
}

// The report must not replace the model the run converts with.
void refuseReportOverModel(const RunOptions& options, const fs::path& reportPath) {
  if (options.applyModel && namesSameFile(reportPath, *options.applyModel))
    throw ReportError(appliedModelRefusal(kReportFile, reportPath));
}

// Emptied, the report would end the kinds file the run reads its kinds from.
void refuseReportOverKinds(const RunOptions& options, const fs::path& inputPath,
                           const fs::path& reportPath) {
  const fs::path kinds = kindsFileRead(options, inputPath);
  if (!kinds.empty() && namesSameFile(reportPath, kinds))
    throw ReportError(sameFileRefusal(kReportFile, reportPath, kKindsReadFile));
}

// A run beyond its bounds of work and memory is refused before the report is
// created: the declarations and the count of the data lines are all the
// estimates need. An input whose sections cannot be read that far is left to
// the run, which reports the fault in the report where it reads them.
// The files saved beside the report are held to the same bounds with the
// run's estimated time: a workbook the results cannot fit into, or whose
// writing or temporary files go beyond the bounds, is refused here too.
void refuseRunBeyondCost(InputFile& input, RunInput& sections, const RunOutputs& outputs,
                         const MissingValues& missing) {
  if (!input.decode() || !sections.readAhead()) return;
  // The total work and memory of the run, bounded as well as each variable's:
  // the text's size, the category counts and the case count are all they need.
  const std::vector<std::int32_t>& categories = sections.categoryCounts();
  const std::int32_t cases = sections.caseCount();
  const double seconds = estimateConversionSeconds(categories, cases);
  if (seconds > kMaxRunSeconds)
    throw InputError(sections.path(), sections.categoryCountLineNumber(),
                     runTooLongText(seconds, cases));
  const double bytes = estimateMemoryBytes(categories, cases, sections.text().size());
  if (bytes > static_cast<double>(kMaxRunMemoryBytes))
    throw InputError(sections.path(), sections.categoryCountLineNumber(),
                     runTooLargeText(bytes, sections.variableCount(), cases));
  const bool missingCategory = missing.categorical == MissingCategorical::Category &&
                               (!missing.marks.empty() || sections.emptyFieldsAreMissing());
  outputs.refuseBeyondLimits(ResultsShape{categories, cases, missingCategory, seconds});
}

}  // namespace

RunOutcome runConversion(RunHost& host, const RunOptions& options) {
  return runConversion(host, options, {});
}

RunOutcome runConversion(RunHost& host, const RunOptions& options,
                         const std::function<void(const ResultsModel&)>& inspect) {
  refuseUnusableMarks(options.missing);
  if (options.threads > 0) myLib::setWorkerThreads(options.threads);
  // The input file is opened before the report is asked for.
  const std::optional<fs::path> inputPath = host.chooseInputFile();
  if (!inputPath) return RunOutcome::Cancelled;
  InputFile input(*inputPath, options.maxInputBytes);

  const std::optional<fs::path> reportPath = host.chooseReportFile();
  if (!reportPath) return RunOutcome::Cancelled;
  refuseReportOverInput(*inputPath, *reportPath);
  refuseReportOverModel(options, *reportPath);
  refuseReportOverKinds(options, *inputPath, *reportPath);
  // The files saved beside the report must not replace the input, the report,
  // the model converted with or each other.
  refuseOutputsOverFiles(options, *inputPath, *reportPath);
  // A model to convert with is read whole, and refused, before anything is written.
  std::optional<ConversionModel> model;
  if (options.applyModel) model = readModel(*options.applyModel);
  // The files saved after the report are claimed before it is created: one
  // that another run writes refuses this run now, with nothing written.
  RunOutputs outputs;
  outputs.claim(options, input.descriptor(), *reportPath);
  // The input is in memory before the report is emptied, and the report is
  // compared with the still open input: nothing done to the report's name
  // meanwhile can make its emptying reach the input.
  input.read();
  // The declarations and the count of the data lines, read once: the bounds
  // are checked with them here, and the run takes them on.
  InputOptions inputOptions = options.input;
  if (model) inputOptions.modelVariables = modelVariables(*model);
  const std::unique_ptr<RunInput> reader =
      openInput(input, inputOptions, model ? model->missing.marks : options.missing.marks);
  refuseRunBeyondCost(input, *reader, outputs, model ? model->missing : options.missing);
  ReportWriter& fout = host.createReport(*reportPath, input.descriptor());
  host.disableGo();
  if (fout.locksUnsupported() || outputs.locksUnsupported())
    host.warning(noLocksWarning(*reportPath));

  const runsteps::FlushOnFailure flushOnFailure(fout);
  runsteps::Run run(host, options, inspect, input, *reportPath, fout, model ? &*model : nullptr,
                    outputs, *reader);
  return run.perform();
}

}  // namespace dravik
