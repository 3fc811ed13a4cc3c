// Warnings of a conversion run: input that the run read without failing but
// not as the user most likely meant it (lines or fields not read, values that
// come out as not-a-number). They go to the user beside the outcome and never
// change it: the report and the exit status are those of the same run without
// them.
#ifndef APP_CORE_MESSAGES_RUNWARNINGS_H
#define APP_CORE_MESSAGES_RUNWARNINGS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

/// What a warning is about. Warnings of one kind are shown as one line.
enum class WarningKind {
  LabelCount,              // the label line has more or fewer labels than variables
  DataAfterClosingMarker,  // non-empty lines, or only another marker line, after the line that
                           // closed the data section
  ExtraFields,             // data lines with more fields than variables
  ConstantVariable,        // numeric variables whose values are all equal
  SpreadAtRoundingLevel,   // a numeric variable whose spread is at the rounding level of its mean
  NoCodePage932Form,       // characters the report cannot hold, written there as "?"
  UnknownCode,             // codes a model has not seen, scored as the mean
  InfiniteValue,           // values a model's mean and spread made infinite
  FormulaText,             // a copied text that a spreadsheet opening the CSV table evaluates
  FormulaLabel,            // a column name that a spreadsheet opening the CSV table evaluates
  MissingValues,           // values read as missing (only when missing-value marks are given)
  MissingCopiedTexts,      // data lines whose missing last fields are copied texts, left empty
  NoLocks,                 // the run's files are on a file system that keeps no locks
  WholeNumberCategories,   // whole-number columns inferred categorical (CSV)
  ColumnCopied,            // columns inferred copied for having one text or no value (CSV)
  InferredKinds,           // variables whose kind was inferred, counted for a window (CSV)
  ErrorCells,              // a workbook's cells of error values (#N/A), read as missing
  UncachedFormulas,        // a workbook's formulas without a calculated value, read as missing
  LabelsWithoutCases,      // value labels of a statistics file's values that no case has
  LooksLikeUtf8,           // a sectioned file read as code page 932 that is valid UTF-8
  QuotedText,              // a sectioned file's label or text in double quotes, which it keeps
};

/// One warning: where it applies and what it says.
struct RunWarning {
  WarningKind kind = WarningKind::LabelCount;
  std::filesystem::path file;  // the input file
  std::int64_t line = 0;       // 1-based; 0 when no single line applies
  std::string text;            // UTF-8, worded for the user, without file and line
  /// How many more places of the same kind were found and not named in `text`
  /// (data lines after the first with too many fields). A warning that can
  /// come once per line or per field is counted by the code that finds it and
  /// given once with this count, so that the text is built only once.
  std::int64_t more = 0;
};

/// The warnings of one run as a host collects them (RunHost::warning): the
/// first of each kind is kept whole, later ones of the same kind only add to
/// its count, so what is shown stays a few lines whatever the input. A kind
/// that comes at most once for each variable (the codes a model has not seen)
/// is kept whole every time: each warning names its own variable.
class RunWarnings {
 public:
  void add(const RunWarning& warning);
  bool empty() const { return kept_.empty(); }
  /// The first warning of each kind, in the order the kinds first came; its
  /// `more` counts every later place of that kind.
  const std::vector<RunWarning>& kept() const { return kept_; }
  /// The lines to show, one per kind (warningLine), in that order.
  std::vector<std::string> lines() const;

 private:
  std::vector<RunWarning> kept_;
};

/// The run's files are on a file system that keeps no locks: another run
/// writing the same report or table at the same time cannot be told. Named
/// after the report `report`.
RunWarning noLocksWarning(const std::filesystem::path& report);

/// A warning of `kind` about line `line` (1-based; 0 for none) of `file`.
RunWarning runWarning(WarningKind kind, const std::filesystem::path& file, std::int64_t line,
                      std::string text);

/// The warnings the run finds beyond the grammar of its input, in the input
/// file `file`, from the facts the run knows (1-based lines, counts, the names
/// of variables as messages give them: "variable 3 (age)"):
///  - data line `line` has `fields` fields, more than the `variables`
///    variables, the last of which is `lastVariable`; `moreLines` lines after
///    it have more fields too;
RunWarning extraFieldsWarning(const std::filesystem::path& file, std::int64_t line,
                              std::int64_t fields, int variables, const std::string& lastVariable,
                              std::int64_t moreLines);
///  - numeric variables `names` ("3 (age)"), each of whose values are all
///    equal in the `cases` cases, and `noValue`, whose every case is missing
///    (at least one name in all); `line` declares them;
RunWarning constantVariablesWarning(const std::filesystem::path& file, std::int64_t line,
                                    const std::vector<std::string>& names,
                                    const std::vector<std::string>& noValue, std::int32_t cases);
///  - numeric variables `names` (at least one) that a model converts with no
///    spread (its fitted values were all equal, or it had none), so that every
///    value converted with it is not-a-number; `line` declares them;
RunWarning modelConstantVariablesWarning(const std::filesystem::path& file, std::int64_t line,
                                         const std::vector<std::string>& names);
///  - numeric variable `variable`, declared on line `line`, whose standard
///    deviation is so small beside its mean that the rounding of the values
///    shows in the report's last decimal (StandardizeOutcome::spreadAtRoundingLevel);
RunWarning spreadAtRoundingLevelWarning(const std::filesystem::path& file, std::int64_t line,
                                        const std::string& variable);
///  - characters that code page 932 cannot hold, which the report shows as
///    "?": `character` is the first of them, on 1-based line `line` of the
///    input (0: in the input file's path, in the report's first line), and
///    `moreLines` later lines of the input have such characters too.
RunWarning noCodePage932FormWarning(const std::filesystem::path& file, std::int64_t line,
                                    std::uint32_t character, std::int64_t moreLines);
///  - a CSV table meant for spreadsheets holds copied texts that a
///    spreadsheet would evaluate as a formula: the first is the field of
///    `variable` on line `line`, `text`.
RunWarning formulaTextWarning(const std::filesystem::path& file, std::int64_t line,
                              const std::string& variable, std::string_view text);
///  - a CSV table meant for spreadsheets has a column name (made from a
///    label) that a spreadsheet would evaluate as a formula: the first is
///    `name`, of `variable`, whose label is on line `line`.
RunWarning formulaLabelWarning(const std::filesystem::path& file, std::int64_t line,
                               const std::string& variable, std::string_view name);
///  - data line `line` has `fields` fields, fewer than the `variables`
///    variables, and its missing fields are all copied variables' texts,
///    left empty: those of `firstMissing` to `lastVariable`; `moreLines`
///    lines after it are like it;
RunWarning missingCopiedTextsWarning(const std::filesystem::path& file, std::int64_t line,
                                     std::int64_t fields, int variables,
                                     const std::string& firstMissing,
                                     const std::string& lastVariable, std::int64_t moreLines);
///  - `values` fields read as missing-value marks, in `variables` numeric
///    and categorical variables;
RunWarning missingValuesWarning(const std::filesystem::path& file, std::int64_t values,
                                int variables);
///  - marks `marks` (at least one) were given, and no field was read as
///    missing: none of the numeric and categorical variables' fields is one;
RunWarning noMissingValuesWarning(const std::filesystem::path& file,
                                  const std::vector<std::string>& marks);

///  - the sectioned file, without a byte-order mark, is read as code page
///    932, but it is well-formed UTF-8 with non-ASCII bytes: on line `line`,
///    the label or field `asRead` as code page 932 reads it, `asUtf8` as UTF-8
///    would;
RunWarning looksLikeUtf8Warning(const std::filesystem::path& file, std::int64_t line,
                                std::string_view asRead, std::string_view asUtf8);
///  - the sectioned file's label (`label` true) or data field `text`, on
///    line `line`, is wrapped in double quotes, which the file keeps as part
///    of it;
RunWarning quotedTextWarning(const std::filesystem::path& file, std::int64_t line, bool label,
                             std::string_view text);

/// How both front ends show a warning:
///   warning: FILE:LINE: TEXT
/// FILE is the input's file name (the user chose it and knows its folder);
/// ":LINE" is left out when no line applies; when more places of the kind
/// were found, their count follows ("; 145 more lines like it").
std::string warningLine(const RunWarning& warning);

}  // namespace dravik

#endif  // APP_CORE_MESSAGES_RUNWARNINGS_H
