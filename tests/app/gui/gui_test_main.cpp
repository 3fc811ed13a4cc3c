// Test main for the window: GoogleTest inside a QApplication on the offscreen
// platform (unless a platform is chosen explicitly), so the tests need no
// display. gtest_discover_tests runs this program at build time, outside
// ctest's environment, which is why the platform is chosen here.
//
//   gui_tests [gtest options]      runs the tests
//   gui_tests --screenshot=FILE    saves a picture of the window as FILE (PNG)
//   gui_tests --screenshot-running=FILE
//                                  the same with the progress row a long run shows
//   gui_tests --screenshot-message=FILE
//                                  a picture of the closing message after a run of
//                                  the sample input through scripted dialogs
//   gui_tests --count-pixels=WINDOW,RRGGBB
//                                  prints how many pixels of the X window WINDOW
//                                  (a number, as xdotool gives it) on the display
//                                  have the colour RRGGBB (hex), for the tests
//                                  of the real program under Xvfb
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iostream>
#include <optional>

#include "app/gui/MyForm.h"

namespace {

bool savePicture(QWidget& widget, const QString& file) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget)) {
    std::cerr << "the window was not shown\n";
    return false;
  }
  if (!widget.grab().save(file, "PNG")) {
    std::cerr << "cannot write " << file.toStdString() << "\n";
    return false;
  }
  return true;
}

int saveScreenshot(const QString& file) {
  Dravik::MyForm form;
  return savePicture(form, file) ? 0 : 1;
}

// The window as a long run shows it, a third of the way through its data
// lines: GO disabled, the progress row shown.
int saveRunningScreenshot(const QString& file) {
  Dravik::MyForm form;
  auto* bar = form.findChild<QProgressBar*>(QStringLiteral("progressBar"));
  auto* stage = form.findChild<QLabel*>(QStringLiteral("labelStage"));
  if (bar == nullptr || stage == nullptr) {
    std::cerr << "the window has no progress row\n";
    return 1;
  }
  form.findChild<QWidget*>(QStringLiteral("buttonGO"))->setEnabled(false);
  bar->setValue(35);
  stage->setText(QStringLiteral("reading the data lines 35%"));
  bar->show();
  stage->show();
  return savePicture(form, file) ? 0 : 1;
}

/// The window with its file dialogs answered (the sample input, a report in a
/// scratch folder) and its closing message saved as a picture.
class PictureForm : public Dravik::MyForm {
 public:
  PictureForm(QString input, QString report, QString picture)
      : answers_{std::move(input), std::move(report)}, picture_(std::move(picture)) {}
  bool saved = false;

 protected:
  std::optional<QString> execFileDialog(QFileDialog&) override {
    if (next_ >= 2) return std::nullopt;
    return answers_[next_++];
  }
  int execMessageBox(QMessageBox& box) override {
    saved = savePicture(box, picture_);
    return QMessageBox::Ok;
  }

 private:
  QString answers_[2];
  int next_ = 0;
  QString picture_;
};

int saveMessageScreenshot(const QString& file) {
  QTemporaryDir dir;
  PictureForm form(QStringLiteral(GUI_TEST_DATA_DIR "/sample_age_sex.txt"),
                   dir.filePath(QStringLiteral("report.txt")), file);
  form.show();
  QSignalSpy ended(&form, &Dravik::MyForm::runEnded);
  QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("buttonGO")), Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 60000) || !form.saved) {
    std::cerr << "the run showed no closing message\n";
    return 1;
  }
  return 0;
}

// The window's pixels as the display shows them now.
int countPixels(const QString& request) {
  const QStringList parts = request.split(QLatin1Char(','));
  bool windowOk = false;
  bool colourOk = false;
  const WId window = parts.size() == 2 ? parts[0].toULongLong(&windowOk) : 0;
  const QRgb colour = parts.size() == 2 ? parts[1].toUInt(&colourOk, 16) : 0;
  if (!windowOk || !colourOk) {
    std::cerr << "usage: gui_tests --count-pixels=WINDOW,RRGGBB\n";
    return 2;
  }
  const QImage image =
      QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(
          QImage::Format_RGB32);
  if (image.isNull()) {
    std::cerr << "cannot grab window " << window << "\n";
    return 1;
  }
  long count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) ++count;
  std::cout << count << "\n";
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const char* const countOption = "--count-pixels=";
  const bool counting =
      argc > 1 && std::strncmp(argv[1], countOption, std::strlen(countOption)) == 0;
  // Counting pixels reads the real display; everything else runs offscreen.
  if (!counting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (counting) return countPixels(QString::fromLocal8Bit(argv[1] + std::strlen(countOption)));
  const struct {
    const char* option;
    int (*save)(const QString&);
  } pictures[] = {{"--screenshot=", saveScreenshot},
                  {"--screenshot-running=", saveRunningScreenshot},
                  {"--screenshot-message=", saveMessageScreenshot}};
  for (int i = 1; i < argc; ++i)
    for (const auto& picture : pictures)
      if (std::strncmp(argv[i], picture.option, std::strlen(picture.option)) == 0)
        return picture.save(QString::fromLocal8Bit(argv[i] + std::strlen(picture.option)));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
