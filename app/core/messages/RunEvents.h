// What a run tells whoever drives it as it goes and when it ends: the stage it
// stands at, how it ended, and what stopped it at a categorical variable.
#ifndef APP_CORE_MESSAGES_RUNEVENTS_H
#define APP_CORE_MESSAGES_RUNEVENTS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

/// The stages of a run, in the order they come.
enum class RunStage {
  ReadingInput,  // the input file is read whole and decoded
  Sections,      // first pass: the count, the labels, the category counts, the cases counted
  DataLines,     // second pass: the data lines split, their numbers parsed, the echo written
  Variable,      // one variable converted and its section written
  Results,       // the results table written
  ResultsSaved,  // the tables and the model saved besides the report (RunOptions): the
                 // report is whole at its start (0 done), the run complete at its end
                 // (all done), never before; in between, RunProgress::saving names the
                 // file being saved
};

/// Where a run stands: `done` of the `total` units of work of the stage (cases
/// for the data lines, a variable and the results table; the cases and one
/// more for each file saved beside the report; one unit for the others). For RunStage::Variable
/// also which variable it is.
struct RunProgress {
  RunStage stage = RunStage::ReadingInput;
  std::int64_t done = 0;
  std::int64_t total = 0;
  int variable = -1;       // 0-based; -1 outside RunStage::Variable
  int variableCount = 0;   // NCatVar, once it is known
  int categories = 0;      // the variable's category count
  std::string_view label;  // the variable's label (UTF-8), valid during the call
  /// While RunStage::ResultsSaved saves a file: the English words of that
  /// file's stage ("saving the workbook"), which stageWords(const
  /// RunProgress&) gives. Null before the first file and once the last is in
  /// place.
  const char* saving = nullptr;
  /// While RunStage::ResultsSaved saves a file: how many of the files beside
  /// the report, in the order they are saved, are in place.
  int filesPlaced = 0;
};

/// How a run ended when it did not fail.
enum class RunOutcome {
  Cancelled,             // a dialog was cancelled; nothing written
  Completed,             // the report ends with the results table
  StoppedOutOfRange,     // a categorical code outside 1..p
  StoppedEmptyCategory,  // a category without cases
};

/// What stopped a run at a categorical variable, for the message to the user
/// (the report's own stop lines stay as they are).
struct RunStop {
  RunOutcome outcome = RunOutcome::StoppedOutOfRange;
  std::filesystem::path file;  // the input file
  /// 1-based: the data line of the code out of range; the category-count line
  /// (which declares the categories) for empty categories.
  std::int64_t line = 0;
  std::string variable;  // "variable 2 (region)": number from 1, and label
  std::int32_t categories = 0;
  // A code out of range: the first case (1-based) whose code is outside 1..p.
  std::int32_t caseNumber = 0;
  std::int32_t code = 0;
  // Empty categories: every category (1-based) without a case, in order.
  std::vector<std::int32_t> emptyCategories;
  /// For a code out of range on a line whose field count is not the variable
  /// count, the likely cause: "line 12 has 6 fields; 5 variables are declared:
  /// a separator inside a text ... may have shifted the fields"; else empty.
  std::string shiftedFields;
};

}  // namespace dravik

#endif  // APP_CORE_MESSAGES_RUNEVENTS_H
