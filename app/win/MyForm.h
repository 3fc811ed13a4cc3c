// The tool's main window on the Windows API: GO runs one conversion, Close
// closes the window.
#ifndef APP_WIN_MYFORM_H
#define APP_WIN_MYFORM_H

#include <windows.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/frontend/RecordingHost.h"
#include "app/core/frontend/RunAccount.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/text/Advice.h"
#include "app/win/WindowTexts.h"

namespace Dravik {

/// What the window keeps of an open-file or save-file dialog between showings:
/// the run sets the title, the filter and the initial file name before each
/// showing, and reads the chosen full path from `fileName` afterwards.
struct FileDialog {
  enum class Mode { Open, Save };
  explicit FileDialog(Mode dialogMode) : mode(dialogMode) {}

  Mode mode;
  std::wstring title;
  /// The dialog's form: a description and its pattern, each ended by a NUL
  /// ("Text File (*.txt)", "*.txt").
  std::wstring filter;
  std::wstring fileName;  // the initial name before a showing, the chosen full path after it
};

/// The tool's one window, as the Qt window behaves: GO performs one conversion
/// run (runConversion) with the window as its host, on a thread of its own so
/// that the window keeps painting; the file dialogs are shown on the window's
/// thread while the run waits, `fout` holds the report, and the run disables
/// GO once the report exists and closes the window when it ends. While a run
/// takes longer than half a second, a progress bar and the stage's name show
/// where it stands. Close (the button, Esc, the frame's close button) closes
/// the window; during a run it asks first whether to stop the run, and a
/// stopped run ends at its next progress report as an interrupted batch run
/// does: the report keeps the lines written so far, no table is saved, and the
/// window closes saying so. The check boxes below the buttons, unchecked at
/// first, have a completed run also save, next to the report under its name,
/// the results table as CSV (.csv, UTF-8 with a byte-order mark, for Excel),
/// the fitted conversion as a model file (.model.json) and the results as an
/// Excel workbook (.xlsx). The field under them, empty at first, takes the
/// comma-separated texts that mark a missing value, as the batch command's
/// --na-values does; empty, no field is read as missing. Advice in a message
/// that names one of those options names the control instead, in the
/// window's language. A file given on the command line or dropped on the
/// window is the input of a run whose first dialog is the report's.
///
/// Every way the window closes passes through done() and so through
/// MyForm_FormClosing, which closes the report, if one was created, and says
/// what became of it, in a message box titled "Dravik".
///
/// Layout: the design places the buttons at (39, 97) and (177, 97), 75 x 23,
/// the first check box 15 below them and the other options 4 apart under it,
/// in a client area of 284 x 262, in pixels of
/// a font whose average character cell is 6 x 12 pixels; the window scales
/// this by the system's message font (at the system's DPI) and grows where a
/// text measured in that font needs more room.
class MyForm : private dravik::RecordingHost {
 public:
  MyForm() = default;
  ~MyForm() override;
  MyForm(const MyForm&) = delete;
  MyForm& operator=(const MyForm&) = delete;

  /// Creates and shows the window, and handles its messages until it has
  /// closed. `input`, when given, is the input of a run started once the
  /// window is shown (openWith).
  void exec(HINSTANCE instance, std::optional<std::filesystem::path> input = std::nullopt);

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  void InitializeComponent();
  /// Starts a run as GO does, with `path` as its input file instead of the
  /// input dialog's answer: the report's dialog is the first shown. Does
  /// nothing while GO is disabled (a run under way, a report written). A
  /// file given on the command line and a single file dropped on the window
  /// come here.
  void openWith(std::filesystem::path path);
  void buttonGO_Click();
  void buttonClose_Click();
  /// Runs MyForm_FormClosing, then closes the window. During a run it asks
  /// first whether to stop it; when the user agrees, the window closes once
  /// the run has ended.
  void done();
  /// If a report was created: closes it and shows a message box titled with
  /// the program's name, worded as the Qt window's (MyForm_FormClosing there).
  /// Does nothing when no report exists.
  void MyForm_FormClosing();

  /// On the window's thread once the run's thread has ended: shows the
  /// failure, or closes the window when the run or the user asked for it.
  void finishRun();
  /// Shows the stage and percent the run last reported, once it has taken
  /// half a second.
  void showProgress();
  /// Calls `call` on the window's thread and waits for it.
  template <typename Call>
  void onWindowThread(Call&& call);

  /// The run's options: the field gives the missing-value marks, the check
  /// boxes the files saved beside the report.
  dravik::RunOptions runOptions() const;
  /// Shows the common dialog for `settings` and stores the chosen path in
  /// settings.fileName; false when the user cancelled. A report saved under a
  /// name without an extension gets .txt.
  bool showFileDialog(FileDialog& settings);
  int messageBox(const std::wstring& text, UINT style);

  // dravik::RunHost: how the conversion run sees this window; called on the
  // run's thread. The recording host owns the report writer (`fout`) and keeps
  // the warnings and the stop.
  std::optional<std::filesystem::path> chooseInputFile() override;
  std::optional<std::filesystem::path> chooseReportFile() override;
  void disableGo() override;
  /// Ends the run (by RunInterrupted) once the user has asked to stop it.
  void progress(const dravik::RunProgress& where) override;

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  DWORD windowThread_ = 0;
  HFONT font_ = nullptr;
  HWND buttonGO = nullptr;
  HWND buttonClose = nullptr;
  HWND checkBoxCsv = nullptr;
  HWND checkBoxModel = nullptr;
  HWND checkBoxXlsx = nullptr;
  HWND labelMissing = nullptr;
  HWND textBoxMissing = nullptr;
  HWND toolTip_ = nullptr;
  HWND progressBar = nullptr;
  HWND labelStage = nullptr;
  FileDialog openFileDialog1{FileDialog::Mode::Open};
  /// The input given to the window for the next run (openWith), taken by its
  /// chooseInputFile instead of the dialog; and the one given on the command
  /// line, until the window is shown.
  std::optional<std::filesystem::path> givenInput_;
  std::optional<std::filesystem::path> commandLineInput_;
  FileDialog saveFileDialog1{FileDialog::Mode::Save};
  /// The options of the run under way, set at GO. The run reads them by
  /// reference; the files the check boxes ask for go beside the report, whose
  /// name is chosen later (chooseReportFile).
  dravik::RunOptions options_;
  /// How the last run ended, once its thread has ended; its report is closed
  /// by the closing handler.
  std::optional<dravik::RunAccount> account_;

  // The run under way: its thread, what it returned or raised, and the user's
  // request to stop it (read by the run's thread).
  std::thread runThread_;
  dravik::RunOutcome runOutcome_ = dravik::RunOutcome::Cancelled;
  std::exception_ptr runFailure_;
  std::atomic<bool> stopRequested_{false};
  /// The question whether to stop the run is being shown.
  bool asking_ = false;
  // Progress: the last text and percent the run reported (under the mutex),
  // and when the report was created.
  std::mutex progressMutex_;
  std::wstring progressText_;
  int progressPercent_ = 0;
  std::optional<std::chrono::steady_clock::time_point> runStart_;
  /// Advice in the run's messages worded with this window's controls.
  dravik::WindowAdviceWording adviceWording_{
      [](const char* english) { return narrow(tr(english)); }};
  dravik::UseAdviceWording useAdviceWording_{adviceWording_};
};

}  // namespace Dravik

#endif  // APP_WIN_MYFORM_H
