// Test main for the window: GoogleTest inside a QApplication on the offscreen
// platform (unless a platform is chosen explicitly), so the tests need no
// display. gtest_discover_tests runs this program at build time, outside
// ctest's environment, which is why the platform is chosen here.
//
//   gui_tests [gtest options]      runs the tests
//   gui_tests --screenshot=FILE    saves a picture of the window as FILE (PNG)
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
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

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const char* const screenshotOption = "--screenshot=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], screenshotOption, std::strlen(screenshotOption)) == 0)
      return saveScreenshot(QString::fromLocal8Bit(argv[i] + std::strlen(screenshotOption)));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
