#include "app/core/frontend/WindowOptions.h"

namespace dravik {

void saveBesideReport(RunOptions& options, std::span<const OutputFormat* const> asked) {
  for (const OutputFormat* format : asked) {
    options.save(*format, OutputPlace::besideReport());
    if (format == &kCsvOutput) options.csvEncoding = CsvEncoding::Utf8WithBom;
  }
}

void setMissingMarks(RunOptions& options, std::string_view field) {
  if (field.empty()) return;
  options.missing.marks = missingMarksFrom(field);
  options.missing.asked = true;
}

}  // namespace dravik
