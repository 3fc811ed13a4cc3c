// The steps of one conversion run, shared by the files that implement them:
// the run itself (ConversionRun.cpp) and the conversion of the variables
// (RunVariables.cpp). Internal to app/core.
#ifndef APP_CORE_RUNSTEPS_H
#define APP_CORE_RUNSTEPS_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/Categories.h"
#include "analysis/StandardizeData.h"
#include "app/core/RunHost.h"
#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/cases/CaseStore.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/RunInput.h"
#include "app/core/model/ConversionModel.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/results/ResultsModel.h"

namespace dravik::runsteps {

class CaseSink;

namespace fs = std::filesystem;

/// One conversion run from the moment the report exists: reads the sections
/// and the data lines, converts the variables in order into the results
/// model, and writes every part of the report as it goes.
class Run {
 public:
  Run(RunHost& host, const RunOptions& options,
      const std::function<void(const ResultsModel&)>& inspect, InputFile& input,
      fs::path reportPath, ReportWriter& fout, const ConversionModel* model, RunOutputs& outputs,
      RunInput& reader)
      : host_(host),
        options_(options),
        model_(model),
        missing_(model != nullptr ? model->missing : options.missing),
        inspect_(inspect),
        file_(input),
        reportPath_(std::move(reportPath)),
        fout_(fout),
        outputs_(outputs),
        input_(reader),
        results_(input_, store_) {
    if (reader.emptyFieldsAreMissing()) missing_.asked = true;
  }

  RunOutcome perform();

 private:
  friend class CaseSink;
  void readSections();
  void readDataLines();
  RunOutcome convertVariables();
  RunOutcome convertCategorical(int k);
  RunOutcome applyCategorical(int k);
  void writeResults();
  RunOutcome end(RunOutcome outcome);
  void passWarnings();
  void warnOfConstantVariables();
  void warnOfInfiniteValues(int k, const StoredVariable& var,
                            const analysis::StandardizeOutcome& fit);
  void warnOfModelConstantVariables();
  void writeMissingValuesHeader();
  void warnOfMissingValues();
  void standardizePresentValues(StoredVariable& var, analysis::StandardizeOutcome& fit);
  void noteReplacedCharacters(std::int64_t line);
  void warnOfReplacedCharacters();
  RunStop stopAt(int k, analysis::CodingOutcome coding, const std::vector<std::int32_t>& X,
                 std::int32_t p) const;
  void progress(RunStage stage, std::int64_t done, std::int64_t total, int k = -1);
  // RunStage::ResultsSaved at `done` of `total`, saving the file of stage
  // `words` with `placed` files in place.
  void savingProgress(const char* words, std::int64_t done, std::int64_t total, int placed);

  RunHost& host_;
  const RunOptions& options_;
  // The model the run converts with (RunOptions::applyModel); null when it fits.
  const ConversionModel* model_;
  // The missing-value marks and policies: the options', or the model's when
  // the run converts with one; asked for whenever the input's empty fields are
  // missing values (a CSV file).
  MissingValues missing_;
  const std::function<void(const ResultsModel&)>& inspect_;
  InputFile& file_;
  fs::path reportPath_;
  ReportWriter& fout_;
  RunOutputs& outputs_;  // the files saved after the report, claimed
  RunInput& input_;      // its declarations read ahead of the report (RunInput::readAhead)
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

}  // namespace dravik::runsteps

#endif  // APP_CORE_RUNSTEPS_H
