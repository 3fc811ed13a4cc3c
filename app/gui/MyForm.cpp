#include "app/gui/MyForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <utility>

#include "app/core/frontend/WindowOptions.h"
#include "app/core/messages/ProgressText.h"
#include "app/core/messages/RunMessages.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/text/MessageText.h"

namespace Dravik {

const char* const kProgramName = "Dravik";

namespace {

const char* const kInputTitle = "入力データファイル名 ?";
const char* const kReportTitle = "出力データファイル名 ?";
const char* const kTextFileFilter = "Text File (*.txt)";

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
constexpr int kDesignCharWidth = 6;
constexpr int kDesignCharHeight = 12;

// How long a run goes on before its progress is shown, and how often the
// shown progress is brought up to date: a short run leaves no trace.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressRefreshMs = 100;

/// Raised from the run's progress report once the user has asked to stop the
/// run: it leaves the run as an interrupt does the batch command's.
class StoppedOnRequest : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped on request"; }
};

// Through UTF-16, never the local 8-bit code page: on Windows that is the ANSI
// code page, which cannot hold every name; on Linux the path gets the UTF-8
// bytes that QFile::encodeName gives too.
std::filesystem::path toPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

QString shown(const std::string& utf8) { return QString::fromStdString(dravik::visibleText(utf8)); }

QString fromPath(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

}  // namespace

MyForm::MyForm(QWidget* parent) : QDialog(parent) {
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

void MyForm::InitializeComponent() {
  setObjectName(QStringLiteral("MyForm"));
  setWindowTitle(QStringLiteral("MyForm"));

  // The design layout scaled by the font the window actually uses, so it keeps
  // its proportions with large fonts and high font resolutions.
  const QFontMetrics metrics(font());
  const double scaleX = static_cast<double>(metrics.averageCharWidth()) / kDesignCharWidth;
  const double scaleY = static_cast<double>(metrics.height()) / kDesignCharHeight;
  const auto x = [scaleX](int design) { return qRound(design * scaleX); };
  const auto y = [scaleY](int design) { return qRound(design * scaleY); };

  buttonGO = new QPushButton(this);
  buttonGO->setObjectName(QStringLiteral("buttonGO"));
  buttonGO->setText(QStringLiteral("GO"));
  buttonGO->setMinimumSize(x(75), y(23));

  buttonClose = new QPushButton(this);
  buttonClose->setObjectName(QStringLiteral("buttonClose"));
  buttonClose->setText(QStringLiteral("Close"));
  buttonClose->setMinimumSize(x(75), y(23));

  checkBoxCsv = new QCheckBox(this);
  checkBoxCsv->setObjectName(QStringLiteral("checkBoxCsv"));
  checkBoxCsv->setText(tr("Also save the results table as CSV"));
  checkBoxCsv->setChecked(false);

  checkBoxModel = new QCheckBox(this);
  checkBoxModel->setObjectName(QStringLiteral("checkBoxModel"));
  checkBoxModel->setText(tr("Also save the conversion as a model"));
  checkBoxModel->setChecked(false);

  checkBoxXlsx = new QCheckBox(this);
  checkBoxXlsx->setObjectName(QStringLiteral("checkBoxXlsx"));
  checkBoxXlsx->setText(tr("Also save the results as an Excel workbook"));
  checkBoxXlsx->setChecked(false);

  labelMissing = new QLabel(this);
  labelMissing->setObjectName(QStringLiteral("labelMissing"));
  labelMissing->setText(tr("Missing values:"));
  textBoxMissing = new QLineEdit(this);
  textBoxMissing->setObjectName(QStringLiteral("textBoxMissing"));
  textBoxMissing->setToolTip(
      tr("Field texts that mark a missing value, separated by commas, such as NA,-999"));
  labelMissing->setBuddy(textBoxMissing);  // also names the field for a screen reader

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setRange(0, 100);
  progressBar->hide();
  labelStage = new QLabel(this);
  labelStage->setObjectName(QStringLiteral("labelStage"));
  labelStage->hide();

  // The margins and gaps of the design: at the design size GO and Close stand
  // at (39, 97) and (177, 97), the first check box at (39, 135), the other
  // options close under it; a wider text or a larger font widens the rows and
  // the window with them.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(x(63));
  buttons->addWidget(buttonGO);
  buttons->addStretch(1);
  buttons->addWidget(buttonClose);
  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(x(39), y(97), x(32), y(12));
  form->setSpacing(y(15));
  form->addLayout(buttons);
  auto* missing = new QHBoxLayout;
  missing->addWidget(labelMissing);
  missing->addWidget(textBoxMissing, 1);
  auto* outputs = new QVBoxLayout;
  outputs->setSpacing(y(4));
  outputs->addWidget(checkBoxCsv);
  outputs->addWidget(checkBoxModel);
  outputs->addWidget(checkBoxXlsx);
  outputs->addLayout(missing);
  form->addLayout(outputs);
  form->addWidget(progressBar);
  form->addWidget(labelStage);
  form->addStretch(1);

  setTabOrder(buttonGO, buttonClose);
  setTabOrder(buttonClose, checkBoxCsv);
  setTabOrder(checkBoxCsv, checkBoxModel);
  setTabOrder(checkBoxModel, checkBoxXlsx);
  setTabOrder(checkBoxXlsx, textBoxMissing);
  // The client area of the design, or more where the content needs it; the
  // frame is the platform's.
  resize(QSize(x(284), y(262)).expandedTo(sizeHint()));

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressRefreshMs);

  connect(buttonGO, &QPushButton::clicked, this, &MyForm::buttonGO_Click);
  connect(buttonClose, &QPushButton::clicked, this, &MyForm::buttonClose_Click);
  connect(progressTimer_, &QTimer::timeout, this, &MyForm::showProgress);
  // The closing event is done(), which every way of closing a QDialog reaches.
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
  savedBeside_ = {checkBoxCsv->isChecked(), checkBoxModel->isChecked(), checkBoxXlsx->isChecked()};
  // A failure of an earlier attempt, before its report existed, is no part of this run.
  failure_.reset();
  reportWhole_ = false;
  runFailure_ = nullptr;
  runClosesWindow_ = false;
  stopRequested_ = false;
  // The run's own thread keeps the window's thread free to paint and to take
  // Close; what the run raises is passed back and shown by finishRun.
  runThread_ = QThread::create([this] {
    try {
      static_cast<void>(dravik::runConversion(*this, options_));
    } catch (...) {
      runFailure_ = std::current_exception();
    }
  });
  connect(runThread_, &QThread::finished, this, &MyForm::finishRun);
  runThread_->start();
}

void MyForm::finishRun() {
  runThread_->wait();
  delete runThread_;
  runThread_ = nullptr;
  progressTimer_->stop();
  progressBar->hide();
  labelStage->hide();

  if (runFailure_) {
    try {
      std::rethrow_exception(std::exchange(runFailure_, nullptr));
    } catch (const StoppedOnRequest&) {
      stoppedOnRequest_ = true;
    } catch (const std::exception& e) {
      // What was written stays in the report, which stays open until the
      // window closes; GO stays disabled once the report exists, enabled
      // before. A table that cannot be saved fails a run whose report is whole.
      failure_ = shown(dravik::failureMessage(e));
      reportWhole_ = dynamic_cast<const dravik::TableError*>(&e) != nullptr;
    }
  }
  if (stopQuestion_) {
    // The user is being asked whether to stop the run and close the window:
    // the run has ended, so the window closes.
    stopQuestion_->done(QMessageBox::Yes);
  } else if (runClosesWindow_ || stoppedOnRequest_) {
    reject();
  } else if (failure_) {
    showWarning(*failure_);
  }
  emit runEnded();
}

void MyForm::showProgress() {
  if (!runClock_.isValid() || runClock_.elapsed() < kProgressDelayMs) return;
  QString text;
  int percent = 0;
  {
    const std::lock_guard<std::mutex> lock(progressMutex_);
    text = progressText_;
    percent = progressPercent_;
  }
  progressBar->setValue(percent);
  labelStage->setText(text);
  progressBar->show();
  labelStage->show();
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
  if (!fout) return;
  // The report is whole after a completed run, one stopped by a rule, and one
  // where only the table failed, unless its last lines cannot be written.
  bool whole = !stoppedOnRequest_ && (!failure_ || reportWhole_);
  QStringList failures;
  if (failure_) failures << *failure_;
  try {
    fout->close();  // does nothing when a stop rule has already closed it
  } catch (const std::exception& e) {
    // The last lines could not be written: saying "was saved." would be false.
    // A write error the run met stays with the writer, and is said once.
    whole = false;
    const QString error = shown(dravik::failureMessage(e));
    if (!failures.contains(error)) failures << error;
  }
  const QString report = saveFileDialog1.fileName;
  QStringList lines;
  if (whole) {
    lines << report + " was saved.";
    for (const QString& file : savedFiles_) lines << file + " was saved.";
    lines << failures;
    if (stop_) lines << shown(dravik::stopMessage(*stop_));
  } else if (stoppedOnRequest_) {
    lines << tr("the run was stopped before it ended") << failures
          << tr("the report %1 is incomplete: it holds the lines written before the run was "
                "stopped")
                 .arg(report);
  } else {
    lines << failures
          << tr("the report %1 is incomplete: it holds the lines written before the failure")
                 .arg(report);
  }
  for (const std::string& line : warnings_.lines()) lines << shown(line);
  QMessageBox message(whole ? QMessageBox::NoIcon : QMessageBox::Warning,
                      QString::fromUtf8(kProgramName), lines.join(QLatin1Char('\n')),
                      QMessageBox::Ok, this);
  message.setTextFormat(Qt::PlainText);  // texts from the input are never markup
  execMessageBox(message);
}

std::optional<QString> MyForm::execFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

int MyForm::execMessageBox(QMessageBox& box) { return box.exec(); }

bool MyForm::showFileDialog(FileDialog& settings) {
  QFileDialog dialog(this, settings.title);
  dialog.setObjectName(settings.mode == FileDialog::Mode::Open ? "openFileDialog1"
                                                               : "saveFileDialog1");
  dialog.setNameFilter(settings.filter);
  if (settings.mode == FileDialog::Mode::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // asks before replacing a file
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's dialog adds it before it asks about replacing a file.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
  }
  if (!settings.fileName.isEmpty()) dialog.selectFile(settings.fileName);
  std::optional<QString> chosen = execFileDialog(dialog);
  if (!chosen) return false;
  // A platform's own dialog may give the name as typed: a report is a text file.
  // As Qt's own dialog does it, but only for a file not there yet: an existing
  // file the user chose is the file meant.
  const QFileInfo file(*chosen);
  if (settings.mode == FileDialog::Mode::Save && !file.fileName().contains(QLatin1Char('.')) &&
      !file.exists())
    *chosen += QStringLiteral(".txt");
  settings.fileName = std::move(*chosen);
  return true;
}

void MyForm::showWarning(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kProgramName), text, QMessageBox::Ok,
                  this);
  box.setTextFormat(Qt::PlainText);
  execMessageBox(box);
}

std::optional<std::filesystem::path> MyForm::chooseInputFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    openFileDialog1.title = QString::fromUtf8(kInputTitle);
    openFileDialog1.filter = QString::fromUtf8(kTextFileFilter);
    openFileDialog1.fileName.clear();
    if (showFileDialog(openFileDialog1)) path = toPath(openFileDialog1.fileName);
  });
  return path;
}

std::optional<std::filesystem::path> MyForm::chooseReportFile() {
  std::optional<std::filesystem::path> path;
  onWindowThread([this, &path] {
    saveFileDialog1.title = QString::fromUtf8(kReportTitle);
    saveFileDialog1.filter = QString::fromUtf8(kTextFileFilter);
    saveFileDialog1.fileName.clear();
    if (!showFileDialog(saveFileDialog1)) return;
    path = toPath(saveFileDialog1.fileName);
    // Under the report's name: the run reads these options only from now on.
    dravik::saveBesideReport(options_, savedBeside_, *path);
  });
  return path;
}

dravik::ReportWriter& MyForm::createReport(const std::filesystem::path& path, int inputFd) {
  auto writer = std::make_unique<dravik::ReportWriter>();
  writer->open(path,
               inputFd);  // raises when the file cannot be created: no report, fout stays unset
  // The window's thread reads fout only once the run's thread has ended.
  fout = std::move(writer);
  return *fout;
}

void MyForm::disableGo() {
  onWindowThread([this] {
    buttonGO->setEnabled(false);
    // The run proper starts: its progress is shown once it has taken a while.
    runClock_.start();
    progressTimer_->start();
  });
}

void MyForm::closeWindow() {
  // The run closes the window once it has ended (finishRun): a completed run
  // (no stop) has saved every file the options asked for.
  if (!stop_) {
    for (const std::filesystem::path& file :
         dravik::filesSavedBeside(options_, toPath(saveFileDialog1.fileName)))
      savedFiles_ << fromPath(file);
  }
  runClosesWindow_ = true;
}

void MyForm::progress(const dravik::RunProgress& where) {
  // The end of saving the tables is the end of a completed run: a stop asked
  // for then would leave the saved table behind.
  const bool tablesSaved =
      where.stage == dravik::RunStage::ResultsSaved && where.done == where.total;
  if (stopRequested_ && !tablesSaved) throw StoppedOnRequest();
  // The stage's words in the window's language (translations are looked up
  // safely from the run's thread).
  const QString words =
      QCoreApplication::translate("Dravik::MyForm", dravik::stageWords(where.stage));
  const QString text = QString::fromStdString(dravik::progressText(where, words.toStdString()));
  const std::lock_guard<std::mutex> lock(progressMutex_);
  progressText_ = text;
  progressPercent_ = static_cast<int>(dravik::progressPercent(where));
}

dravik::RunOptions MyForm::runOptions() const {
  dravik::RunOptions options;
  // The marks as the batch command's --na-values takes them; an empty field asks for none.
  dravik::setMissingMarks(options, textBoxMissing->text().toStdString());
  return options;
}

void MyForm::warning(const dravik::RunWarning& found) { warnings_.add(found); }

void MyForm::stopped(const dravik::RunStop& stop) { stop_ = stop; }

}  // namespace Dravik
