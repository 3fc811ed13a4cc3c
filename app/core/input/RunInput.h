// What a conversion run asks of its input, whatever the file's format: read
// ahead of the report (the declarations and the cases counted), then case by
// case (each format's readCases, through visitInput in InputFormats.h), with
// the format's own faults and warnings.
#ifndef APP_CORE_INPUT_RUNINPUT_H
#define APP_CORE_INPUT_RUNINPUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cases/CaseStore.h"
#include "app/core/cases/InputView.h"
#include "app/core/messages/RunWarnings.h"

namespace dravik {

/// One input file as a run reads it. Every fault is an InputError naming the
/// file, the line (of the record, for a CSV file) and what is wrong.
class RunInput : public InputView {
 public:
  /// Reads the declarations and counts the cases once the file is decoded,
  /// keeping a fault and the warnings for readDeclarations() and
  /// countDataLines(), which then read nothing again: what the run's bounds
  /// are checked with before the report exists. False when that failed.
  virtual bool readAhead() = 0;
  /// The declarations (the variables, their labels, kinds and category
  /// counts); raises the fault readAhead() met there.
  virtual void readDeclarations() = 0;
  /// The cases counted; raises the fault readAhead() met there.
  virtual void countDataLines() = 0;
  /// The warnings found since the last call, in the order found.
  virtual std::vector<RunWarning> takeWarnings() = 0;
  /// The decoded text the cases are read from.
  virtual std::string_view text() const = 0;
  /// Raises the InputError of the first field of variable k that the store
  /// could not read as a number of the variable's kind.
  [[noreturn]] virtual void rejectField(int k, const StoredVariable& var) const = 0;
  /// The text of variable k's field of case i, as read (for a message).
  virtual std::string fieldText(std::int32_t i, int k) const = 0;
  /// How many fields case i has, all of them.
  virtual std::int64_t fieldCount(std::int32_t i) const = 0;
  /// The line the report's header gives the input's format on ("CSV,
  /// comma-separated, UTF-8"); empty for the sectioned file, whose report
  /// names no format.
  virtual std::string formatText() const { return {}; }
  /// Whether an empty field is a missing value (CSV), so that the run counts
  /// missing values even without marks.
  virtual bool emptyFieldsAreMissing() const { return false; }
};

}  // namespace dravik

#endif  // APP_CORE_INPUT_RUNINPUT_H
