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

namespace Dravik {

const char* const kProgramName = "Dravik";

namespace {

const char* const kInputTitle = "入力データファイル名 ?";
const char* const kReportTitle = "出力データファイル名 ?";
const char* const kTextFileFilter = "Text File (*.txt)";
const char* const kContext = "Dravik::MyForm";

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
constexpr int kDesignCharWidth = 6;
constexpr int kDesignCharHeight = 12;

// How long a run goes on before its progress is shown, and how often the
// shown progress is brought up to date: a short run leaves no trace.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressRefreshMs = 100;

// The formats of the check boxes that save a file beside the report, in the
// order the boxes stand and the closing message names the files.
const dravik::OutputFormat* const kBoxFormats[] = {&dravik::kCsvOutput, &dravik::kModelOutput,
                                                   &dravik::kWorkbookOutput};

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

// A text of the window's own in its language; safe from the run's thread.
QString translated(const char* english) { return QCoreApplication::translate(kContext, english); }

// The text of the control that sets option `id`, from the option's row.
QString controlText(dravik::Option id) { return translated(dravik::optionRow(id).windowControl); }

// The open dialog's list of file types: "Data files (*.txt *.csv *.tsv)", ...
QStringList inputFilters() {
  QStringList filters;
  for (const dravik::FileFilter& filter : dravik::inputFileFilters()) {
    QStringList patterns;
    for (const char* pattern : filter.patterns) patterns << QString::fromLatin1(pattern);
    filters << translated(filter.description) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

}  // namespace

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
  checkBoxCsv->setText(controlText(dravik::Option::Csv));
  checkBoxCsv->setChecked(false);

  checkBoxModel = new QCheckBox(this);
  checkBoxModel->setObjectName(QStringLiteral("checkBoxModel"));
  checkBoxModel->setText(controlText(dravik::Option::SaveModel));
  checkBoxModel->setChecked(false);

  checkBoxXlsx = new QCheckBox(this);
  checkBoxXlsx->setObjectName(QStringLiteral("checkBoxXlsx"));
  checkBoxXlsx->setText(controlText(dravik::Option::Xlsx));
  checkBoxXlsx->setChecked(false);

  labelMissing = new QLabel(this);
  labelMissing->setObjectName(QStringLiteral("labelMissing"));
  labelMissing->setText(controlText(dravik::Option::NaValues));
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
  setAcceptDrops(true);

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

namespace {

// The one local file of a drag, or nothing.
std::optional<QString> droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  return urls.front().toLocalFile();
}

}  // namespace

void MyForm::dragEnterEvent(QDragEnterEvent* event) {
  if (runThread_ == nullptr && buttonGO->isEnabled() && droppedFile(event->mimeData()))
    event->acceptProposedAction();
}

void MyForm::dropEvent(QDropEvent* event) {
  const std::optional<QString> file = droppedFile(event->mimeData());
  if (!file) return;
  event->acceptProposedAction();
  // After the drop has returned to its source: the run's report dialog is modal.
  QTimer::singleShot(0, this, [this, path = *file] { openWith(path); });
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
  dialog.setNameFilters(settings.filters);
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
