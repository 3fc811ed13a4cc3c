// What the Qt window's two source files share: the dialogs' titles, the
// design sizes, the progress timing, the check boxes' formats and the small
// text and path helpers. Internal to app/gui.
#ifndef APP_GUI_FORMPARTS_H
#define APP_GUI_FORMPARTS_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/OptionTable.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/text/MessageText.h"

namespace Dravik::form {

inline constexpr const char* kInputTitle = "入力データファイル名 ?";
inline constexpr const char* kReportTitle = "出力データファイル名 ?";
inline constexpr const char* kTextFileFilter = "Text File (*.txt)";
inline constexpr const char* kContext = "Dravik::MyForm";

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
inline constexpr int kDesignCharWidth = 6;
inline constexpr int kDesignCharHeight = 12;

// How long a run goes on before its progress is shown, and how often the
// shown progress is brought up to date: a short run leaves no trace.
inline constexpr int kProgressDelayMs = 500;
inline constexpr int kProgressRefreshMs = 100;

// The formats of the check boxes that save a file beside the report, in the
// order the boxes stand and the closing message names the files.
inline const dravik::OutputFormat* const kBoxFormats[] = {
    &dravik::kCsvOutput, &dravik::kModelOutput, &dravik::kWorkbookOutput};

// Through UTF-16, never the local 8-bit code page: on Windows that is the ANSI
// code page, which cannot hold every name; on Linux the path gets the UTF-8
// bytes that QFile::encodeName gives too.
inline std::filesystem::path toPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

inline QString shown(const std::string& utf8) {
  return QString::fromStdString(dravik::visibleText(utf8));
}

inline QString fromPath(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

// A text of the window's own in its language; safe from the run's thread.
inline QString translated(const char* english) {
  return QCoreApplication::translate(kContext, english);
}

// The text of the control that sets option `id`, from the option's row.
inline QString controlText(dravik::Option id) {
  return translated(dravik::optionRow(id).windowControl);
}

// The open dialog's list of file types: "Data files (*.csv *.tsv *.xlsx ...)", ...
inline QStringList inputFilters() {
  QStringList filters;
  for (const dravik::FileFilter& filter : dravik::inputFileFilters()) {
    QStringList patterns;
    for (const char* pattern : filter.patterns) patterns << QString::fromLatin1(pattern);
    filters << translated(filter.description) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

}  // namespace Dravik::form

#endif  // APP_GUI_FORMPARTS_H
