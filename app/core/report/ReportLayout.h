// The layout of the report, part by part: one writer per part, each writing
// its lines through the report writer. The eigenvalue and weight lines, the
// indicator matrix and the stop lines of a categorical variable are written
// by the analysis (analysis/Categories.h).
//
// A completed report is: the run header, the variable list, the case count,
// the data echo, then per variable its header (a categorical variable adds its
// indicator matrix, an empty line and its eigenvalues and weights) and a
// separator, and last the results table. A run stopped at a categorical
// variable ends with that variable's stop lines.
#ifndef APP_CORE_REPORT_REPORTLAYOUT_H
#define APP_CORE_REPORT_REPORTLAYOUT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cases/InputView.h"
#include "app/core/report/ReportWriter.h"
#include "app/core/report/RowComposer.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// "Data file..." and the input's full path; "Format..." and the input's
/// format when it names one (RunInput::formatText; the sectioned file names
/// none); an empty line.
void writeRunHeader(ReportWriter& fout, const std::filesystem::path& input,
                    const std::string& format = {});

/// The header of a run that converts with a model: "Data file..." and the
/// input's full path, its format as above, "Model file..." and the model's;
/// an empty line.
void writeRunHeader(ReportWriter& fout, const std::filesystem::path& input,
                    const std::filesystem::path& model, const std::string& format = {});

/// An empty line; per variable "CatVar[k] --> ", its label left-aligned in 15,
/// "n_categories = " and its category count.
void writeVariableList(ReportWriter& fout, const InputView& input);

/// For an input whose kinds are not its category counts (InputView::kindNote):
/// an empty line, "Kinds...", and per variable "k = ", its number, its label
/// left-aligned in 15, its kind and how it was decided. Nothing for the
/// sectioned file.
void writeKindList(ReportWriter& fout, const InputView& input);

/// For a categorical variable whose levels have names: "Levels...", then per
/// category its code, its level text and its count of present cases
/// (`codes`: each case's code; `missing`: 1 for a missing case, or empty).
void writeLevels(ReportWriter& fout, const std::vector<std::string>& levels,
                 const std::vector<std::int32_t>& codes, const std::vector<std::uint8_t>& missing);

/// An empty line; "Number of cases = " and the count.
void writeCaseCount(ReportWriter& fout, std::int32_t cases);

/// Refuses, with a ReportError, a report whose data echo cannot fit on its
/// disk: the echo takes at least nine bytes per case and eight per field,
/// whatever the fields hold, so a file of many empty lines and a long count
/// line can ask for terabytes. Checked before the echo starts, instead of
/// filling the disk for minutes. A report that is not a regular file, or on a
/// file system of unknown size, passes.
void refuseEchoBeyondFreeSpace(const ReportWriter& fout, int variables, std::int32_t cases);

/// Refuses, with a ReportError, a report whose sections by
/// reportBytesAtLeast (app/core/RunCost.h) cannot fit on its disk: at many categories the
/// indicator, weight and result lines far outgrow the echo. Checked before the
/// echo starts; passes where refuseEchoBeyondFreeSpace passes unchecked.
void refuseReportBeyondFreeSpace(const ReportWriter& fout,
                                 const std::vector<std::int32_t>& categories, std::int32_t cases);

/// The data echo: an empty line and "Data..."; per case its 0-based number
/// right-aligned in 5, ": ", and per variable a blank and the field text
/// right-aligned in 7 (a missing field: 8 blanks); then an empty line and the
/// separator that opens the variables' input.
class DataEcho {
 public:
  /// Writes the heading.
  explicit DataEcho(ReportWriter& fout);
  DataEcho(const DataEcho&) = delete;
  DataEcho& operator=(const DataEcho&) = delete;

  [[gnu::always_inline]] void beginCase(std::int32_t i) {
    row_.number(i, 5);
    row_.ascii(": ");
  }
  [[gnu::always_inline]] void field(std::string_view utf8) { row_.field(utf8, 7); }
  [[gnu::always_inline]] void missingField() { row_.blanks(8); }
  [[gnu::always_inline]] void endCase() { row_.endRow(); }
  /// Gives the writer the cases composed so far.
  void handOver() { row_.handOver(); }
  /// Ends the echo with an empty line and the separator.
  void finish();

 private:
  ReportWriter& fout_;
  RowComposer row_;
};

/// An empty line; "k = ", k, "   nCatPerVar = ", the category count; an empty line.
void writeVariableHeader(ReportWriter& fout, int k, int categories);

/// The empty line before a categorical variable's eigenvalues and weights.
void writeWeightsOpening(ReportWriter& fout);

/// The separator line, 37 hyphens: after the data echo and after each variable.
void writeSeparator(ReportWriter& fout);

/// The results table, read cell by cell from the rows of the results: an empty
/// line, "Results...", an empty line, the row of column names (each
/// right-aligned in 10); then per case, for every column, a blank and its text
/// right-aligned in 10 as a whole (numbers fixed-point with 5 decimals). The
/// cells of a categorical variable are formatted once per category.
class ResultsTable {
 public:
  ResultsTable(ReportWriter& fout, const ResultsModel& model);
  ResultsTable(const ResultsTable&) = delete;
  ResultsTable& operator=(const ResultsTable&) = delete;

  /// The lines before the cases and the row of column names.
  void writeHeading();
  /// The rows of the next cases, up to case `end` (exclusive), handed to the
  /// writer.
  void writeRows(std::int32_t end);

 private:
  ReportWriter& fout_;
  const std::vector<std::string>& names_;
  ResultsModel::Rows rows_;
  std::int32_t next_ = 0;
  // Per category slot, the texts of its variable's cells on every component,
  // composed once.
  std::vector<std::string> categoryCells_;
};

}  // namespace dravik

#endif  // APP_CORE_REPORT_REPORTLAYOUT_H
