#include "app/core/RunOutputs.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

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
  // evaluate as a formula is named, so that the user can choose the workbook.
  if (saving.options.csvEncoding == CsvEncoding::Utf8) return;
  if (const std::optional<TextPlace> found = firstFormulaText(saving.results))
    saving.warn(formulaTextWarning(saving.results.inputPath(),
                                   saving.results.caseLineNumber(found->caseIndex),
                                   saving.results.variableName(found->variable), found->text));
}

void saveWorkbookFile(const OutputSaving& saving) {
  saveResultsWorkbook(saving.results, *saving.target);
}

// The model a run saves must not replace the input, the report or the model
// the run converts with.
void refuseModelOverRunFiles(const fs::path& file, const fs::path& input, const fs::path& report,
                             const fs::path& applied) {
  if (namesSameFile(file, input) || namesSameFile(file, report) ||
      (!applied.empty() && namesSameFile(file, applied)))
    throw ModelError(
        "the model file to save \"" + pathText(file) +
        "\" is the input, the report or the model converted with; choose another name");
}

void saveModelFile(const OutputSaving& saving) {
  saveModel(modelOf(saving.results, saving.missing), *saving.target);
}

}  // namespace

const OutputFormat kCsvOutput{kTableFile, ".csv", true, nullptr, nullptr, saveCsvTable};
const OutputFormat kWorkbookOutput{
    kWorkbookFile, ".xlsx", false, refuseWorkbookBeyondLimits, nullptr, saveWorkbookFile};
const OutputFormat kModelOutput{kModelFile, ".model.json",           false,
                                nullptr,    refuseModelOverRunFiles, saveModelFile};

std::span<const OutputFormat* const> outputFormats() {
  static const OutputFormat* const formats[] = {&kCsvOutput, &kWorkbookOutput, &kModelOutput};
  return formats;
}

void refuseOutputsOverFiles(const RunOptions& options, const fs::path& input,
                            const fs::path& report) {
  // Each file against the run's own files and every file saved before it.
  std::vector<std::pair<const RunFile*, fs::path>> others{{&kInputFile, input},
                                                          {&kReportFile, report}};
  for (const OutputRequest& request : options.outputs) {
    if (request.toStandardOutput()) continue;
    const fs::path file = request.fileFor(report);
    const RunFile& role = request.format->file;
    if (const auto refuse = request.format->refuseOverRunFiles) {
      refuse(file, input, report, options.applyModel.value_or(fs::path()));
    } else {
      for (std::size_t k = 0; k < 2; ++k)  // the input and the report
        if (namesSameFile(file, others[k].second))
          throw OutputError(role, sameFileRefusal(role, file, *others[k].first));
      // Renamed over the model the run converts with, the file would end that
      // model: the fitted conversion would be gone.
      if (options.applyModel && namesSameFile(file, *options.applyModel))
        throw OutputError(role, appliedModelRefusal(role, file));
    }
    for (std::size_t k = 2; k < others.size(); ++k)  // the files saved before it
      if (namesSameFile(file, others[k].second))
        throw OutputError(role, sameFileRefusal(role, file, *others[k].first));
    others.emplace_back(&role, file);
  }
}

void RunOutputs::claim(const RunOptions& options, const fs::path& report) {
  for (const OutputRequest& request : options.outputs) {
    Claimed& claimed = claimed_.emplace_back(Claimed{&request, request.fileFor(report), nullptr});
    if (request.toStandardOutput()) continue;
    claimed.target = std::make_unique<OutputTarget>(request.format->file, claimed.file);
    claimed.target->claim();
  }
}

bool RunOutputs::locksUnsupported() const {
  return std::any_of(claimed_.begin(), claimed_.end(), [](const Claimed& c) {
    return c.target != nullptr && c.target->locksUnsupported();
  });
}

void RunOutputs::refuseBeyondLimits(std::int64_t cases,
                                    const std::vector<std::int32_t>& categoryCounts) const {
  for (const Claimed& claimed : claimed_)
    if (const auto refuse = claimed.request->format->refuseBeyondLimits)
      refuse(claimed.file, cases, categoryCounts);
}

void RunOutputs::save(const ResultsModel& results, const RunOptions& options,
                      const MissingValues& missing, const std::function<void()>& poll,
                      const std::function<void(const RunWarning&)>& warn) {
  bool first = true;
  for (Claimed& claimed : claimed_) {
    // An interrupt between two files leaves the later ones as they were.
    if (!first && poll) poll();
    first = false;
    const OutputFormat& format = *claimed.request->format;
    try {
      format.save(OutputSaving{results, options, missing, claimed.target.get(), poll, warn});
    } catch (const std::bad_alloc& e) {  // the report is whole: only this file failed
      throw OutputError(format.file, failureMessage(e));
    }
  }
}

}  // namespace dravik
