#include "app/core/RunOutputs.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/input/KindDeclarations.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/model/ConversionModel.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/results/ResultsModel.h"
#include "app/core/results/ResultsWorkbook.h"
#include "app/core/results/Workbook.h"

namespace dravik {

namespace fs = std::filesystem;

namespace {

void saveCsvTable(const OutputSaving& saving) {
  if (saving.target != nullptr)
    saveResultsCsv(saving.results, *saving.target, saving.options.csvEncoding, saving.poll);
  else
    writeResultsCsv(binaryStandardOutput(), "standard output", saving.results,
                    saving.options.csvEncoding, saving.poll);
  // A table meant for spreadsheets (with a byte-order mark, or in code page
  // 932) keeps its texts as they are; the first that a spreadsheet would
  // evaluate as a formula is named, so that the user can choose the workbook;
  // so is the first such column name, made from a label.
  if (saving.options.csvEncoding == CsvEncoding::Utf8) return;
  if (const std::optional<TextPlace> found = firstFormulaColumnName(saving.results))
    saving.warn(formulaLabelWarning(saving.results.inputPath(), saving.results.labelLineNumber(),
                                    saving.results.variableName(found->variable), found->text));
  if (const std::optional<TextPlace> found = firstFormulaText(saving.results))
    saving.warn(formulaTextWarning(saving.results.inputPath(),
                                   saving.results.caseLineNumber(found->caseIndex),
                                   saving.results.variableName(found->variable), found->text));
}

void saveWorkbookFile(const OutputSaving& saving) {
  // The rows written, as a share of the results' cases.
  const std::int64_t cases = saving.results.caseCount();
  saveResultsWorkbook(saving.results, *saving.target, [&](std::int64_t done, std::int64_t total) {
    if (total > 0)
      saving.poll(static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                            static_cast<double>(cases)));
  });
}

// The model a run saves must not replace the input, the report or the model
// the run converts with.
void refuseModelOverRunFiles(const fs::path& file, const fs::path& input, const fs::path& report,
                             const fs::path& applied) {
  if (reachSameFile(file, input) || reachSameFile(file, report) ||
      (!applied.empty() && reachSameFile(file, applied)))
    throw ModelError(
        "the model file to save \"" + pathText(file) +
        "\" is the input, the report or the model converted with; choose another name");
}

// A run that converted with a model saves that model: its counts are those of
// the cases it was fitted on, which the run's own cases need not match.
void saveModelFile(const OutputSaving& saving) {
  if (saving.applied != nullptr)
    saveModel(*saving.applied, *saving.target);
  else
    saveModel(modelOf(saving.results, saving.missing), *saving.target);
}

// The kinds and levels of the run's variables: those the input named, or the
// codes 1..p of a file whose codes are its levels.
void saveKindsFile(const OutputSaving& saving) {
  const InputView& input = saving.results.input();
  std::vector<KindDeclaration> kinds;
  for (int k = 0; k < input.variableCount(); ++k) {
    KindDeclaration kind;
    kind.variable = std::string(input.label(k));
    const std::int32_t p = input.categoryCounts()[static_cast<std::size_t>(k)];
    kind.kind = kindOf(p);
    if (kind.kind == VariableKind::Categorical) {
      if (const std::vector<std::string>* levels = input.levels(k))
        kind.levels = *levels;
      else
        for (std::int32_t c = 1; c <= p; ++c) kind.levels.push_back(std::to_string(c));
    }
    kinds.push_back(std::move(kind));
  }
  const std::string text = kindsFileText(kinds);
  OutputTarget& target = *saving.target;
  const int fd = target.open();
  for (std::size_t at = 0; at < text.size();) {
    const std::int64_t wrote = writeFile(fd, text.data() + at, text.size() - at);
    if (wrote <= 0)
      raiseFileError(kKindsFile, fileFailureText(kKindsFile, "write", target.path(),
                                                 errorText(wrote < 0 ? errno : EIO)));
    at += static_cast<std::size_t>(wrote);
  }
  target.place();
}

}  // namespace

fs::path OutputRequest::fileFor(const fs::path& report) const {
  switch (place.kind) {
    case OutputPlace::Kind::File:
      return place.path;
    case OutputPlace::Kind::StandardOutput:
      break;
    case OutputPlace::Kind::BesideReport: {
      fs::path beside = report;
      beside.replace_extension(format->extension);
      return beside;
    }
  }
  return fs::path();
}

void RunOptions::save(const OutputFormat& format, OutputPlace place) {
  const std::span<const OutputFormat* const> formats = outputFormats();
  const auto rank = [&](const OutputFormat* f) {
    return std::find(formats.begin(), formats.end(), f) - formats.begin();
  };
  std::erase_if(outputs, [&](const OutputRequest& r) { return r.format == &format; });
  const auto at = std::find_if(outputs.begin(), outputs.end(), [&](const OutputRequest& r) {
    return rank(r.format) > rank(&format);
  });
  outputs.insert(at, OutputRequest{&format, std::move(place)});
}

const OutputRequest* RunOptions::saved(const OutputFormat& format) const {
  for (const OutputRequest& request : outputs)
    if (request.format == &format) return &request;
  return nullptr;
}

const OutputFormat kCsvOutput{
    kTableFile, ".csv", "saving the results table as CSV", true, nullptr, nullptr, saveCsvTable};
const OutputFormat kWorkbookOutput{
    kWorkbookFile, ".xlsx",         "saving the workbook", false, refuseWorkbookBeyondLimits,
    nullptr,       saveWorkbookFile};
const OutputFormat kModelOutput{kModelFile,   ".model.json",           "saving the model file",
                                false,        refuseModelBeyondLimits, refuseModelOverRunFiles,
                                saveModelFile};

const OutputFormat kKindsOutput{kKindsFile, ".kinds.csv", "saving the kinds file", false, nullptr,
                                nullptr,    saveKindsFile};

std::span<const OutputFormat* const> outputFormats() {
  static const OutputFormat* const formats[] = {&kCsvOutput, &kWorkbookOutput, &kModelOutput,
                                                &kKindsOutput};
  return formats;
}

fs::path kindsFileRead(const RunOptions& options, const fs::path& input) {
  if (options.input.kinds) return options.input.kinds->file;
  if (!options.input.kindsBesideInput || options.applyModel) return fs::path();
  fs::path beside = input;
  beside.replace_extension(".kinds.csv");
  std::error_code error;
  return fs::is_regular_file(beside, error) ? beside : fs::path();
}

void refuseOutputsOverFiles(const RunOptions& options, const fs::path& input,
                            const fs::path& report) {
  // Each file against the run's own files and every file saved before it.
  std::vector<std::pair<const RunFile*, fs::path>> others{{&kInputFile, input},
                                                          {&kReportFile, report}};
  const fs::path kinds = kindsFileRead(options, input);
  for (const OutputRequest& request : options.outputs) {
    if (request.toStandardOutput()) continue;
    const fs::path file = request.fileFor(report);
    const RunFile& role = request.format->file;
    if (const auto refuse = request.format->refuseOverRunFiles) {
      refuse(file, input, report, options.applyModel.value_or(fs::path()));
    } else {
      for (std::size_t k = 0; k < 2; ++k)  // the input and the report
        if (reachSameFile(file, others[k].second))
          throw OutputError(role, sameFileRefusal(role, file, *others[k].first));
      // Renamed over the model the run converts with, the file would end that
      // model: the fitted conversion would be gone.
      if (options.applyModel && reachSameFile(file, *options.applyModel))
        throw OutputError(role, appliedModelRefusal(role, file));
    }
    if (!kinds.empty() && reachSameFile(file, kinds))
      throw OutputError(role, sameFileRefusal(role, file, kKindsReadFile));
    for (std::size_t k = 2; k < others.size(); ++k)  // the files saved before it
      if (reachSameFile(file, others[k].second))
        throw OutputError(role, sameFileRefusal(role, file, *others[k].first));
    others.emplace_back(&role, file);
  }
}

void RunOutputs::claim(const RunOptions& options, int inputFd, const fs::path& report) {
  for (const OutputRequest& request : options.outputs) {
    Claimed& claimed = claimed_.emplace_back(Claimed{&request, request.fileFor(report), nullptr});
    if (request.toStandardOutput()) continue;
    claimed.target = std::make_unique<OutputTarget>(request.format->file, claimed.file);
    claimed.target->claim();
    // By the open file too: the names were compared above, and a name changed
    // since then to lead to the input is caught here, where the input is open.
    if (inputFd >= 0 && claimed.target->holds(inputFd))
      throw OutputError(request.format->file,
                        sameFileRefusal(request.format->file, claimed.file, kInputFile));
  }
}

bool RunOutputs::locksUnsupported() const {
  return std::any_of(claimed_.begin(), claimed_.end(), [](const Claimed& c) {
    return c.target != nullptr && c.target->locksUnsupported();
  });
}

void RunOutputs::refuseBeyondLimits(const ResultsShape& shape) const {
  ResultsShape before = shape;
  for (const Claimed& claimed : claimed_)
    if (const auto refuse = claimed.request->format->refuseBeyondLimits)
      before.seconds += refuse(claimed.file, before);
}

std::int64_t RunOutputs::saveUnits(std::int64_t cases) const {
  return static_cast<std::int64_t>(claimed_.size()) * (cases + 1);
}

void RunOutputs::save(
    const ResultsModel& results, const RunOptions& options, const MissingValues& missing,
    const ConversionModel* applied,
    const std::function<void(const char* words, std::int64_t done, int placed)>& poll,
    const std::function<void(const RunWarning&)>& warn) {
  const std::int64_t cases = results.caseCount();
  std::int64_t done = 0;                 // the units of the files in place
  int placed = 0;                        // the files in place
  const OutputFormat* saving = nullptr;  // the format of the file being saved
  // A file's progress within the units of all, named for the file: never its
  // last unit, which is its being in place. Made once, before any file: a
  // failure to make it later would fall between two files.
  const std::function<void(std::int64_t)> filePoll = [&](std::int64_t casesWritten) {
    if (poll)
      poll(saving->stageWords, done + std::clamp<std::int64_t>(casesWritten, 0, cases), placed);
  };
  // Asked once a file is whole and before it replaces the old one: an
  // interrupt that came while it was written leaves the old file.
  const std::function<void()> beforePlacing = [&filePoll, cases] { filePoll(cases); };
  for (Claimed& claimed : claimed_) {
    const OutputFormat& format = *claimed.request->format;
    saving = &format;
    // Each file's stage is named as it begins; an interrupt between two files
    // leaves the later ones as they were.
    filePoll(0);
    try {
      if (claimed.target) claimed.target->beforePlacing(beforePlacing);
      format.save(
          OutputSaving{results, options, missing, applied, claimed.target.get(), filePoll, warn});
      done += cases + 1;
      ++placed;
    } catch (const std::bad_alloc& e) {  // the report is whole: only this file failed
      throw OutputError(format.file, failureMessage(e));
    }
  }
}

}  // namespace dravik
