// The main window: its layout, how it closes, and whole conversion runs driven
// through scripted dialogs and through Qt's own dialogs, all offscreen.
#include "app/gui/MyForm.h"
#include "app/gui/Translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/RunOutputs.h"
#include "app/core/frontend/WindowOptions.h"
#include "app/core/messages/ProgressText.h"
#include "tests/support/ConvertCommand.h"

namespace {

const QString kInputTitle = QString::fromUtf8("入力データファイル名 ?");
const QString kReportTitle = QString::fromUtf8("出力データファイル名 ?");
const QString kProgramName = QStringLiteral("Dravik");

QString fixture(const char* name) { return QStringLiteral(GUI_TEST_DATA_DIR "/") + name; }

QByteArray contents(const QString& path) {
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QPushButton* button(QWidget& form, const char* name) {
  return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

QCheckBox* tableBox(QWidget& form) {
  return form.findChild<QCheckBox*>(QStringLiteral("checkBoxCsv"));
}
QCheckBox* modelBox(QWidget& form) {
  return form.findChild<QCheckBox*>(QStringLiteral("checkBoxModel"));
}
QCheckBox* workbookBox(QWidget& form) {
  return form.findChild<QCheckBox*>(QStringLiteral("checkBoxXlsx"));
}
QLineEdit* missingField(QWidget& form) {
  return form.findChild<QLineEdit*>(QStringLiteral("textBoxMissing"));
}
QLabel* missingLabel(QWidget& form) {
  return form.findChild<QLabel*>(QStringLiteral("labelMissing"));
}

/// A scratch directory holding a copy of one input fixture, and the place for
/// the report.
struct Scratch {
  explicit Scratch(const char* fixtureName) {
    input = dir.filePath(QString::fromLatin1(fixtureName));
    QFile::copy(fixture(fixtureName), input);
    report = dir.filePath(QStringLiteral("report.txt"));
  }
  QTemporaryDir dir;
  QString input;
  QString report;
};

/// The Qt file dialog the window built, as it was when it was shown.
struct SeenDialog {
  QString title;
  QStringList nameFilters;
  QFileDialog::AcceptMode acceptMode;
  QFileDialog::FileMode fileMode;
  QString initialName;
  bool goEnabled;
};

/// A message box the window showed, and the state around it at that moment.
struct SeenMessage {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool windowVisible;
  QByteArray reportOnDisk;  // the report file's bytes while the box is up
};

SeenDialog describe(QFileDialog& dialog, QWidget& form) {
  const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return {dialog.windowTitle(),
          dialog.nameFilters(),
          dialog.acceptMode(),
          dialog.fileMode(),
          name != nullptr ? name->text() : QStringLiteral("<no file name field>"),
          button(form, "buttonGO")->isEnabled()};
}

SeenMessage describe(QMessageBox& box, QWidget& form, const QString& report) {
  return {box.windowTitle(),     box.text(),       box.icon(),
          box.standardButtons(), form.isVisible(), contents(report)};
}

/// The window with its dialogs answered from a script and its message boxes
/// recorded instead of shown.
class ScriptedForm : public Dravik::MyForm {
 public:
  /// One answer per file dialog, in order; nullopt cancels it.
  std::deque<std::optional<QString>> answers;
  /// The answers to the question whether to stop a run, in order; Yes when none is left.
  std::deque<QMessageBox::StandardButton> replies;
  /// The file whose bytes are recorded whenever a message box is shown.
  QString report;
  std::vector<SeenDialog> dialogs;
  std::vector<SeenMessage> messages;

  /// Clicks GO and, when that started a run, waits until the run has ended
  /// and the window has done what follows it.
  void clickGo() {
    QSignalSpy ended(this, &Dravik::MyForm::runEnded);
    QTest::mouseClick(button(*this, "buttonGO"), Qt::LeftButton);
    if (!running()) return;  // GO was disabled
    // A safety net, not a measurement.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 120000))
        << "the run never ended";
  }

 protected:
  std::optional<QString> execFileDialog(QFileDialog& dialog) override {
    dialogs.push_back(describe(dialog, *this));
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected file dialog " << dialog.windowTitle().toStdString();
      return std::nullopt;
    }
    std::optional<QString> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  int execMessageBox(QMessageBox& box) override {
    // The report is not read while a run writes it: the question is answered at once.
    messages.push_back(
        describe(box, *this, box.icon() == QMessageBox::Question ? QString() : report));
    if (box.icon() != QMessageBox::Question) return QMessageBox::Ok;
    if (replies.empty()) return QMessageBox::Yes;
    const QMessageBox::StandardButton reply = replies.front();
    replies.pop_front();
    return reply;
  }
};

/// Answers the modal windows that Qt really shows, one step for each in the
/// order they appear, by looking for the active modal window on a timer.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget&)>;

  explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(20);
    clock_.start();
  }
  bool allStepsTaken() const { return next_ == steps_.size(); }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A safety net, not a measurement: a window nobody answers would hang the test.
    if (clock_.hasExpired(60000)) {
      if (modal != nullptr) {
        ADD_FAILURE() << "modal window left unanswered: " << modal->windowTitle().toStdString();
        modal->close();
      }
      return;
    }
    if (modal == nullptr || modal == handled_ || !modal->isVisible()) return;
    handled_ = modal;
    if (next_ == steps_.size()) {
      ADD_FAILURE() << "unexpected modal window: " << modal->windowTitle().toStdString();
      modal->close();
      return;
    }
    // Run the step from its own event, so a window it opens in turn can be answered.
    QTimer::singleShot(0, modal, [step = steps_[next_++], modal] { step(*modal); });
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> handled_;
  QTimer timer_;
  QElapsedTimer clock_;
};

/// A step that types `path` into Qt's file dialog and presses Enter, after
/// checking it is the dialog titled `title`.
ModalDriver::Step typeFileName(QString title, QString path) {
  return [title = std::move(title), path = std::move(path)](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    auto* name = modal.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (dialog == nullptr || name == nullptr) {
      ADD_FAILURE() << "expected a file dialog with a file name field, got "
                    << modal.metaObject()->className();
      modal.close();
      return;
    }
    EXPECT_EQ(dialog->windowTitle(), title);
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "Enter in the file name field did not accept " << path.toStdString();
      dialog->reject();
    }
  };
}

/// Closes the window the way `how` names, as a user would.
void closeBy(const std::string& how, QWidget& form) {
  if (how == "Close button") {
    QTest::mouseClick(button(form, "buttonClose"), Qt::LeftButton);
  } else if (how == "Esc") {
    QTest::keyClick(button(form, "buttonGO"), Qt::Key_Escape);  // from a button up to the window
  } else if (how == "frame close button") {
    QCloseEvent close;  // what the window system sends for the frame's close button
    QApplication::sendEvent(form.windowHandle(), &close);
  } else {
    FAIL() << "unknown way of closing: " << how;
  }
}

const char* const kWaysToClose[] = {"Close button", "Esc", "frame close button"};

void showForm(QWidget& form) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
}

// ---------------------------------------------------------------------------

TEST(MyFormLayout, NamesTextsAndTabOrder) {
  Dravik::MyForm form;
  EXPECT_EQ(form.objectName(), "MyForm");
  EXPECT_EQ(form.windowTitle(), "MyForm");
  const QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  QPushButton* go = button(form, "buttonGO");
  QPushButton* close = button(form, "buttonClose");
  ASSERT_NE(go, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(go->text(), "GO");
  EXPECT_EQ(close->text(), "Close");
  EXPECT_TRUE(go->isEnabled());
  EXPECT_TRUE(close->isEnabled());
  QCheckBox* table = tableBox(form);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->text(), "Also save the results table as CSV");
  EXPECT_FALSE(table->isChecked()) << "unchecked at first";
  EXPECT_TRUE(table->isEnabled());
  QCheckBox* model = modelBox(form);
  QCheckBox* workbook = workbookBox(form);
  QLineEdit* missing = missingField(form);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(workbook, nullptr);
  ASSERT_NE(missing, nullptr);
  ASSERT_NE(missingLabel(form), nullptr);
  EXPECT_EQ(model->text(), "Also save the conversion as a model");
  EXPECT_EQ(workbook->text(), "Also save the results as an Excel workbook");
  EXPECT_EQ(missingLabel(form)->text(), "Missing values:");
  EXPECT_EQ(missingLabel(form)->buddy(), missing);
  EXPECT_FALSE(model->isChecked());
  EXPECT_FALSE(workbook->isChecked());
  EXPECT_TRUE(missing->text().isEmpty()) << "empty at first";

  showForm(form);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), go) << "GO comes first in the tab order";
  QTest::keyClick(go, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), close);
  QTest::keyClick(close, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table);
  QTest::keyClick(table, Qt::Key_Space);
  EXPECT_TRUE(table->isChecked()) << "the space bar checks it";
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), model);
  QTest::keyClick(model, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), workbook);
  QTest::keyClick(workbook, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), missing);
  QTest::keyClicks(missing, "NA,-999");
  EXPECT_EQ(missing->text(), "NA,-999");
  QTest::keyClick(missing, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), go)
      << "only the buttons, the boxes and the field take the focus";
}

// The design places the controls in pixels of a font with a 6 x 12 character
// cell, scaled by the window's own font; layouts hold them, so at every font
// size each text fits and the window grows with its content.
TEST(MyFormLayout, EveryTextFitsAtAnyFontSize) {
  const QFont standard = QApplication::font();
  QSize clientAt[3];
  for (int factor = 1; factor <= 3; ++factor) {
    SCOPED_TRACE("font size factor " + std::to_string(factor));
    QFont font = standard;
    if (factor > 1) font.setPixelSize(factor * QFontMetrics(standard).height());
    QApplication::setFont(font);
    Dravik::MyForm form;
    QApplication::setFont(standard);
    const QFontMetrics metrics(form.font());
    const double sx = metrics.averageCharWidth() / 6.0;
    const double sy = metrics.height() / 12.0;
    showForm(form);
    EXPECT_GE(form.width(), qRound(284 * sx)) << "never smaller than the design";
    EXPECT_GE(form.height(), qRound(262 * sy));
    QPushButton* go = button(form, "buttonGO");
    QPushButton* close = button(form, "buttonClose");
    QCheckBox* table = tableBox(form);
    for (QWidget* control :
         {static_cast<QWidget*>(go), static_cast<QWidget*>(close), static_cast<QWidget*>(table),
          static_cast<QWidget*>(modelBox(form)), static_cast<QWidget*>(workbookBox(form)),
          static_cast<QWidget*>(missingLabel(form)), static_cast<QWidget*>(missingField(form))}) {
      SCOPED_TRACE(control->objectName().toStdString());
      EXPECT_GE(control->width(), control->sizeHint().width()) << "its text is clipped";
      EXPECT_GE(control->height(), control->sizeHint().height());
      EXPECT_TRUE(form.rect().contains(control->geometry())) << "it lies inside the window";
    }
    EXPECT_GE(go->width(), qRound(75 * sx));
    EXPECT_EQ(go->y(), close->y()) << "GO and Close on one row";
    EXPECT_LT(go->geometry().right(), close->x()) << "GO left of Close";
    EXPECT_GE(table->y(), go->geometry().bottom()) << "the box below the buttons";
    EXPECT_GT(modelBox(form)->y(), table->geometry().bottom()) << "the boxes one under another";
    EXPECT_GT(workbookBox(form)->y(), modelBox(form)->geometry().bottom());
    EXPECT_GT(missingField(form)->y(), workbookBox(form)->geometry().bottom());
    EXPECT_LT(missingLabel(form)->geometry().right(), missingField(form)->x())
        << "the label left of its field";
    EXPECT_EQ(go->pos(), QPoint(qRound(39 * sx), qRound(97 * sy))) << "GO where the design has it";
    clientAt[factor - 1] = form.size();
  }
  EXPECT_GT(clientAt[2].width(), 2 * clientAt[0].width()) << "a larger font, a larger window";
  EXPECT_GT(clientAt[2].height(), 2 * clientAt[0].height());
}

/// The translations for `locale` installed while it lives, removed after.
class Translated {
 public:
  explicit Translated(const QLocale& locale)
      : found(Dravik::installTranslations(*QCoreApplication::instance(), locale)) {}
  ~Translated() {
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
  Translated(const Translated&) = delete;
  Translated& operator=(const Translated&) = delete;
  const bool found;
};

// The window's own texts follow the system's language, and so do Qt's own
// buttons and dialogs; the texts the window's users know by name (GO, Close,
// the Japanese titles of the file dialogs, the saved line) stay as they are.
TEST(MyFormLanguage, JapaneseOnAJapaneseSystemEnglishOtherwise) {
  const struct {
    QLocale locale;
    bool translated;
    const char* tableBox;
    const char* modelBox;
    const char* workbookBox;
    const char* missingLabel;
    const char* yes;         // Qt's own button in the question whether to stop a run
    const char* openButton;  // Qt's file dialog
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), false,
       "Also save the results table as CSV", "Also save the conversion as a model",
       "Also save the results as an Excel workbook", "Missing values:", "&Yes", "&Open"},
      {QLocale(QLocale::German, QLocale::Germany), false, "Also save the results table as CSV",
       "Also save the conversion as a model", "Also save the results as an Excel workbook",
       "Missing values:", nullptr, nullptr},
      {QLocale(QLocale::Japanese, QLocale::Japan), true, "結果の表を CSV でも保存する",
       "変換をモデルとしても保存する", "結果を Excel ブックでも保存する", "欠損値:", "はい(&Y)",
       "開く(&O)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    const Translated translated(c.locale);
    EXPECT_EQ(translated.found, c.translated);
    Scratch scratch("sample_age_sex.txt");
    ScriptedForm form;
    showForm(form);
    EXPECT_EQ(button(form, "buttonGO")->text(), "GO");
    EXPECT_EQ(button(form, "buttonClose")->text(), "Close");
    EXPECT_EQ(tableBox(form)->text(), QString::fromUtf8(c.tableBox));
    EXPECT_EQ(modelBox(form)->text(), QString::fromUtf8(c.modelBox));
    EXPECT_EQ(workbookBox(form)->text(), QString::fromUtf8(c.workbookBox));
    EXPECT_EQ(missingLabel(form)->text(), QString::fromUtf8(c.missingLabel));
    EXPECT_TRUE(missingField(form)->toolTip().contains(QStringLiteral("NA,-999")));
    for (QWidget* control :
         {static_cast<QWidget*>(tableBox(form)), static_cast<QWidget*>(modelBox(form)),
          static_cast<QWidget*>(workbookBox(form)), static_cast<QWidget*>(missingLabel(form))}) {
      SCOPED_TRACE(control->objectName().toStdString());
      EXPECT_GE(control->width(), control->sizeHint().width()) << "it fits";
    }
    if (c.yes != nullptr) {
      QMessageBox question(QMessageBox::Question, QString(), QString(),
                           QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
      QFileDialog dialog;
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      const auto* box = dialog.findChild<QDialogButtonBox*>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->button(QDialogButtonBox::Open)->text(), QString::fromUtf8(c.openButton));
    }
    // The stage shown during a run: every stage's words are translated, and
    // the variable's number and count take their places in them.
    for (const dravik::RunStage stage :
         {dravik::RunStage::ReadingInput, dravik::RunStage::Sections, dravik::RunStage::DataLines,
          dravik::RunStage::Variable, dravik::RunStage::Results, dravik::RunStage::ResultsSaved}) {
      const char* english = dravik::stageWords(stage);
      EXPECT_EQ(QCoreApplication::translate("Dravik::MyForm", english) != english, c.translated)
          << english;
    }
    // ... and so is the stage of saving each file beside the report.
    for (const dravik::OutputFormat* format : dravik::outputFormats()) {
      dravik::RunProgress saving;
      saving.stage = dravik::RunStage::ResultsSaved;
      saving.total = 1;
      saving.saving = format->stageWords;
      const char* english = dravik::stageWords(saving);
      EXPECT_EQ(std::string(english), format->stageWords);
      EXPECT_EQ(QCoreApplication::translate("Dravik::MyForm", english) != english, c.translated)
          << english;
    }
    // ... and so is each file type of the open dialog.
    for (const dravik::FileFilter& filter : dravik::inputFileFilters())
      EXPECT_EQ(
          QCoreApplication::translate("Dravik::MyForm", filter.description) != filter.description,
          c.translated)
          << filter.description;
    dravik::RunProgress where;
    where.stage = dravik::RunStage::Variable;
    where.variable = 1;
    where.variableCount = 9;
    where.done = 3;
    where.total = 100;
    EXPECT_EQ(dravik::progressText(where, QCoreApplication::translate(
                                              "Dravik::MyForm", dravik::stageWords(where.stage))
                                              .toStdString()),
              c.translated ? "変数 2 / 9 3%" : "variable 2 of 9 3%");
    // The file dialogs keep their Japanese titles in every language.
    form.answers = {scratch.input, std::nullopt};
    form.clickGo();
    ASSERT_EQ(form.dialogs.size(), 2u);
    EXPECT_EQ(form.dialogs[0].title, kInputTitle);
    EXPECT_EQ(form.dialogs[1].title, kReportTitle);
  }
}

TEST(MyFormClosing, NoMessageWhileNoReportExists) {
  for (const char* how : kWaysToClose) {
    SCOPED_TRACE(how);
    ScriptedForm form;
    showForm(form);
    closeBy(how, form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.messages.empty());
  }
}

TEST(MyFormRun, CancelledDialogsWriteNothingAndKeepGoEnabled) {
  Scratch scratch("sample_age_sex.txt");
  const struct {
    const char* what;
    std::deque<std::optional<QString>> answers;
  } cases[] = {
      {"input dialog cancelled", {std::nullopt}},
      {"report dialog cancelled", {scratch.input, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedForm form;
    showForm(form);
    form.answers = c.answers;
    form.clickGo();
    EXPECT_TRUE(form.answers.empty()) << "every scripted dialog was shown";
    EXPECT_TRUE(button(form, "buttonGO")->isEnabled());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.messages.empty());
    EXPECT_FALSE(QFile::exists(scratch.report));

    // GO again starts over from the input dialog.
    form.answers = {std::nullopt};
    form.clickGo();
    ASSERT_EQ(form.dialogs.size(), c.answers.size() + 1);
    EXPECT_EQ(form.dialogs.back().title, kInputTitle);

    closeBy("Close button", form);
    EXPECT_TRUE(form.messages.empty());
  }
}

TEST(MyFormRun, DialogsAreSetUpForTheInputFormsAndTextReports) {
  Scratch scratch("sample_age_sex.txt");
  ScriptedForm form;
  form.answers = {scratch.input, std::nullopt};
  form.clickGo();
  ASSERT_EQ(form.dialogs.size(), 2u);
  const SeenDialog& input = form.dialogs[0];
  const SeenDialog& report = form.dialogs[1];
  EXPECT_EQ(input.title, kInputTitle);
  EXPECT_EQ(report.title, kReportTitle);
  // The open dialog lists every input form, together first, and all files.
  EXPECT_EQ(input.nameFilters,
            QStringList({"Data files (*.csv *.tsv *.xlsx *.sav *.zsav *.dta *.txt)",
                         "CSV files (*.csv *.tsv)", "Excel workbooks (*.xlsx)",
                         "SPSS files (*.sav *.zsav)", "Stata files (*.dta)", "Text files (*.txt)",
                         "All files (*)"}));
  EXPECT_EQ(report.nameFilters, QStringList{"Text File (*.txt)"});
  for (const SeenDialog* d : {&input, &report}) {
    EXPECT_EQ(d->initialName, "");
    EXPECT_TRUE(d->goEnabled) << "GO is disabled only once the report exists";
  }
  EXPECT_EQ(input.acceptMode, QFileDialog::AcceptOpen);
  EXPECT_EQ(input.fileMode, QFileDialog::ExistingFile);
  EXPECT_EQ(report.acceptMode, QFileDialog::AcceptSave);
}

// A run that gets past both dialogs closes the window when it ends; the report
// is complete on disk before the message names it.
TEST(MyFormRun, FinishedRunsCloseTheWindowAndNameTheReport) {
  const struct {
    const char* fixture;
    const char* reportEnd;
    const char* stop;  // the line under the saved line that says why the run stopped
  } cases[] = {
      {"sample_age_sex.txt",
       "  -1.34164         M\r\n   0.44721         F\r\n"
       "   1.34164         F\r\n  -0.44721         M\r\n",
       nullptr},
      {"stop_code_out_of_range.txt",
       "\r\nThe value read is Out of the range.\r\nitem = 1,  X[2] = 4\r\n",
       "stop_code_out_of_range.txt:10: stopped at a code out of range: variable 1 (grade) has the "
       "code 4 in case 2, outside the range 1 to 3 of its categories; the report ends with the "
       "variable and case that hold it"},
      {"stop_empty_category.txt",
       "\r\nNot used category...\r\nsum = 0, for item = 2, category = 3\r\n",
       "stop_empty_category.txt:7: stopped at a category without cases: variable 2 (region) has no "
       "case in category 3 of its 3 categories; the report ends with the empty categories of the "
       "variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Scratch scratch(c.fixture);
    ScriptedForm form;
    form.report = scratch.report;
    showForm(form);
    form.answers = {scratch.input, scratch.report};
    form.clickGo();

    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(button(form, "buttonGO")->isEnabled());
    ASSERT_EQ(form.messages.size(), 1u);
    const SeenMessage& saved = form.messages[0];
    EXPECT_EQ(saved.text, scratch.report + " was saved." +
                              (c.stop ? "\n" + QString::fromUtf8(c.stop) : QString()));
    EXPECT_EQ(saved.title, kProgramName);
    EXPECT_EQ(saved.icon, QMessageBox::NoIcon);
    EXPECT_EQ(saved.buttons, QMessageBox::Ok);
    EXPECT_TRUE(saved.windowVisible) << "the message comes while the window closes";

    const QByteArray report = contents(scratch.report);
    EXPECT_EQ(saved.reportOnDisk, report) << "the report was closed before the message";
    EXPECT_TRUE(report.startsWith("Data file..." + scratch.input.toUtf8() + "\r\n"));
    EXPECT_TRUE(report.endsWith(c.reportEnd)) << report.toStdString();
    EXPECT_FALSE(QFile::exists(scratch.dir.filePath(QStringLiteral("report.csv"))))
        << "no table while the box is unchecked";
  }
}

// With the box checked, a completed run also saves the results table next to
// the report, and the closing message names it on a second line; a stopped
// run saves none.
TEST(MyFormRun, TheCheckedBoxSavesTheTableNextToTheReport) {
  const struct {
    const char* fixture;
    bool completes;
  } cases[] = {{"sample_age_sex.txt", true}, {"stop_empty_category.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Scratch scratch(c.fixture);
    const QString table = scratch.dir.filePath(QStringLiteral("report.csv"));
    ScriptedForm form;
    showForm(form);
    QTest::mouseClick(tableBox(form), Qt::LeftButton);
    ASSERT_TRUE(tableBox(form)->isChecked());
    form.answers = {scratch.input, scratch.report};
    form.clickGo();

    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 1u);
    if (!c.completes) {
      // The report's line, then why the run stopped: no table is named.
      EXPECT_TRUE(form.messages[0].text.startsWith(scratch.report + " was saved.\n"))
          << form.messages[0].text.toStdString();
      EXPECT_FALSE(form.messages[0].text.contains(table));
      EXPECT_FALSE(QFile::exists(table));
      continue;
    }
    EXPECT_EQ(form.messages[0].text, scratch.report + " was saved.\n" + table + " was saved.");
    EXPECT_EQ(contents(table),
              "\xEF\xBB\xBF"
              "age-0,sex-0\r\n-1.3416407864998738,M\r\n0.4472135954999579,F\r\n"
              "1.3416407864998738,F\r\n-0.4472135954999579,M\r\n");
  }
}

/// The batch command run on `input` with `options`, its report at `report`.
testsupport::CommandResult convertCommand(std::vector<std::string> options, const QString& input,
                                          const QString& report) {
  const testsupport::TempDir cwd;
  options.push_back(input.toStdString());
  options.push_back(report.toStdString());
  return testsupport::convert(cwd, options);
}

/// The batch command's options that ask for what the window's boxes and field
/// ask for, its files named as the window names them beside `report`.
std::vector<std::string> batchOptions(const QString& report, bool table, bool model, bool workbook,
                                      const QString& missing) {
  const std::string base = report.chopped(4).toStdString();  // without ".txt"
  std::vector<std::string> options;
  if (table) options.insert(options.end(), {"--csv", base + ".csv", "--csv-encoding", "utf-8-bom"});
  if (model) options.insert(options.end(), {"--save-model", base + ".model.json"});
  if (workbook) options.insert(options.end(), {"--xlsx", base + ".xlsx"});
  if (!missing.isEmpty()) options.push_back("--na-values=" + missing.toStdString());
  return options;
}

/// The batch command's lines on standard error, without its name.
QStringList commandLines(const std::string& err) {
  QStringList lines = QString::fromStdString(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines) line.remove(0, QStringLiteral("dravik-convert: ").size());
  return lines;
}

/// Checks the boxes and fills the field as a user would.
void chooseOptions(ScriptedForm& form, bool table, bool model, bool workbook,
                   const QString& missing) {
  if (table) QTest::mouseClick(tableBox(form), Qt::LeftButton);
  if (model) QTest::mouseClick(modelBox(form), Qt::LeftButton);
  if (workbook) QTest::mouseClick(workbookBox(form), Qt::LeftButton);
  QTest::keyClicks(missingField(form), missing);
  ASSERT_EQ(missingField(form)->text(), missing);
}

// The options save what the batch command's --csv, --save-model, --xlsx and
// --na-values save for the same input: the same report, table and model, byte
// for byte, and a workbook with the same cells, each beside the report under
// its name. The closing message names every file, then the summary of the
// values read as missing in the batch command's words. Unchecked boxes and an
// empty field give the report alone, as the command without options does.
TEST(MyFormRun, OptionsSaveWhatTheBatchCommandSaves) {
  const struct {
    const char* fixture;
    bool table, model, workbook;
    const char* missing;  // the field's text
    const char* summary;  // the closing message's last line, or nullptr
  } cases[] = {
      {"sample_age_sex.txt", false, false, false, "", nullptr},
      {"sample_age_sex.txt", false, true, false, "", nullptr},
      {"sample_age_sex.txt", false, false, true, "", nullptr},
      {"missing_values_marked.txt", true, true, true, "NA,-999",
       "warning: missing_values_marked.txt: 4 values were read as missing, in 3 variables"},
      // The list is read as the command reads it: the empty item is dropped.
      {"missing_values_marked.txt", false, false, false, "NA,,-999",
       "warning: missing_values_marked.txt: 4 values were read as missing, in 3 variables"},
      {"missing_values_marked.txt", true, false, true, "NA",
       "warning: missing_values_marked.txt: 3 values were read as missing, in 2 variables"},
  };
  for (const auto& c : cases) {
    const QString missing = QString::fromUtf8(c.missing);
    SCOPED_TRACE(std::string(c.fixture) + " table " + std::to_string(c.table) + " model " +
                 std::to_string(c.model) + " workbook " + std::to_string(c.workbook) +
                 " missing '" + c.missing + "'");
    Scratch scratch(c.fixture);
    ScriptedForm form;
    showForm(form);
    chooseOptions(form, c.table, c.model, c.workbook, missing);
    form.answers = {scratch.input, scratch.report};
    form.clickGo();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 1u);

    QStringList files{QStringLiteral("report.txt")};
    if (c.table) files << QStringLiteral("report.csv");
    if (c.model) files << QStringLiteral("report.model.json");
    if (c.workbook) files << QStringLiteral("report.xlsx");
    QStringList expected;
    for (const QString& file : files) expected << scratch.dir.filePath(file) + " was saved.";
    if (c.summary != nullptr) expected << QString::fromUtf8(c.summary);
    EXPECT_EQ(form.messages[0].text.toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(form.messages[0].icon, QMessageBox::NoIcon);
    QStringList onDisk = QDir(scratch.dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList wanted = files;
    wanted << QString::fromLatin1(c.fixture);
    onDisk.sort();
    wanted.sort();
    EXPECT_EQ(onDisk, wanted) << "the named files and the input, nothing else";

    // The batch command, with the same input and options, into a folder of its own.
    const testsupport::TempDir batchDir;
    const QString batchReport = QString::fromStdString((batchDir / "report.txt").string());
    const testsupport::CommandResult batch =
        convertCommand(batchOptions(batchReport, c.table, c.model, c.workbook, missing),
                       scratch.input, batchReport);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(commandLines(batch.err),
              c.summary != nullptr ? QStringList{QString::fromUtf8(c.summary)} : QStringList{})
        << "the same summary on the command's standard error";
    for (const QString& file : files) {
      SCOPED_TRACE(file.toStdString());
      const QByteArray mine = contents(scratch.dir.filePath(file));
      ASSERT_FALSE(mine.isEmpty());
      if (file.endsWith(QStringLiteral(".xlsx"))) {
#ifdef XLSX_SAME_CELLS
        const std::string compare = std::string(DRAVIK_PYTHON3 " " XLSX_SAME_CELLS " '") +
                                    scratch.dir.filePath(file).toStdString() + "' '" +
                                    (batchDir / file.toStdString()).string() + "'";
        EXPECT_EQ(std::system(compare.c_str()), 0) << "the workbooks hold different cells";
#else
        EXPECT_TRUE(mine.startsWith("PK\x03\x04")) << "a zip archive, as a workbook is";
#endif
        continue;
      }
      EXPECT_EQ(mine.toStdString(), testsupport::readBytes(batchDir / file.toStdString()));
    }
  }
}

/// An input whose results have more columns than a worksheet holds: two
/// variables of 8,193 categories and a numeric one, 16,385 columns.
void writeTooWideInput(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray text = "/\n3\n/\na b c\n/\n8193 8193 1\n/\n1 1 1\n/\n";
  ASSERT_EQ(file.write(text), text.size());
}

// A run that fails or stops names no file but a whole report in its closing
// message, and saves nothing beside the report unless only the last file
// failed (the model, saved after the table and the workbook). A workbook the
// results cannot fit into is refused, in the batch command's words, before the
// report is created. Each failure is shown as the batch command words it.
TEST(MyFormRun, FailedOrStoppedRunsSaveAndNameNoOtherFile) {
  const struct {
    const char* what;
    const char* fixture;  // nullptr: the input too wide for a workbook
    bool fails;           // a failure shown before the window closes
    bool reportWhole;
    const char* folder;  // made a folder before the run, or nullptr
    QStringList alsoOnDisk;
  } cases[] = {
      {"malformed input", "malformed_count_line.txt", true, false, nullptr, {}},
      {"stopped by a rule", "stop_empty_category.txt", false, true, nullptr, {}},
      {"too many columns for a workbook", nullptr, true, false, nullptr, {}},
      // A model file that cannot replace what stands at its name is refused
      // before the run, so neither the report nor any other file is written.
      {"a model that cannot be saved", "sample_age_sex.txt", true, false, "report.model.json", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch(c.fixture != nullptr ? c.fixture : "sample_age_sex.txt");
    if (c.fixture == nullptr) {
      QFile::remove(scratch.input);
      writeTooWideInput(scratch.input);
    }
    if (c.folder != nullptr) {
      ASSERT_TRUE(QDir(scratch.dir.path()).mkdir(c.folder));
    }
    ScriptedForm form;
    showForm(form);
    chooseOptions(form, true, true, true, QStringLiteral("NA"));
    form.answers = {scratch.input, scratch.report};
    form.clickGo();
    ASSERT_EQ(form.messages.size(), 1u);
    QStringList onDisk = QDir(scratch.dir.path()).entryList(QDir::Files | QDir::Hidden);
    onDisk.sort();
    QStringList wanted{QFileInfo(scratch.input).fileName()};
    // Refused before the run: a model that cannot be saved, a workbook too wide.
    const bool refusedBeforeTheReport = c.folder != nullptr || c.fixture == nullptr;
    if (!refusedBeforeTheReport) wanted << QStringLiteral("report.txt");
    wanted << c.alsoOnDisk;
    wanted.sort();
    EXPECT_EQ(onDisk, wanted) << "the input, the report and what was saved before a failure";
    if (c.fails) {
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.messages[0].icon, QMessageBox::Warning);
      const QString failure = form.messages[0].text;
      if (c.fixture == nullptr) {
        EXPECT_TRUE(failure.startsWith("cannot write the workbook \"" +
                                       scratch.dir.filePath(QStringLiteral("report.xlsx")) +
                                       "\": the results have 1 cases and 16385 columns"))
            << failure.toStdString();
      }
      closeBy("Close button", form);
      // A run refused before its report was created has nothing to say on closing.
      ASSERT_EQ(form.messages.size(), refusedBeforeTheReport ? 1u : 2u);
      // The batch command, asked for the same files, fails with the same
      // words, but for advice that names its option where the window names
      // its check box.
      const testsupport::CommandResult batch =
          convertCommand(batchOptions(scratch.report, true, true, true, QStringLiteral("NA")),
                         scratch.input, scratch.report);
      EXPECT_EQ(batch.status, 2);
      ASSERT_FALSE(commandLines(batch.err).isEmpty()) << batch.err;
      QString batchWords = commandLines(batch.err).front();
      batchWords.replace(
          QStringLiteral("Save the table with --csv instead, which has no such limit."),
          QStringLiteral("Check \"Also save the results table as CSV\" instead: a CSV table has "
                         "no such limit."));
      EXPECT_EQ(failure.toStdString(), batchWords.toStdString());
    }
    EXPECT_FALSE(form.isVisible());
    const QString closing = form.messages.back().text;
    EXPECT_EQ(closing.count(QStringLiteral(" was saved.")), c.reportWhole ? 1 : 0)
        << closing.toStdString();
    if (c.reportWhole) {
      EXPECT_TRUE(closing.startsWith(scratch.report + " was saved.\n")) << closing.toStdString();
    }
  }
}

// Advice that names an option in the batch command's words names the window's
// control instead, in the window's language: a field that looks like a
// missing-value mark points to the "Missing values:" field, a text that a
// spreadsheet takes for a formula to the workbook's check box. The rest of
// the message is the batch command's.
TEST(MyFormRun, AdviceNamesTheWindowsControlsInItsLanguage) {
  QTemporaryDir dir;
  const QString formulas = dir.filePath(QStringLiteral("formulas.txt"));
  {
    QFile file(formulas);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("/\n1\n/\nid\n/\n0\n/\n=1+1\nA2\n/\n");
  }
  const struct {
    QLocale locale;
    const char* missingAdvice;
    const char* formulaAdvice;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates),
       "; enter the texts that mark a missing value under \"Missing values:\"",
       "; check \"Also save the results as an Excel workbook\" for a workbook that keeps it as "
       "text"},
      {QLocale(QLocale::Japanese, QLocale::Japan),
       "; 欠損値を表す文字列を「欠損値:」に入力してください",
       "; 文字列のまま保つ Excel ブックには「結果を Excel "
       "ブックでも保存する」をオンにしてください"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    const Translated translated(c.locale);
    {
      // "NA" in a numeric field, with no marks given.
      Scratch scratch("missing_values_marked.txt");
      ScriptedForm form;
      showForm(form);
      form.answers = {scratch.input, scratch.report};
      form.clickGo();
      ASSERT_GE(form.messages.size(), 1u);
      const testsupport::CommandResult batch =
          convertCommand({}, scratch.input, scratch.dir.filePath(QStringLiteral("batch.txt")));
      ASSERT_FALSE(commandLines(batch.err).isEmpty()) << batch.err;
      const QString batchLine = commandLines(batch.err).front();
      const QString batchAdvice = QStringLiteral("; mark missing values with --na-values");
      ASSERT_TRUE(batchLine.endsWith(batchAdvice)) << batchLine.toStdString();
      EXPECT_EQ(form.messages[0].text.toStdString(),
                batchLine.chopped(batchAdvice.size()).toStdString() + c.missingAdvice);
      closeBy("Close button", form);
    }
    {
      QTemporaryDir out;
      ScriptedForm form;
      showForm(form);
      chooseOptions(form, true, false, false, QString());
      form.answers = {formulas, out.filePath(QStringLiteral("report.txt"))};
      form.clickGo();
      ASSERT_EQ(form.messages.size(), 1u);
      const QStringList lines = form.messages[0].text.split(QLatin1Char('\n'));
      ASSERT_EQ(lines.size(), 3) << form.messages[0].text.toStdString();
      EXPECT_EQ(lines[2].toStdString(),
                std::string("warning: formulas.txt:8: variable 1 (id): the text \"=1+1\" is in "
                            "the CSV table as it is, and a spreadsheet that opens the table takes "
                            "it for a formula") +
                    c.formulaAdvice);
    }
  }
}

// A file given to the window (on the command line, or dropped on it) is the
// input of a run that goes straight to the report's dialog, as GO's run with
// the input dialog answered by it; the next GO asks for the input again. A
// name with Japanese characters is read as any other.
TEST(MyFormRun, AGivenFileIsTheInputAndTheReportDialogComesFirst) {
  for (const char* how : {"given", "dropped"}) {
    SCOPED_TRACE(how);
    Scratch scratch("sample_age_sex.txt");
    const QString input = scratch.dir.filePath(QString::fromUtf8("調査 データ.txt"));
    ASSERT_TRUE(QFile::rename(scratch.input, input));
    ScriptedForm form;
    form.report = scratch.report;
    showForm(form);
    QSignalSpy ended(&form, &Dravik::MyForm::runEnded);
    // The report's dialog cancelled first: GO is enabled again, and asks for the input.
    form.answers = {std::nullopt};
    if (std::string(how) == "given") {
      form.openWith(input);
    } else {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(input)});
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&form, &enter);
      EXPECT_TRUE(enter.isAccepted()) << "one local file is taken";
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&form, &drop);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
    ASSERT_EQ(form.dialogs.size(), 1u);
    EXPECT_EQ(form.dialogs[0].title, kReportTitle);
    EXPECT_TRUE(button(form, "buttonGO")->isEnabled());
    form.answers = {std::nullopt};
    form.clickGo();
    ASSERT_EQ(form.dialogs.size(), 2u);
    EXPECT_EQ(form.dialogs[1].title, kInputTitle);

    // Given again, and the report chosen: the run converts the file given.
    form.answers = {scratch.report};
    form.openWith(input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 2; }, 60000));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].text, scratch.report + " was saved.");
    // The batch command's report of the same file, its name (in code page 932) included.
    const QString batchReport = scratch.dir.filePath(QStringLiteral("batch.txt"));
    EXPECT_EQ(convertCommand({}, input, batchReport).status, 0);
    EXPECT_EQ(contents(scratch.report), contents(batchReport));
  }
  // Two files, or a run under way, are not taken.
  Scratch scratch("sample_age_sex.txt");
  ScriptedForm form;
  showForm(form);
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(scratch.input), QUrl::fromLocalFile(scratch.report)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(form.dialogs.empty());
}

// A table that cannot replace what stands at its name is refused before the
// run, in the batch command's words: no report is created, no temporary table
// is left, and closing the window names no saved file.
TEST(MyFormRun, ATableThatCannotBeSavedIsRefusedBeforeTheRun) {
  Scratch scratch("sample_age_sex.txt");
  // The report's name with .csv is a folder: the table cannot replace it.
  ASSERT_TRUE(QDir(scratch.dir.path()).mkdir(QStringLiteral("report.csv")));
  ScriptedForm form;
  showForm(form);
  tableBox(form)->setChecked(true);
  form.answers = {scratch.input, scratch.report};
  form.clickGo();
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(form.messages[0].text.startsWith("cannot replace the results table"))
      << form.messages[0].text.toStdString();
  EXPECT_TRUE(form.isVisible());
  closeBy("Close button", form);
  EXPECT_EQ(form.messages.size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(scratch.report));
  EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "only the input: no report and no temporary table";
}

// The run's warnings follow the saved line, one line per kind, worded as the
// batch command words them; the report is what it would be without them.
TEST(MyFormRun, WarningsFollowTheSavedLine) {
  const auto extraFields = [](int line) {
    return QStringLiteral(
               ":%1: line %1 has 3 fields; 2 variables are declared: the fields after variable 2 "
               "(title) were not read (a blank, tab, comma, slash or ideographic space inside a "
               "text splits it in two)")
        .arg(line);
  };
  {
    Scratch scratch("warnings_films.txt");
    ScriptedForm form;
    form.report = scratch.report;
    showForm(form);
    form.answers = {scratch.input, scratch.report};
    form.clickGo();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].text.toStdString(),
              (scratch.report + " was saved.\n" +
               "warning: warnings_films.txt:12: the data section was closed here by \"/Home "
               "2003\", and the non-empty line after it was not read: any line beginning with "
               "\"/\" closes the data section, so a text at the start of a data line must not "
               "begin with \"/\"\n"
               "warning: warnings_films.txt" +
               extraFields(10))
                  .toStdString());
    EXPECT_EQ(form.messages[0].icon, QMessageBox::NoIcon);
    EXPECT_TRUE(contents(scratch.report).endsWith("   1.41421     Fargo\r\n"));
  }
  // After a failure the warnings found before it come with the saved line,
  // when the window closes.
  Scratch scratch("warning_then_failure.txt");
  ScriptedForm form;
  showForm(form);
  form.answers = {scratch.input, scratch.report};
  form.clickGo();
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(
      form.messages[0].text,
      QStringLiteral("warning_then_failure.txt:10: variable 1 (year): \"x\" is not a number"));
  closeBy("Close button", form);
  ASSERT_EQ(form.messages.size(), 2u);
  EXPECT_EQ(form.messages[1].text.toStdString(),
            (form.messages[0].text + "\nthe report " + scratch.report +
             " is incomplete: it holds the lines written before the failure\n" +
             "warning: warning_then_failure.txt" + extraFields(9))
                .toStdString());
}

// A failure after the report exists is shown and leaves the window open with GO
// disabled; the report, cut short, is closed whenever the window closes, and the
// closing message says it is incomplete, never that it was saved.
TEST(MyFormRun, FailureAfterTheReportExistsKeepsTheWindowOpen) {
  for (const char* how : kWaysToClose) {
    SCOPED_TRACE(how);
    Scratch scratch("malformed_count_line.txt");
    ScriptedForm form;
    form.report = scratch.report;
    showForm(form);
    form.answers = {scratch.input, scratch.report};
    form.clickGo();

    ASSERT_EQ(form.messages.size(), 1u);
    // A copy: closing the window adds a message, which may move the others.
    const SeenMessage failure = form.messages[0];
    EXPECT_EQ(failure.icon, QMessageBox::Warning);
    EXPECT_EQ(failure.title, kProgramName);
    EXPECT_TRUE(failure.text.contains("malformed_count_line.txt")) << failure.text.toStdString();
    EXPECT_TRUE(failure.text.contains(":3:")) << "names the line: " << failure.text.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(button(form, "buttonGO")->isEnabled());
    EXPECT_TRUE(QFile::exists(scratch.report));

    form.clickGo();  // disabled: nothing happens
    EXPECT_EQ(form.dialogs.size(), 2u);

    closeBy(how, form);
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 2u);
    const SeenMessage& closing = form.messages[1];
    EXPECT_EQ(closing.text, failure.text + "\nthe report " + scratch.report +
                                " is incomplete: it holds the lines written before the failure");
    EXPECT_FALSE(closing.text.contains("was saved"));
    EXPECT_EQ(closing.icon, QMessageBox::Warning);
    EXPECT_EQ(closing.title, kProgramName);
    EXPECT_EQ(closing.reportOnDisk, contents(scratch.report));
    EXPECT_TRUE(closing.reportOnDisk.startsWith("Data file..." + scratch.input.toUtf8() + "\r\n"))
        << "what was written before the failure is kept";
  }
}

// Failures before the report exists leave nothing written and GO enabled.
TEST(MyFormRun, FailureBeforeTheReportExistsKeepsGoEnabled) {
  Scratch scratch("sample_age_sex.txt");
  const QByteArray input = contents(scratch.input);
  const QString missingInput = scratch.dir.filePath(QStringLiteral("no_such_input.txt"));
  const QString reportInMissingDir = scratch.dir.filePath(QStringLiteral("no_such_dir/report.txt"));
  const struct {
    const char* what;
    QString input, report;
    QString named;  // the file the message must name
  } cases[] = {
      {"input file missing", missingInput, scratch.report, QStringLiteral("no_such_input.txt")},
      {"report cannot be created", scratch.input, reportInMissingDir,
       QStringLiteral("no_such_dir")},
      {"report is the input file", scratch.input, scratch.input, QStringLiteral("sample_age_sex")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedForm form;
    showForm(form);
    // A missing input ends the attempt before the report dialog is shown.
    form.answers = {c.input, c.report};
    form.clickGo();
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(form.messages[0].text.contains(c.named)) << form.messages[0].text.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(button(form, "buttonGO")->isEnabled());
    EXPECT_EQ(contents(scratch.input), input) << "the input file is untouched";
    EXPECT_FALSE(QFile::exists(scratch.report));

    closeBy("Close button", form);
    EXPECT_EQ(form.messages.size(), 1u) << "no saved message without a report";
  }
  // A run after such a failed attempt is what it would be without it.
  ScriptedForm form;
  showForm(form);
  form.answers = {missingInput, scratch.input, scratch.report};
  form.clickGo();
  form.clickGo();
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(form.messages.size(), 2u);
  EXPECT_EQ(form.messages[1].text, scratch.report + " was saved.");
  EXPECT_EQ(form.messages[1].icon, QMessageBox::NoIcon);
}

// A report whose last lines cannot reach the disk (the device is full) is never
// announced as saved: the write error is shown instead, whether the window's
// closing or the run itself (at a stop rule) closes the report.
TEST(MyFormRun, ReportThatCannotBeWrittenIsNotCalledSaved) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  const struct {
    const char* fixture;
    bool windowClosedByRun;
  } cases[] = {
      {"sample_age_sex.txt", true},           // the window's closing closes the report
      {"stop_code_out_of_range.txt", false},  // the run closes it at the stop rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Scratch scratch(c.fixture);
    ScriptedForm form;
    showForm(form);
    form.answers = {scratch.input, QStringLiteral("/dev/full")};
    form.clickGo();
    EXPECT_EQ(form.isVisible(), !c.windowClosedByRun);
    if (form.isVisible()) closeBy("Close button", form);
    EXPECT_FALSE(form.isVisible());
    // The run's failure when the run closed the report, then the closing message.
    ASSERT_EQ(form.messages.size(), c.windowClosedByRun ? 1u : 2u);
    for (const SeenMessage& message : form.messages) {
      EXPECT_EQ(message.icon, QMessageBox::Warning);
      EXPECT_TRUE(message.text.contains("/dev/full")) << message.text.toStdString();
      EXPECT_FALSE(message.text.contains("was saved."));
    }
    EXPECT_TRUE(form.messages.back().text.endsWith(
        "the report /dev/full is incomplete: it holds the lines written before the failure"))
        << form.messages.back().text.toStdString();
    EXPECT_EQ(form.messages.back().text.count(QStringLiteral("cannot write the report file")), 1)
        << "the write error is said once: " << form.messages.back().text.toStdString();
  }
}

// A report named without an extension is saved as a text file, and the table,
// the model and the workbook beside it follow its name by one rule; a name
// with an extension is kept as it is.
TEST(MyFormRun, TheReportGetsTxtWhenItsNameHasNoExtension) {
  const struct {
    const char* typed;
    const char* report;
    const char* table;
    const char* model;
    const char* workbook;
  } cases[] = {
      {"report", "report.txt", "report.csv", "report.model.json", "report.xlsx"},
      {"report.txt", "report.txt", "report.csv", "report.model.json", "report.xlsx"},
      {"results.out", "results.out", "results.csv", "results.model.json", "results.xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Scratch scratch("sample_age_sex.txt");
    const QString report = scratch.dir.filePath(QString::fromLatin1(c.report));
    const QString table = scratch.dir.filePath(QString::fromLatin1(c.table));
    const QString model = scratch.dir.filePath(QString::fromLatin1(c.model));
    const QString workbook = scratch.dir.filePath(QString::fromLatin1(c.workbook));
    ScriptedForm form;
    showForm(form);
    tableBox(form)->setChecked(true);
    modelBox(form)->setChecked(true);
    workbookBox(form)->setChecked(true);
    form.answers = {scratch.input, scratch.dir.filePath(QString::fromLatin1(c.typed))};
    form.clickGo();
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].text, report + " was saved.\n" + table + " was saved.\n" + model +
                                         " was saved.\n" + workbook + " was saved.");
    EXPECT_TRUE(contents(report).endsWith("  -0.44721         M\r\n"));
    for (const QString& file : {table, model, workbook})
      EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::Files).size(), 5)
        << "the input, the report, the table, the model and the workbook, nothing under the "
           "typed name";
  }
}

/// Writes an input whose run takes seconds however fast the machine: an id and
/// five categorical variables of 250 categories with equal counts (2,500
/// cases), each of whose decompositions is the literal solver's slowest case
/// (about a second each on an idle machine), while the input and the report
/// stay small. The run reports its progress within each decomposition.
void writeLongInput(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  constexpr int kVariables = 5;
  constexpr int kCategories = 250;
  constexpr int kCases = 2500;
  QByteArray text = "long run\n/\n" + QByteArray::number(kVariables + 1) + "\n/\nid";
  for (int k = 0; k < kVariables; ++k) text += " g" + QByteArray::number(k);
  text += "\n/\n0";
  for (int k = 0; k < kVariables; ++k) text += ' ' + QByteArray::number(kCategories);
  text += "\n/\n";
  for (int i = 0; i < kCases; ++i) {
    text += "C" + QByteArray::number(i);
    for (int k = 0; k < kVariables; ++k)
      text += ' ' + QByteArray::number((i + 37 * k) % kCategories + 1);
    text += '\n';
  }
  text += "/\n";
  ASSERT_EQ(file.write(text), text.size());
}

// The run goes on its own thread: the window takes events during it, shows
// where the run stands once it takes a while, and Close asks whether to stop
// it. "No" lets it go on; "Yes" ends it as an interrupt does: the report keeps
// the lines written so far, no table is saved, and the closing message says
// the run was stopped and the report is incomplete.
TEST(MyFormRun, CloseDuringALongRunAsksAndStopsIt) {
  for (const char* how : kWaysToClose) {
    SCOPED_TRACE(how);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("long.txt"));
    writeLongInput(input);
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    ScriptedForm form;
    form.report = report;
    showForm(form);
    tableBox(form)->setChecked(true);
    form.answers = {input, report};
    form.replies = {QMessageBox::No, QMessageBox::Yes};
    QSignalSpy ended(&form, &Dravik::MyForm::runEnded);
    QTest::mouseClick(button(form, "buttonGO"), Qt::LeftButton);

    auto* bar = form.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* stage = form.findChild<QLabel*>(QStringLiteral("labelStage"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() || ended.count() > 0; }, 60000));
    ASSERT_EQ(ended.count(), 0) << "the run ended before its progress was shown";
    EXPECT_FALSE(button(form, "buttonGO")->isEnabled());
    EXPECT_TRUE(stage->isVisible());
    EXPECT_TRUE(stage->text().endsWith(QString::number(bar->value()) + "%"))
        << stage->text().toStdString();

    closeBy(how, form);  // answered "No": the run goes on
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(form.messages[0].title, kProgramName);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.running());

    closeBy(how, form);  // answered "Yes"
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.messages.size(), 3u);
    const SeenMessage& closing = form.messages[2];
    EXPECT_EQ(closing.icon, QMessageBox::Warning);
    EXPECT_EQ(closing.title, kProgramName);
    EXPECT_EQ(closing.text.toStdString(),
              ("the run was stopped before it ended\nthe report " + report +
               " is incomplete: it holds the lines written before the run was stopped")
                  .toStdString());
    EXPECT_EQ(closing.reportOnDisk, contents(report)) << "the report was closed before";
    EXPECT_TRUE(closing.reportOnDisk.startsWith("Data file..." + input.toUtf8() + "\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the input and the report: no table, nothing temporary";
  }
}

// Qt's own file dialogs and message box, answered as a user would: the path is
// typed into the file name field and confirmed with Enter.
TEST(MyFormRealDialogs, CancelThenRunThroughQtDialogs) {
  Scratch scratch("sample_age_sex.txt");
  Dravik::MyForm form;
  showForm(form);
  QPushButton* go = button(form, "buttonGO");

  {
    ModalDriver cancel({[](QWidget& modal) {
      EXPECT_EQ(modal.windowTitle(), kInputTitle);
      QTest::keyClick(&modal, Qt::Key_Escape);
    }});
    QSignalSpy ended(&form, &Dravik::MyForm::runEnded);
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
    EXPECT_TRUE(cancel.allStepsTaken());
  }
  EXPECT_TRUE(go->isEnabled());
  EXPECT_TRUE(form.isVisible());

  std::optional<SeenMessage> saved;
  ModalDriver run({typeFileName(kInputTitle, scratch.input),
                   typeFileName(kReportTitle, scratch.report), [&](QWidget& modal) {
                     auto* box = qobject_cast<QMessageBox*>(&modal);
                     if (box == nullptr) {
                       ADD_FAILURE() << "expected the saved message";
                       modal.close();
                       return;
                     }
                     saved = describe(*box, form, scratch.report);
                     QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                   }});
  QSignalSpy ended(&form, &Dravik::MyForm::runEnded);
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  EXPECT_TRUE(run.allStepsTaken());
  EXPECT_FALSE(form.isVisible());
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->text, scratch.report + " was saved.");
  EXPECT_EQ(saved->title, kProgramName);
  const QByteArray report = contents(scratch.report);
  EXPECT_EQ(saved->reportOnDisk, report);
  EXPECT_TRUE(report.startsWith("Data file..." + scratch.input.toUtf8() + "\r\n"));
  EXPECT_TRUE(report.endsWith("  -0.44721         M\r\n"));
}

}  // namespace
