// The tool's main window: GO runs one conversion, Close closes the window.
#ifndef APP_GUI_MYFORM_H
#define APP_GUI_MYFORM_H

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/frontend/RecordingHost.h"
#include "app/core/frontend/RunAccount.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/text/Advice.h"

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace Dravik {

/// The program's name, the title of every message box the window shows.
extern const char* const kProgramName;

/// What the window keeps of an open-file or save-file dialog between showings:
/// the run sets the title, the filter and the initial file name before each
/// showing, and reads the chosen full path from `fileName` afterwards. The Qt
/// dialog itself is built afresh for every showing (MyForm::showFileDialog).
struct FileDialog {
  enum class Mode { Open, Save };
  explicit FileDialog(Mode dialogMode) : mode(dialogMode) {}

  Mode mode;
  QString title;
  QStringList filters;  // Qt's form: "Text File (*.txt)" lists the files ending in .txt
  QString fileName;     // the initial name before a showing, the chosen full path after it
};

/// The tool's one window, shown modally by `main`. GO performs one conversion
/// run (runConversion) with the window as its host, on a thread of its own so
/// that the window keeps painting: the window's file dialogs choose the two
/// files (shown on the window's thread while the run waits), `fout` holds the
/// report, and the run disables GO once the report exists and closes the window
/// when it ends. While a run takes longer than half a second, a progress bar and
/// the stage's name show where it stands. Close closes the window; during a run
/// it asks first whether to stop the run, and a stopped run ends at its next
/// progress report as an interrupted batch run does: the report keeps the lines
/// written so far, no table is saved, and the window closes saying so.
/// The check boxes below the buttons, unchecked at first, have a completed run
/// also save, next to the report under its name, the results table as CSV
/// (.csv, UTF-8 with a byte-order mark, for Excel), the fitted conversion as a
/// model file (.model.json) and the results as an Excel workbook (.xlsx), as
/// the batch command's --csv, --save-model and --xlsx do. The field under them,
/// empty at first, takes the comma-separated texts that mark a missing value,
/// as --na-values does; empty, no field is read as missing. Advice in a
/// message that names one of those options names the control instead, in the
/// window's language (WindowAdviceWording), while the window exists.
///
/// A file given to the window (openWith: on the command line, or dropped on
/// the window) is the input of a run started as GO starts one, whose input
/// dialog it answers: the report's dialog comes first.
///
/// Every way the window closes (Close, Esc, the frame's close button, the run)
/// passes through done() and so through MyForm_FormClosing, which closes the
/// report, if one was created, and says what became of it.
///
/// Layout: the design places the buttons at (39, 97) and (177, 97), 75 x 23,
/// and the check box 15 below them, in a client area of 284 x 262, in pixels of
/// a font whose average character cell is 6 x 12 pixels, scaled by the window's
/// own font. Layouts hold them: the window is never smaller than the design,
/// and grows where a text needs more room (a larger font, a longer translation).
class MyForm : public QDialog, private dravik::RecordingHost {
  Q_OBJECT

 public:
  explicit MyForm(QWidget* parent = nullptr);
  ~MyForm() override;

  /// Runs MyForm_FormClosing, then closes the window. During a run it asks
  /// first whether to stop it; when the user agrees, the window closes once
  /// the run has ended.
  void done(int result) override;

  /// Whether a run is under way (from GO until runEnded).
  bool running() const { return runThread_ != nullptr; }

  /// Starts a run as GO does, with `path` as its input file instead of the
  /// input dialog's answer: the report's dialog is the first shown. Does
  /// nothing while GO is disabled (a run under way, a report written).
  void openWith(const QString& path);

 signals:
  /// A run started by GO has ended, however it ended (a dialog cancelled
  /// included), and the window has done what follows it.
  void runEnded();

 protected:
  /// A single local file dragged over the window is taken while GO is enabled;
  /// dropped, it is the input of a run (openWith).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  /// Shows the configured Qt dialog modally and returns the chosen full path,
  /// or nullopt when the user cancelled. Tests override it to script the answer
  /// (and to look at the dialog the window built).
  virtual std::optional<QString> execFileDialog(QFileDialog& dialog);
  /// Shows `box` modally until the user answers it and returns the button
  /// chosen (QMessageBox::StandardButton). Tests override it to read the
  /// message and answer it instead.
  virtual int execMessageBox(QMessageBox& box);

 private:
  void InitializeComponent();
  void buttonGO_Click();
  void buttonClose_Click();
  /// If a report was created: closes it and shows a message box titled with the
  /// program's name, with the run's closing account (RunAccount) in the
  /// window's language. After a completed run or one stopped by a rule:
  /// "<path> was saved.", and a line the same for each file a completed run
  /// saved beside it (the results table, the model, the workbook, in the order
  /// of the check boxes); under them, why the run stopped when a code out of
  /// range or an empty category stopped it. After a failed run: the failure,
  /// and that the report is incomplete (or, when only a file beside it failed,
  /// that the report was saved), naming no other file; after a run stopped on
  /// request: that it was stopped and the report is incomplete (or saved whole
  /// when only the files beside it were being saved). Last the run's warnings,
  /// one line per kind, as the batch command words them. A report whose last
  /// lines could not be written (its close failed) is never called saved. Does
  /// nothing when no report exists.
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
  /// Builds a Qt file dialog from `settings`, shows it and stores the chosen
  /// path in settings.fileName; false when the user cancelled. A file saved
  /// under a name without an extension gets .txt.
  bool showFileDialog(FileDialog& settings);
  void showWarning(const QString& text);

  // dravik::RunHost: how the conversion run sees this window; called on the
  // run's thread. The recording host owns the report writer (`fout`) and keeps
  // the warnings and the stop.
  std::optional<std::filesystem::path> chooseInputFile() override;
  std::optional<std::filesystem::path> chooseReportFile() override;
  void disableGo() override;
  /// Ends the run (by RunInterrupted) once the user has asked to stop it.
  void progress(const dravik::RunProgress& where) override;

  QPushButton* buttonGO = nullptr;
  QPushButton* buttonClose = nullptr;
  QCheckBox* checkBoxCsv = nullptr;
  QCheckBox* checkBoxModel = nullptr;
  QCheckBox* checkBoxXlsx = nullptr;
  QLabel* labelMissing = nullptr;
  QLineEdit* textBoxMissing = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* labelStage = nullptr;
  FileDialog openFileDialog1{FileDialog::Mode::Open};
  /// The input given to the window for the next run (openWith), taken by its
  /// chooseInputFile instead of the dialog.
  std::optional<QString> givenInput_;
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
  QThread* runThread_ = nullptr;
  dravik::RunOutcome runOutcome_ = dravik::RunOutcome::Cancelled;
  std::exception_ptr runFailure_;
  std::atomic<bool> stopRequested_{false};
  /// The question whether to stop the run, while it is shown.
  QPointer<QMessageBox> stopQuestion_;
  // Progress: the last text and percent the run reported (under the mutex),
  // when the report was created, and the timer that shows them.
  std::mutex progressMutex_;
  QString progressText_;
  int progressPercent_ = 0;
  QElapsedTimer runClock_;
  QTimer* progressTimer_ = nullptr;
  /// Advice in the run's messages worded with this window's controls.
  dravik::WindowAdviceWording adviceWording_;
  dravik::UseAdviceWording useAdviceWording_{adviceWording_};
};

}  // namespace Dravik

#endif  // APP_GUI_MYFORM_H
