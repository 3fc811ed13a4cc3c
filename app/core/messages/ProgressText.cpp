/*
 * Builds a progress line by choosing English words for the stage or the file being saved, filling
 * in the variable's numbers and appending the percentage; translated words enter at the filling
 * step.
 */
#include "app/core/messages/ProgressText.h"

namespace dravik {

std::int64_t progressPercent(const RunProgress& where) {
  // Integer division rounds down: 2 of 3 gives 66, and 100 appears only once done reaches total.
  return where.total > 0 ? where.done * 100 / where.total : 100;
}

const char* stageWords(const RunProgress& where) {
  return where.saving != nullptr ? where.saving : stageWords(where.stage);
}

const char* stageWords(RunStage stage) {
  switch (stage) {
    case RunStage::ReadingInput:
      return "reading the input file";
    case RunStage::Sections:
      return "reading the sections";
    case RunStage::DataLines:
      return "reading the data lines";
    case RunStage::Variable:
      return "variable %1 of %2";
    case RunStage::Results:
      return "writing the results table";
    case RunStage::ResultsSaved:
      break;
  }
  // ResultsSaved breaks out to here, as would a value outside the enumerators.
  return "saving the files beside the report";
}

std::string progressText(const RunProgress& where, std::string_view words) {
  std::string text;
  for (std::size_t at = 0; at < words.size(); ++at) {
    // With variable 1 and variableCount 5, "variable %1 of %2" becomes "variable 2 of 5"; any
    // other '%', even a final one, is copied unchanged.
    if (words[at] == '%' && at + 1 < words.size() &&
        (words[at + 1] == '1' || words[at + 1] == '2')) {
      text += std::to_string(words[at + 1] == '1' ? where.variable + 1 : where.variableCount);
      ++at;
    } else {
      text += words[at];
    }
  }
  return text + " " + std::to_string(progressPercent(where)) + "%";
}

std::string progressText(const RunProgress& where) {
  return progressText(where, stageWords(where));
}

}  // namespace dravik
