// What the window's two source files share: its control identifiers, its
// messages and timers, its design sizes and the small text helpers. Internal
// to app/win.
#ifndef APP_WIN_FORMPARTS_H
#define APP_WIN_FORMPARTS_H

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/OptionTable.h"
#include "app/core/text/MessageText.h"
#include "app/win/WindowTexts.h"

namespace Dravik::form {

inline const wchar_t* const kProgramName = L"Dravik";
inline const wchar_t* const kWindowClass = L"DravikMyForm";
inline const char* const kInputTitle = "入力データファイル名 ?";
inline const char* const kReportTitle = "出力データファイル名 ?";
// The common dialogs' form of "Text File (*.txt)": description, NUL, pattern, NUL.
inline const wchar_t kTextFileFilter[] = L"Text File (*.txt)\0*.txt\0";

enum ControlId : int {
  kGo = 101,
  kClose,
  kCsv,
  kProgress,
  kStage,
  kModel,
  kXlsx,
  kMissingLabel,
  kMissingField
};

// Messages to the window: a call from the run's thread (lParam: the
// std::function to call), and the end of the run's thread.
constexpr UINT kCallMessage = WM_APP + 1;
constexpr UINT kRunEndedMessage = WM_APP + 2;
// The file given on the command line, once the window is shown: a run with it as the input.
constexpr UINT kOpenGivenMessage = WM_APP + 3;
constexpr UINT_PTR kProgressTimer = 1;

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
constexpr int kDesignCharWidth = 6;
constexpr int kDesignCharHeight = 12;

// How long a run goes on before its progress is shown, and how often the
// shown progress is brought up to date: a short run leaves no trace.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr UINT kProgressRefreshMs = 100;

// The formats of the check boxes that save a file beside the report, in the
// order the boxes stand and the closing message names the files.
inline const dravik::OutputFormat* const kBoxFormats[] = {
    &dravik::kCsvOutput, &dravik::kModelOutput, &dravik::kWorkbookOutput};

inline std::wstring shown(const std::string& utf8) { return widen(dravik::visibleText(utf8)); }

// The text of the control that sets option `id`, from the option's row.
inline std::wstring controlText(dravik::Option id) {
  return tr(dravik::optionRow(id).windowControl);
}

inline std::wstring textOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring replaced(std::wstring text, const std::wstring& mark,
                             const std::wstring& value) {
  const std::size_t at = text.find(mark);
  if (at != std::wstring::npos) text.replace(at, mark.size(), value);
  return text;
}

inline std::wstring joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) {
    if (!text.empty()) text += L'\n';
    text += line;
  }
  return text;
}

}  // namespace Dravik::form

#endif  // APP_WIN_FORMPARTS_H
