// What the windows' option controls ask a run for: the files a completed run
// saves beside the report, each under the report's name with the extension of
// its format, and the missing-value marks typed in a field. Both windows (Qt
// and the Windows API) use these, so that they name and report the same files.
#ifndef APP_CORE_FRONTEND_WINDOWOPTIONS_H
#define APP_CORE_FRONTEND_WINDOWOPTIONS_H

#include <span>
#include <string_view>

#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"

namespace dravik {

/// Sets `options` to save each format of `asked` beside the report: the
/// report's path with the format's extension (.csv, .model.json, .xlsx), as
/// the batch command's --csv (with --csv-encoding utf-8-bom, for Excel),
/// --save-model and --xlsx save them.
void saveBesideReport(RunOptions& options, std::span<const OutputFormat* const> asked);

/// Sets the missing-value marks of `options` from a field's text `field`
/// (UTF-8): a comma-separated list read as the batch command reads
/// --na-values, with its default policies. An empty field asks for none.
void setMissingMarks(RunOptions& options, std::string_view field);

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_WINDOWOPTIONS_H
