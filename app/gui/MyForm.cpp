#include "app/gui/MyForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <exception>
#include <string>
#include <utility>

#include "app/core/RunMessages.h"
#include "app/core/text/MessageText.h"

namespace Dravik {

namespace {

const char* const kInputTitle = "入力データファイル名 ?";
const char* const kReportTitle = "出力データファイル名 ?";
const char* const kTextFileFilter = "Text File (*.txt)";

// Design sizes, at a font whose average character cell is 6 x 12 pixels.
constexpr int kDesignCharWidth = 6;
constexpr int kDesignCharHeight = 12;

// Through UTF-16, never the local 8-bit code page: on Windows that is the ANSI
// code page, which cannot hold every name; on Linux the path gets the UTF-8
// bytes that QFile::encodeName gives too.
std::filesystem::path toPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

}  // namespace

MyForm::MyForm(QWidget* parent) : QDialog(parent) {
  // Should a control fail to build, the QDialog base deletes the children made so far.
  InitializeComponent();
}

MyForm::~MyForm() = default;

void MyForm::InitializeComponent() {
  setObjectName(QStringLiteral("MyForm"));
  setWindowTitle(QStringLiteral("MyForm"));

  // Scale the design layout by the font the window actually uses, so it keeps
  // its proportions with large fonts and high font resolutions.
  const QFontMetrics metrics(font());
  const double scaleX = static_cast<double>(metrics.averageCharWidth()) / kDesignCharWidth;
  const double scaleY = static_cast<double>(metrics.height()) / kDesignCharHeight;
  const auto scaled = [scaleX, scaleY](int left, int top, int width, int height) {
    return QRect(qRound(left * scaleX), qRound(top * scaleY), qRound(width * scaleX),
                 qRound(height * scaleY));
  };

  buttonGO = new QPushButton(this);
  buttonGO->setObjectName(QStringLiteral("buttonGO"));
  buttonGO->setText(QStringLiteral("GO"));
  buttonGO->setGeometry(scaled(39, 97, 75, 23));

  buttonClose = new QPushButton(this);
  buttonClose->setObjectName(QStringLiteral("buttonClose"));
  buttonClose->setText(QStringLiteral("Close"));
  buttonClose->setGeometry(scaled(177, 97, 75, 23));

  checkBoxCsv = new QCheckBox(this);
  checkBoxCsv->setObjectName(QStringLiteral("checkBoxCsv"));
  checkBoxCsv->setText(QStringLiteral("Also save the results table as CSV"));
  checkBoxCsv->setGeometry(scaled(39, 135, 213, 17));
  checkBoxCsv->setChecked(false);

  setTabOrder(buttonGO, buttonClose);
  setTabOrder(buttonClose, checkBoxCsv);
  resize(scaled(0, 0, 284, 262).size());  // the client area; the frame is the platform's

  connect(buttonGO, &QPushButton::clicked, this, &MyForm::buttonGO_Click);
  connect(buttonClose, &QPushButton::clicked, this, &MyForm::buttonClose_Click);
  // The closing event is done(), which every way of closing a QDialog reaches.
}

void MyForm::done(int result) {
  MyForm_FormClosing();
  QDialog::done(result);
}

void MyForm::buttonGO_Click() {
  try {
    // The outcome needs no answer here: a completed or stopped run has already
    // closed the window, a cancelled one leaves it as it was.
    options_ = runOptions();
    static_cast<void>(dravik::runConversion(*this, options_));
  } catch (const std::exception& e) {
    // What was written stays in the report, which stays open until the window
    // closes; GO stays disabled once the report exists, enabled before. The run
    // closes the report itself only when a stop rule ends it, so a failure that
    // leaves it closed is that close failing: lines were lost.
    if (fout && !fout->isOpen()) reportIncomplete_ = true;
    showWarning(QString::fromStdString(dravik::visibleText(dravik::failureMessage(e))));
  }
}

void MyForm::buttonClose_Click() { reject(); }

void MyForm::MyForm_FormClosing() {
  if (!fout) return;
  try {
    fout->close();  // does nothing when a stop rule has already closed it
  } catch (const std::exception& e) {
    // The last lines could not be written: saying "was saved." would be false.
    reportIncomplete_ = true;
    showWarning(QString::fromStdString(dravik::visibleText(dravik::failureMessage(e))));
    return;
  }
  if (reportIncomplete_) return;  // its write error has been shown; it was not saved whole
  QString text = saveFileDialog1.fileName + " was saved.";
  if (savedTable_) text += "\n" + *savedTable_ + " was saved.";
  if (stop_)
    text += "\n" + QString::fromStdString(dravik::visibleText(dravik::stopMessage(*stop_)));
  for (const std::string& line : warnings_.lines())
    text += "\n" + QString::fromStdString(dravik::visibleText(line));
  QMessageBox saved(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, this);
  saved.setTextFormat(Qt::PlainText);  // texts from the input are never markup
  execMessageBox(saved);
}

std::optional<QString> MyForm::execFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

void MyForm::execMessageBox(QMessageBox& box) { box.exec(); }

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
  }
  if (!settings.fileName.isEmpty()) dialog.selectFile(settings.fileName);
  std::optional<QString> chosen = execFileDialog(dialog);
  if (!chosen) return false;
  settings.fileName = std::move(*chosen);
  return true;
}

void MyForm::showWarning(const QString& text) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  execMessageBox(box);
}

std::optional<std::filesystem::path> MyForm::chooseInputFile() {
  openFileDialog1.title = QString::fromUtf8(kInputTitle);
  openFileDialog1.filter = QString::fromUtf8(kTextFileFilter);
  openFileDialog1.fileName.clear();
  if (!showFileDialog(openFileDialog1)) return std::nullopt;
  return toPath(openFileDialog1.fileName);
}

std::optional<std::filesystem::path> MyForm::chooseReportFile() {
  saveFileDialog1.title = QString::fromUtf8(kReportTitle);
  saveFileDialog1.filter = QString::fromUtf8(kTextFileFilter);
  saveFileDialog1.fileName.clear();
  if (!showFileDialog(saveFileDialog1)) return std::nullopt;
  return toPath(saveFileDialog1.fileName);
}

dravik::ReportWriter& MyForm::createReport(const std::filesystem::path& path, int inputFd) {
  auto writer = std::make_unique<dravik::ReportWriter>();
  writer->open(path,
               inputFd);  // raises when the file cannot be created: no report, fout stays unset
  fout = std::move(writer);
  return *fout;
}

void MyForm::disableGo() { buttonGO->setEnabled(false); }

void MyForm::closeWindow() {
  // The run closes the window once it has ended: a completed run (no stop)
  // has saved the table the options asked for.
  if (!stop_ && options_.csvTable) {
    const std::filesystem::path table =
        options_.csvTable->fileFor(toPath(saveFileDialog1.fileName));
    savedTable_ = QString::fromStdU16String(table.u16string());
  }
  reject();
}

dravik::RunOptions MyForm::runOptions() const {
  dravik::RunOptions options;
  // The report's name with the extension .csv, UTF-8 with a byte-order mark, for Excel.
  if (checkBoxCsv->isChecked()) {
    options.csvTable = dravik::TableDestination::besideReport(".csv");
    options.csvEncoding = dravik::CsvEncoding::Utf8WithBom;
  }
  return options;
}

void MyForm::warning(const dravik::RunWarning& found) { warnings_.add(found); }

void MyForm::stopped(const dravik::RunStop& stop) { stop_ = stop; }

}  // namespace Dravik
