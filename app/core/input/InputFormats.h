// The formats a run reads its input in, one row each of a table: how the
// format is asked for, how a file is known to be in it, and its reader. A new
// format is its reader (a RunInput with a readCases template) and one row.
#ifndef APP_CORE_INPUT_INPUTFORMATS_H
#define APP_CORE_INPUT_INPUTFORMATS_H

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/input/CsvInput.h"
#include "app/core/input/InputFile.h"
#include "app/core/input/InputOptions.h"
#include "app/core/input/InputSections.h"
#include "app/core/input/RunInput.h"

namespace dravik {

/// One input format.
struct InputFormatRow {
  const char* name;  // "sectioned", "csv", "xlsx": how --input-format names it
  /// Whether a file named `path` is in this format by its name alone: what
  /// the command line knows before the file is read.
  bool (*byName)(const std::filesystem::path& path);
  /// Whether `file` (read, not yet decoded) is in this format when none is
  /// asked for, by its content or its name.
  bool (*recognises)(const InputFile& file);
  /// The reader of `file` (read, not yet decoded) in this format.
  /// (`marks`: the missing-value marks, which no level of a variable is).
  std::unique_ptr<RunInput> (*open)(InputFile& file, const InputOptions& options,
                                    const std::vector<std::string>& marks);
  /// Whether an empty field is a missing value (RunInput::emptyFieldsAreMissing):
  /// where it is not, a file has missing values only where marks name them.
  bool emptyFieldsAreMissing;
};

/// The input formats, in the order a file is tried against them: the
/// workbook and the statistics files by their content, CSV by its name; the
/// last (the sectioned file) takes every other file.
std::span<const InputFormatRow> inputFormats();

/// The row of the format named `name`, or null.
const InputFormatRow* inputFormatNamed(std::string_view name);

/// The format a file named `path` is read in: the one `options` ask for, or
/// the one its name tells (a workbook or statistics file under another name
/// is known only once read, by openInput).
const InputFormatRow& inputFormatFor(const std::filesystem::path& path,
                                     const InputOptions& options);

/// The reader of `file` in the format `options` ask for or its name tells.
std::unique_ptr<RunInput> openInput(InputFile& file, const InputOptions& options,
                                    const std::vector<std::string>& marks);

/// Calls f(reader) with the reader `input` is, as its own type, so that the
/// run's loop over the cases is made once for each format, inlined.
/// (A workbook or a statistics file is read as the CSV text it is made
/// into: a CsvInput.)
template <class F>
void visitInput(RunInput& input, F&& f) {
  if (auto* csv = dynamic_cast<CsvInput*>(&input)) {
    f(*csv);
    return;
  }
  f(static_cast<InputSections&>(input));
}

}  // namespace dravik

#endif  // APP_CORE_INPUT_INPUTFORMATS_H
