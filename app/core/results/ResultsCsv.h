// The results table as CSV (RFC 4180), for pandas, R, spreadsheets and the
// like: the report's column names, then one record per case.
#ifndef APP_CORE_RESULTS_RESULTSCSV_H
#define APP_CORE_RESULTS_RESULTSCSV_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/core/output/OutputFiles.h"
#include "app/core/output/OutputTarget.h"
#include "app/core/results/ResultsModel.h"

namespace dravik {

/// The results table as the run's messages name it.
inline constexpr RunFile kTableFile{"the results table", "table"};

/// The encodings the table can be written in.
enum class CsvEncoding {
  Utf8,         // UTF-8 without a byte-order mark: pandas, R, DuckDB, import dialogs
  Utf8WithBom,  // UTF-8 after EF BB BF: Excel opens it by double-click with Japanese intact
  Cp932,        // code page 932, for older Japanese software
};

/// The encoding named "utf-8", "utf-8-bom" or "cp932"; nullopt for any other name.
std::optional<CsvEncoding> csvEncodingNamed(std::string_view name);

/// Whether a spreadsheet that opens a CSV table evaluates the field `text` as
/// a formula: it begins with "=", "+", "-" or "@" and is not a number ("-5",
/// "+1.5e3" and "-.5" are numbers, "-inf" is not; a sign alone stays a text).
bool spreadsheetEvaluates(std::string_view text);

/// A copied text of the results: its case (0-based), its variable and the text.
struct TextPlace {
  std::int32_t caseIndex = 0;
  int variable = 0;
  std::string_view text;
};

/// The first copied text of `results`, case after case and in column order,
/// that a spreadsheet evaluates (spreadsheetEvaluates); nullopt when there is
/// none. Reads the copied columns' fields of every case, nothing else.
std::optional<TextPlace> firstFormulaText(const ResultsModel& results);

/// The first column name of `results`' header, in column order, that a
/// spreadsheet evaluates, with its variable (caseIndex unused); nullopt when
/// there is none.
std::optional<TextPlace> firstFormulaColumnName(const ResultsModel& results);

/// Writes the table of `results` to the open file descriptor `fd` (standard
/// output, say), from its start to its end:
///  - a header record of the column names, then one record per case in input
///    order; fields separated by commas, records ended by CR LF;
///  - a field that holds a comma, a double quote, a CR or an LF is put in
///    double quotes, with every double quote in it doubled;
///  - a number is the shortest text that reads back as the same double
///    (std::to_chars), a not-a-number value an empty field, which pandas and R
///    read as missing; copied texts are written exactly as the input has them.
/// In code page 932 a text with a character that has no code page 932 form is
/// an OutputError naming the input line and the variable. Memory: a buffer of
/// 1 MiB, 10 MiB for the texts of numbers already written (each distinct
/// number is formatted once, mostly), and the fields of every category of
/// each categorical variable. `poll`, when given, is called before every
/// write of the buffer (every MiB) with the number of cases whose rows are
/// composed so far (0 up to the case count): the progress of the table, and a
/// run's chance to stop an interrupted write, by raising.
void writeResultsCsv(int fd, const std::filesystem::path& name, const ResultsModel& results,
                     CsvEncoding encoding,
                     const std::function<void(std::int64_t casesComposed)>& poll = {});

/// Writes the table to the claimed `target` (OutputTarget: a temporary file
/// beside the file it replaces, renamed over it once it is complete, so that
/// a failure leaves no half table and an existing file of that name intact;
/// a device written in place), polling as writeResultsCsv does.
void saveResultsCsv(const ResultsModel& results, OutputTarget& target, CsvEncoding encoding,
                    const std::function<void(std::int64_t casesComposed)>& poll);

}  // namespace dravik

#endif  // APP_CORE_RESULTS_RESULTSCSV_H
