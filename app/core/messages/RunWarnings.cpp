/*
 * Builds the warnings of a run as RunWarning values, merges those of one kind and turns them into
 * lines for the user. The functions that word a warning all end in runWarning, and those that know
 * of further places set the count `more` on its result. RunWarnings::add then folds a later
 * warning into the kept one of its kind by raising that count. Only warningLine puts the parts
 * together: the place, the text and, through moreText, the count.
 */
#include "app/core/messages/RunWarnings.h"

#include <algorithm>
#include <utility>

#include "app/core/text/Advice.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// The count of the places not named, in the words of the kind.
std::string moreText(WarningKind kind, std::int64_t more) {
  const std::string count = std::to_string(more);
  // The switch has no default and lists each kind, so that a compiler that checks switches over
  // enums can point out a kind added later. Kinds without words of their own break out to the
  // general wording at the end.
  switch (kind) {
    case WarningKind::ExtraFields:
      return more == 1 ? "1 more data line has more fields than variables"
                       : count + " more data lines have more fields than variables";
    case WarningKind::NoCodePage932Form:
      return more == 1 ? "1 more line has such characters"
                       : count + " more lines have such characters";
    case WarningKind::LabelCount:
    case WarningKind::DataAfterClosingMarker:
    case WarningKind::ConstantVariable:
    case WarningKind::SpreadAtRoundingLevel:
    case WarningKind::UnknownCode:
    case WarningKind::InfiniteValue:
    case WarningKind::FormulaText:
    case WarningKind::FormulaLabel:
    case WarningKind::MissingValues:
    case WarningKind::NoLocks:
    case WarningKind::WholeNumberCategories:
    case WarningKind::ColumnCopied:
    case WarningKind::InferredKinds:
    case WarningKind::ErrorCells:
    case WarningKind::UncachedFormulas:
    case WarningKind::LabelsWithoutCases:
    case WarningKind::LooksLikeUtf8:
    case WarningKind::QuotedText:
      break;
    case WarningKind::MissingCopiedTexts:
      return more == 1 ? "1 more data line has texts left empty"
                       : count + " more data lines have texts left empty";
  }
  // This wording needs no singular form: "1 more like it" and "145 more like it" both read well.
  return count + " more like it";
}

}  // namespace

RunWarning runWarning(WarningKind kind, const std::filesystem::path& file, std::int64_t line,
                      std::string text) {
  // `more` keeps its default of 0 here, so a caller that counted further places has to set it on
  // the returned warning.
  RunWarning warning;
  warning.kind = kind;
  warning.file = file;
  warning.line = line;
  warning.text = std::move(text);
  return warning;
}

RunWarning extraFieldsWarning(const std::filesystem::path& file, std::int64_t line,
                              std::int64_t fields, int variables, const std::string& lastVariable,
                              std::int64_t moreLines) {
  // With no variables there is no last one to name, so `lastVariable` is left out of the text and
  // all fields count as not read. Otherwise the text names it as the point where reading ended.
  RunWarning warning =
      runWarning(WarningKind::ExtraFields, file, line,
                 fieldCountOffText(line, fields, variables) + ": " +
                     (variables == 0 ? std::string("its fields were not read")
                                     : "the fields after " + lastVariable + " were not read") +
                     " (" + kSeparatorsText + " inside a text splits it in two)");
  // This counts the lines after the one named in the text, not all lines found: 3 such lines in
  // all give 2 here.
  warning.more = moreLines;
  return warning;
}

RunWarning constantVariablesWarning(const std::filesystem::path& file, std::int64_t line,
                                    const std::vector<std::string>& names,
                                    const std::vector<std::string>& noValue, std::int32_t cases) {
  // Gives the plural "variables " for an empty list too, so both uses below first check that their
  // list has a name.
  const auto listed = [](const std::vector<std::string>& list) {
    return (list.size() == 1 ? "variable " : "variables ") +
           listText(list.size(), [&](std::size_t j) { return list[j]; });
  };
  // Two independent parts may fill the text, first the equal values, then the variables without
  // any value. If both lists were empty the warning would have no words, hence the need for at
  // least one name in all.
  std::string text;
  if (!names.empty()) {
    const bool one = names.size() == 1;
    text = listed(names) + (one ? " has" : " have");
    // One case makes every variable constant, and "the same value in all 1 cases" would hide that
    // cause. For one name and one case the text runs "has a single value (the data section has one
    // line), so its standardized values are not-a-number"; two names give "have a single value
    // each" and "their".
    if (cases == 1)
      text += std::string(" a single value") + (one ? "" : " each") +
              " (the data section has one line), so " + (one ? "its" : "their") +
              " standardized values are not-a-number";
    else
      text += " the same value in all " + std::to_string(cases) + " cases, so " +
              (one ? "its" : "their") + " standardized values are not-a-number";
  }
  if (!noValue.empty()) {
    const bool one = noValue.size() == 1;
    // The separator is needed only when the first part wrote something; a text with just the
    // second part must not begin with "; ".
    if (!text.empty()) text += "; ";
    text += listed(noValue) +
            (one ? " has no value (every case is missing), so its"
                 : " have no value (every case is missing), so their") +
            " standardized values are not-a-number";
  }
  return runWarning(WarningKind::ConstantVariable, file, line, std::move(text));
}

RunWarning modelConstantVariablesWarning(const std::filesystem::path& file, std::int64_t line,
                                         const std::vector<std::string>& names) {
  // An empty list would be worded as a plural with no names after it, so callers pass at least
  // one.
  const bool one = names.size() == 1;
  return runWarning(WarningKind::ConstantVariable, file, line,
                    (one ? "variable " : "variables ") +
                        listText(names.size(), [&](std::size_t j) { return names[j]; }) +
                        (one ? " has" : " have") +
                        " no spread in the model (the values it was fitted on were all equal, or "
                        "there were none), so " +
                        (one ? "its" : "their") + " standardized values are not-a-number");
}

RunWarning spreadAtRoundingLevelWarning(const std::filesystem::path& file, std::int64_t line,
                                        const std::string& variable) {
  return runWarning(WarningKind::SpreadAtRoundingLevel, file, line,
                    variable +
                        ": its values differ from their mean only at the rounding level of the "
                        "mean, so rounding shows in its standardized values (subtract a constant "
                        "near the mean from the values)");
}

namespace {

// A text of the CSV table (`what` and where it stands) that a spreadsheet
// opening the table takes for a formula.
RunWarning formulaWarning(WarningKind kind, const std::filesystem::path& file, std::int64_t line,
                          const std::string& variable, const char* what, std::string_view text,
                          const char* where) {
  // The text comes from the user's data and goes through quotedText, so that the reader sees where
  // it begins and ends within the sentence. `what` and `where` are put in as they are and must fit
  // the grammar: "the text" ... "is in the CSV table".
  return runWarning(kind, file, line,
                    variable + ": " + what + " " + quotedText(text) + " is in " + where +
                        " as it is, and a spreadsheet that opens the table takes it for a "
                        "formula; " +
                        advice(Advice::KeepTextsAsText));
}

}  // namespace

RunWarning formulaTextWarning(const std::filesystem::path& file, std::int64_t line,
                              const std::string& variable, std::string_view text) {
  return formulaWarning(WarningKind::FormulaText, file, line, variable, "the text", text,
                        "the CSV table");
}

RunWarning formulaLabelWarning(const std::filesystem::path& file, std::int64_t line,
                               const std::string& variable, std::string_view name) {
  return formulaWarning(WarningKind::FormulaLabel, file, line, variable, "the column name", name,
                        "the CSV table's header");
}

RunWarning looksLikeUtf8Warning(const std::filesystem::path& file, std::int64_t line,
                                std::string_view asRead, std::string_view asUtf8) {
  return runWarning(WarningKind::LooksLikeUtf8, file, line,
                    "the file has no byte-order mark and is read as code page 932 (Shift-JIS), "
                    "but it is also valid UTF-8: " +
                        quotedText(asRead) + " here is " + quotedText(asUtf8) + " in UTF-8; " +
                        advice(Advice::ReadAsUtf8));
}

RunWarning quotedTextWarning(const std::filesystem::path& file, std::int64_t line, bool label,
                             std::string_view text) {
  // The word is used twice in the sentence, so label and field share one wording and cannot drift
  // apart.
  const char* what = label ? "label" : "text";
  return runWarning(WarningKind::QuotedText, file, line,
                    std::string("the ") + what + " " + quotedText(text) +
                        " is in double quotes, which a sectioned file keeps as part of the " +
                        what +
                        " in the report and the results; a CSV file is read without its "
                        "quotes: " +
                        advice(Advice::ReadAsCsv));
}

RunWarning noCodePage932FormWarning(const std::filesystem::path& file, std::int64_t line,
                                    std::uint32_t character, std::int64_t moreLines) {
  const std::string where =
      line > 0 ? "line " + std::to_string(line) : std::string("the input file's path");
  RunWarning warning =
      runWarning(WarningKind::NoCodePage932Form, file, line,
                 where + " has " + characterText(character) +
                     ", which code page 932 cannot hold: the report shows \"?\" for it");
  warning.more = moreLines;
  return warning;
}

RunWarning missingCopiedTextsWarning(const std::filesystem::path& file, std::int64_t line,
                                     std::int64_t fields, int variables,
                                     const std::string& firstMissing,
                                     const std::string& lastVariable, std::int64_t moreLines) {
  // Exactly one field is missing when `fields` is one below `variables`: 4 fields for 5 variables
  // name just `firstMissing`, while 3 fields name the range from `firstMissing` to `lastVariable`.
  // The caller must have made sure that fields are missing, as any other difference, even none, is
  // worded as a range.
  const std::string which = fields + 1 == variables
                                ? "the text of " + firstMissing + " was"
                                : "the texts of " + firstMissing + " to " + lastVariable + " were";
  RunWarning warning = runWarning(
      WarningKind::MissingCopiedTexts, file, line,
      fieldCountOffText(line, fields, variables) + ": " + which +
          " left empty (two separators in a row make no empty field: a missing text needs a "
          "text that marks it)");
  warning.more = moreLines;
  return warning;
}

RunWarning missingValuesWarning(const std::filesystem::path& file, std::int64_t values,
                                int variables) {
  return runWarning(WarningKind::MissingValues, file, 0,
                    std::to_string(values) + (values == 1 ? " value was" : " values were") +
                        " read as missing, in " + std::to_string(variables) +
                        (variables == 1 ? " variable" : " variables"));
}

RunWarning noMissingValuesWarning(const std::filesystem::path& file,
                                  const std::vector<std::string>& marks) {
  const bool one = marks.size() == 1;
  // Shares its kind with missingValuesWarning although it says the opposite. If both were added to
  // one RunWarnings, the second would survive only as a count, so a run should give one or the
  // other.
  return runWarning(
      WarningKind::MissingValues, file, 0,
      std::string("no value was read as missing: no field of a numeric or "
                  "categorical variable is ") +
          (one ? "the mark " : "one of the marks ") +
          listText(marks.size(), [&](std::size_t j) { return quotedText(marks[j]); }) +
          " (a mark is compared with the whole field, exactly), so the "
          "missing-value policies changed nothing");
}

void RunWarnings::add(const RunWarning& warning) {
  // One variable's warning: given once for it, and each says which.
  if (warning.kind == WarningKind::UnknownCode) {
    // Returning before the search keeps warnings of this kind apart, so kept_ may hold several of
    // them, while any other kind appears in it at most once.
    kept_.push_back(warning);
    return;
  }
  const auto same = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const RunWarning& w) { return w.kind == warning.kind; });
  // The first warning of a kind fixes the text, file and line shown, so the order of the calls
  // matters. A later one counts as itself plus the places it already stood for: a kept `more` of 2
  // and a new one with 3 give 2 + 1 + 3 = 6.
  if (same == kept_.end())
    kept_.push_back(warning);
  else
    same->more += 1 + warning.more;
}

std::vector<std::string> RunWarnings::lines() const {
  std::vector<std::string> text;
  text.reserve(kept_.size());
  for (const RunWarning& w : kept_) text.push_back(warningLine(w));
  return text;
}

RunWarning noLocksWarning(const std::filesystem::path& report) {
  // The place is the report, not the input file, as the trouble lies with where the run writes.
  return runWarning(WarningKind::NoLocks, report, 0,
                    "no locks here: the file system keeps no file locks, so another run writing "
                    "the same report or table at the same time would not be noticed");
}

std::string warningLine(const RunWarning& warning) {
  std::string line = "warning: " + placeText(warning.file, warning.line) + warning.text;
  // A count of 0 adds nothing, so that a single finding does not end in "0 more like it". The
  // count follows the text, which therefore should not end with a full stop.
  if (warning.more > 0) line += "; " + moreText(warning.kind, warning.more);
  return line;
}

}  // namespace dravik
