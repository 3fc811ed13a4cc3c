#include "app/gui/MyForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <utility>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/OptionTable.h"
#include "app/core/messages/ProgressText.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/text/MessageText.h"

#include "app/gui/FormParts.h"

namespace Dravik {

using namespace form;

const char* const kProgramName = "Dravik";

MyForm::MyForm(QWidget* parent)
    : QDialog(parent),
      adviceWording_([](const char* english) { return translated(english).toStdString(); }) {
  // Should a control fail to build, the QDialog base deletes the children made so far.
  InitializeComponent();
}

MyForm::~MyForm() {
  // A window released during a run (its program ends) stops the run first:
  // the run uses the window as its host.
  if (runThread_ != nullptr) {
    stopRequested_ = true;
    runThread_->wait();
  }
}

void MyForm::done(int result) {
  if (runThread_ != nullptr) {
    if (stopRequested_ || stopQuestion_) return;  // the window closes once the run has ended
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(kProgramName),
                         tr("A conversion is running. Stop it and close the window?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    stopQuestion_ = &question;
    const int answer = execMessageBox(question);
    stopQuestion_ = nullptr;
    if (runThread_ != nullptr) {
      if (answer == QMessageBox::Yes) stopRequested_ = true;
      return;
    }
    // The run ended while the question was shown: the window closes as asked.
  }
  MyForm_FormClosing();
  QDialog::done(result);
}

void MyForm::buttonGO_Click() {
  if (runThread_ != nullptr) return;
  options_ = runOptions();
  // What an earlier attempt recorded, before its report existed, is no part of this run.
  startRecording();
  account_.reset();
  runOutcome_ = dravik::RunOutcome::Cancelled;
  runFailure_ = nullptr;
  stopRequested_ = false;
  // The run's own thread keeps the window's thread free to paint and to take
  // Close; what the run raises is passed back and shown by finishRun.
  runThread_ = QThread::create([this] {
    try {
      runOutcome_ = dravik::runConversion(*this, options_);
    } catch (...) {
      runFailure_ = std::current_exception();
    }
  });
  connect(runThread_, &QThread::finished, this, &MyForm::finishRun);
  runThread_->start();
}

void MyForm::openWith(const QString& path) {
  if (runThread_ != nullptr || !buttonGO->isEnabled()) return;
  // The run takes full paths; a name given on the command line is relative to
  // the folder the program was started in.
  givenInput_ = QFileInfo(path).absoluteFilePath();
  buttonGO_Click();
}

void MyForm::finishRun() {
  runThread_->wait();
  delete runThread_;
  runThread_ = nullptr;
  progressTimer_->stop();
  progressBar->hide();
  labelStage->hide();

  // What was written stays in the report, which stays open until the window
  // closes; GO stays disabled once the report exists, enabled before.
  const dravik::RecordingHost& host = *this;
  if (runFailure_)
    account_.emplace(host, options_, std::exchange(runFailure_, nullptr));
  else
    account_.emplace(host, options_, runOutcome_);
  if (stopQuestion_) {
    // The user is being asked whether to stop the run and close the window:
    // the run has ended, so the window closes.
    stopQuestion_->done(QMessageBox::Yes);
  } else if (closedByRun() || account_->ending() == dravik::RunAccount::Ending::Interrupted) {
    reject();
  } else if (account_->ending() == dravik::RunAccount::Ending::Failed) {
    showWarning(shown(account_->failure()));
  }
  emit runEnded();
}

template <typename Call>
void MyForm::onWindowThread(Call&& call) {
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::BlockingQueuedConnection);
}

void MyForm::buttonClose_Click() { reject(); }

void MyForm::MyForm_FormClosing() {
  if (!account_ || !account_->reportCreated()) return;
  account_->closeReport(*this);
  using Kind = dravik::ClosingLine::Kind;
  const QString report = saveFileDialog1.fileName;
  const std::vector<dravik::ClosingLine> closing =
      account_->lines(report.toStdString(), toPath(report));
  QStringList lines;
  bool saved = false;
  for (const dravik::ClosingLine& line : closing) {
    switch (line.kind) {
      case Kind::ReportSaved:
        saved = true;
        lines << report + " was saved.";
        // The files beside it in the order of the check boxes.
        for (const dravik::OutputFormat* format : kBoxFormats)
          for (const dravik::ClosingLine& file : closing)
            if (file.kind == Kind::FileSaved && file.format == format)
              lines << fromPath(file.path) + " was saved.";
        break;
      case Kind::FileSaved:
        // Listed with the report's saved line; without it (a stop while the
        // files were saved), each file put in place before the stop.
        if (!saved) lines << fromPath(line.path) + " was saved.";
        break;
      case Kind::NotSaved:  // the failure names the file
        break;
      case Kind::Interrupted:
        lines << tr("the run was stopped before it ended");
        break;
      case Kind::ReportIncomplete:
        lines << tr("the report %1 is incomplete: it holds the lines written before the failure")
                     .arg(report);
        break;
      case Kind::ReportIncompleteStopped:
        lines << tr("the report %1 is incomplete: it holds the lines written before the run was "
                    "stopped")
                     .arg(report);
        break;
      case Kind::ReportWholeFilesLeft:
        lines << tr("the report %1 was saved whole; the files to save after it that were not yet "
                    "in place were left as they were")
                     .arg(report);
        break;
      case Kind::Failure:
      case Kind::Stop:
      case Kind::Warning:
        lines << shown(line.text);
        break;
    }
  }
  QMessageBox message(saved ? QMessageBox::NoIcon : QMessageBox::Warning,
                      QString::fromUtf8(kProgramName), lines.join(QLatin1Char('\n')),
                      QMessageBox::Ok, this);
  message.setTextFormat(Qt::PlainText);  // texts from the input are never markup
  execMessageBox(message);
}

std::optional<std::filesystem::path> MyForm::chooseInputFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    if (givenInput_) {
      // A file given to the window answers the dialog, for this run only.
      openFileDialog1.fileName = *std::exchange(givenInput_, std::nullopt);
      path = toPath(openFileDialog1.fileName);
      return;
    }
    openFileDialog1.title = QString::fromUtf8(kInputTitle);
    openFileDialog1.filters = inputFilters();
    openFileDialog1.fileName.clear();
    if (showFileDialog(openFileDialog1)) path = toPath(openFileDialog1.fileName);
  });
  return path;
}

std::optional<std::filesystem::path> MyForm::chooseReportFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    saveFileDialog1.title = QString::fromUtf8(kReportTitle);
    saveFileDialog1.filters = QStringList{QString::fromUtf8(kTextFileFilter)};
    saveFileDialog1.fileName.clear();
    if (showFileDialog(saveFileDialog1)) path = toPath(saveFileDialog1.fileName);
  });
  return path;
}

void MyForm::disableGo() {
  onWindowThread([this] {
    buttonGO->setEnabled(false);
    // The run proper starts: its progress is shown once it has taken a while.
    runClock_.start();
    progressTimer_->start();
  });
}

void MyForm::progress(const dravik::RunProgress& where) {
  RecordingHost::progress(where);
  // The end of saving the files is the end of a completed run: a stop asked
  // for then would leave the saved files behind.
  const bool filesSaved =
      where.stage == dravik::RunStage::ResultsSaved && where.done == where.total;
  if (stopRequested_ && !filesSaved)
    throw dravik::RunInterrupted(0, "the run was stopped before it ended");
  // The stage's words in the window's language (translations are looked up
  // safely from the run's thread).
  const QString words = translated(dravik::stageWords(where));
  const QString text = QString::fromStdString(dravik::progressText(where, words.toStdString()));
  const std::lock_guard<std::mutex> lock(progressMutex_);
  progressText_ = text;
  progressPercent_ = static_cast<int>(dravik::progressPercent(where));
}

dravik::RunOptions MyForm::runOptions() const {
  dravik::RunOptions options;
  // The marks as the batch command's --na-values takes them; an empty field asks for none.
  dravik::setMissingMarks(options, textBoxMissing->text().toStdString());
  std::vector<const dravik::OutputFormat*> asked;
  const QCheckBox* const boxes[] = {checkBoxCsv, checkBoxModel, checkBoxXlsx};
  for (std::size_t b = 0; b < std::size(boxes); ++b)
    if (boxes[b]->isChecked()) asked.push_back(kBoxFormats[b]);
  dravik::saveBesideReport(options, asked);
  // A window has no --kinds: a CSV file's kinds come from the kinds file beside it.
  options.input.kindsBesideInput = true;
  return options;
}

}  // namespace Dravik
