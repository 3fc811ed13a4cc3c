// The tool's main window: GO runs one conversion, Close closes the window.
#ifndef APP_GUI_MYFORM_H
#define APP_GUI_MYFORM_H

#include <QDialog>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/ConversionRun.h"
#include "app/core/RunOptions.h"
#include "app/core/RunWarnings.h"
#include "app/core/report/ReportWriter.h"

class QCheckBox;
class QFileDialog;
class QMessageBox;
class QPushButton;

namespace Dravik {

/// What the window keeps of an open-file or save-file dialog between showings:
/// the run sets the title, the filter and the initial file name before each
/// showing, and reads the chosen full path from `fileName` afterwards. The Qt
/// dialog itself is built afresh for every showing (MyForm::showFileDialog).
struct FileDialog {
  enum class Mode { Open, Save };
  explicit FileDialog(Mode dialogMode) : mode(dialogMode) {}

  Mode mode;
  QString title;
  QString filter;    // Qt's form: "Text File (*.txt)" lists the files ending in .txt
  QString fileName;  // the initial name before a showing, the chosen full path after it
};

/// The tool's one window, shown modally by `main`. GO performs one conversion
/// run (runConversion) with the window as its host: the window's file dialogs
/// choose the two files, `fout` holds the report, and the run disables GO once
/// the report exists and closes the window when it ends. Close closes the window.
/// The check box below the buttons, unchecked at first, has a completed run
/// also save the results table as CSV next to the report (the report's name
/// with the extension .csv, UTF-8 with a byte-order mark, for Excel).
///
/// Every way the window closes (Close, Esc, the frame's close button, the run)
/// passes through done() and so through MyForm_FormClosing, which closes the
/// report, if one was created, and names it in the saved message.
///
/// Layout: positions and sizes are given at a design font whose average
/// character cell is 6 x 12 pixels and scaled by the window's own font when it
/// is built, horizontally by average character width / 6 and vertically by line
/// height / 12.
class MyForm : public QDialog, private dravik::RunHost {
  Q_OBJECT

 public:
  explicit MyForm(QWidget* parent = nullptr);
  ~MyForm() override;

  /// Runs MyForm_FormClosing, then closes the window; never refuses to close.
  void done(int result) override;

 protected:
  /// Shows the configured Qt dialog modally and returns the chosen full path,
  /// or nullopt when the user cancelled. Tests override it to script the answer
  /// (and to look at the dialog the window built).
  virtual std::optional<QString> execFileDialog(QFileDialog& dialog);
  /// Shows `box` modally until the user confirms it. Tests override it to read
  /// the message instead.
  virtual void execMessageBox(QMessageBox& box);

 private:
  void InitializeComponent();
  void buttonGO_Click();
  void buttonClose_Click();
  /// If a report was created: closes it and shows "<path> was saved." with an
  /// OK button and no caption, and on a second line the same for the results
  /// table when one was saved; under them, why the run stopped when a code out of
  /// range or an empty category stopped it, and the run's warnings, one line
  /// per kind, as the batch command words them. A report whose last lines could not be written
  /// (its close failed, here or in the run) is not called saved: the write
  /// error is shown instead. Does nothing when no report exists.
  void MyForm_FormClosing();

  /// The run's options: the check box asks for the results table.
  dravik::RunOptions runOptions() const;
  /// Builds a Qt file dialog from `settings`, shows it and stores the chosen
  /// path in settings.fileName; false when the user cancelled.
  bool showFileDialog(FileDialog& settings);
  void showWarning(const QString& text);

  // dravik::RunHost: how the conversion run sees this window.
  std::optional<std::filesystem::path> chooseInputFile() override;
  std::optional<std::filesystem::path> chooseReportFile() override;
  dravik::ReportWriter& createReport(const std::filesystem::path& path, int inputFd) override;
  void disableGo() override;
  void closeWindow() override;
  void warning(const dravik::RunWarning& found) override;
  void stopped(const dravik::RunStop& stop) override;

  QPushButton* buttonGO = nullptr;
  QPushButton* buttonClose = nullptr;
  QCheckBox* checkBoxCsv = nullptr;
  FileDialog openFileDialog1{FileDialog::Mode::Open};
  FileDialog saveFileDialog1{FileDialog::Mode::Save};
  /// The report writer; unset until a run has created the report file.
  std::unique_ptr<dravik::ReportWriter> fout;
  /// The options of the run under way, and the results table it saved, named
  /// in the closing message.
  dravik::RunOptions options_;
  std::optional<QString> savedTable_;
  /// Set when closing the report failed during the run: lines were lost.
  bool reportIncomplete_ = false;
  /// What the run found to warn of, and why it stopped, for the closing message.
  dravik::RunWarnings warnings_;
  std::optional<dravik::RunStop> stop_;
};

}  // namespace Dravik

#endif  // APP_GUI_MYFORM_H
