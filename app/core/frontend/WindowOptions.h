// What the windows' option controls ask a run for: the files a completed run
// saves beside the report, each under the report's name with an extension of
// its own, and the missing-value marks typed in a field. Both windows (Qt and
// the Windows API) use these, so that they name and report the same files.
#ifndef APP_CORE_FRONTEND_WINDOWOPTIONS_H
#define APP_CORE_FRONTEND_WINDOWOPTIONS_H

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/core/RunOptions.h"

namespace dravik {

/// Which files beside the report a window's check boxes ask for.
struct SavedBeside {
  bool table = false;  // the results table as CSV (.csv), UTF-8 with a byte-order mark, for Excel
  bool model = false;  // the fitted conversion as a model file (.model.json)
  bool workbook = false;  // the results as an Excel workbook (.xlsx)
};

/// Sets `options` to save what `asked` asks for beside the report `report`:
/// the report's path with the extension .csv, .model.json or .xlsx, as the
/// batch command's --csv (with --csv-encoding utf-8-bom), --save-model and
/// --xlsx save them. A file not asked for is left as `options` has it.
void saveBesideReport(RunOptions& options, const SavedBeside& asked,
                      const std::filesystem::path& report);

/// The files besides the report `report` that a completed run with `options`
/// has saved, in the order a closing message names them: the results table
/// (unless it went to standard output), the model, the workbook.
std::vector<std::filesystem::path> filesSavedBeside(const RunOptions& options,
                                                    const std::filesystem::path& report);

/// Sets the missing-value marks of `options` from a field's text `field`
/// (UTF-8): a comma-separated list read as the batch command reads
/// --na-values, with its default policies. An empty field asks for none.
void setMissingMarks(RunOptions& options, std::string_view field);

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_WINDOWOPTIONS_H
