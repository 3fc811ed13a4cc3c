// The Qt window's layout: its controls and their places scaled by the font,
// the files dropped on it, its progress display, its dialogs and message boxes.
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

}  // namespace Dravik
