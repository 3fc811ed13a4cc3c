/*
 * Turns what a window's controls hold into changes of RunOptions, lists the file types of an open
 * dialog from one table of input forms, and words advice with the label of the control that sets
 * an option. The functions share no state but that constant table.
 */
#include "app/core/frontend/WindowOptions.h"

#include "app/core/frontend/OptionTable.h"

namespace dravik {

namespace {

// Each input form the run reads, one row each: a new form is one more row.
const FileFilter kInputForms[] = {
    {"CSV files", {"*.csv", "*.tsv"}},   {"Excel workbooks", {"*.xlsx"}},
    {"SPSS files", {"*.sav", "*.zsav"}}, {"Stata files", {"*.dta"}},
    {"Text files", {"*.txt"}},
};

}  // namespace

void saveBesideReport(RunOptions& options, std::span<const OutputFormat* const> asked) {
  for (const OutputFormat* format : asked) {
    options.save(*format, OutputPlace::besideReport());
    // Told by address, so `asked` must point to the shared format objects and not to copies.
    if (format == &kCsvOutput) options.csvEncoding = CsvEncoding::Utf8WithBom;
  }
}

void setMissingMarks(RunOptions& options, std::string_view field) {
  // Leaves earlier marks and the asked flag untouched.
  if (field.empty()) return;
  options.missing.marks = missingMarksFrom(field);
  options.missing.asked = true;
}

std::vector<FileFilter> inputFileFilters() {
  std::vector<FileFilter> filters{{"Data files", {}}};
  // The joint entry gathers seven patterns, "*.csv" to "*.txt"; a new row of the table joins it by
  // itself.
  for (const FileFilter& form : kInputForms)
    filters.front().patterns.insert(filters.front().patterns.end(), form.patterns.begin(),
                                    form.patterns.end());
  filters.insert(filters.end(), std::begin(kInputForms), std::end(kInputForms));
  filters.push_back({"All files", {"*"}});
  return filters;
}

std::string WindowAdviceWording::words(Advice advice, std::string_view detail) const {
  const AdviceWords& words = adviceWords(advice);
  const OptionRow* row = optionNamed(words.option);
  const std::string control = row != nullptr && row->windowControl != nullptr
                                  ? translate_(row->windowControl)
                                  : words.option;
  return placedAdvice(translate_(words.window), control, detail);
}

}  // namespace dravik
