// What the windows' option controls ask a run for: the files a completed run
// saves beside the report, each under the report's name with the extension of
// its format, and the missing-value marks typed in a field; the input forms
// their open dialog offers; and advice worded with their controls. Both
// windows (Qt and the Windows API) use these, so that they name and report
// the same files and say the same.
#ifndef APP_CORE_FRONTEND_WINDOWOPTIONS_H
#define APP_CORE_FRONTEND_WINDOWOPTIONS_H

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/RunOptions.h"
#include "app/core/RunOutputs.h"
#include "app/core/text/Advice.h"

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

/// One choice of an open dialog's list of file types: its description in
/// English ("CSV files"), which a window translates, and the patterns of the
/// file names it lists ("*.csv", "*.tsv").
struct FileFilter {
  const char* description;
  std::vector<const char*> patterns;
};

/// The choices of the input file's open dialog, the first chosen at first:
/// every input form the run reads together ("Data files"), each form alone
/// ("CSV files", "Excel workbooks", "SPSS files", "Stata files", "Text files"
/// for the sectioned text), and "All files" ("*").
std::vector<FileFilter> inputFileFilters();

/// Advice worded for a window: what to do with the window's control that sets
/// the option the batch command's advice names, both texts in the window's
/// language through `translate` (English to UTF-8, called from the run's
/// thread): adviceWords().window with the control's text
/// (OptionRow::windowControl) in its place, or the option's name where no
/// window has a control for it.
class WindowAdviceWording : public AdviceWording {
 public:
  using Translate = std::function<std::string(const char* english)>;
  explicit WindowAdviceWording(Translate translate) : translate_(std::move(translate)) {}
  std::string words(Advice advice, std::string_view detail) const override;

 private:
  Translate translate_;
};

}  // namespace dravik

#endif  // APP_CORE_FRONTEND_WINDOWOPTIONS_H
