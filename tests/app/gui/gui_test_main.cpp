// Test main for the window: GoogleTest inside a QApplication on the offscreen
// platform (unless a platform is chosen explicitly), so the tests need no
// display. gtest_discover_tests runs this program at build time, outside
// ctest's environment, which is why the platform is chosen here.
//
//   gui_tests [gtest options]      runs the tests
//   gui_tests --screenshot=FILE    saves a picture of the window as FILE (PNG)
//   gui_tests --count-pixels=WINDOW,RRGGBB
//                                  prints how many pixels of the X window WINDOW
//                                  (a number, as xdotool gives it) on the display
//                                  have the colour RRGGBB (hex), for the tests
//                                  of the real program under Xvfb
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstring>
#include <iostream>

#include "app/gui/MyForm.h"

namespace {

int saveScreenshot(const QString& file) {
  Dravik::MyForm form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::cerr << "the window was not shown\n";
    return 1;
  }
  if (!form.grab().save(file, "PNG")) {
    std::cerr << "cannot write " << file.toStdString() << "\n";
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
  const char* const screenshotOption = "--screenshot=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], screenshotOption, std::strlen(screenshotOption)) == 0)
      return saveScreenshot(QString::fromLocal8Bit(argv[i] + std::strlen(screenshotOption)));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
