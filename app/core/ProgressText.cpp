/*
 * Builds one status line from a run's position: the stage's wording first, then the share that
 * progressPercent computes from the same record.
 */
#include "app/core/ProgressText.h"

namespace dravik {

std::int64_t progressPercent(const RunProgress& where) {
  // Multiplying before dividing keeps the integer division from losing the share: 2 of 3 gives 200
  // / 3 = 66, rounded down.
  return where.total > 0 ? where.done * 100 / where.total : 100;
}

std::string progressText(const RunProgress& where) {
  std::string text;
  switch (where.stage) {
    case RunStage::ReadingInput:
      text = "reading the input file";
      break;
    case RunStage::Sections:
      text = "reading the sections";
      break;
    case RunStage::DataLines:
      text = "reading the data lines";
      break;
    case RunStage::Variable:
      text = "variable " + std::to_string(where.variable + 1) + " of " +
             std::to_string(where.variableCount);
      break;
    case RunStage::Results:
      text = "writing the results table";
      break;
    case RunStage::ResultsSaved:
      text = "saving the results table as CSV";
      break;
  }
  return text + " " + std::to_string(progressPercent(where)) + "%";
}

}  // namespace dravik
