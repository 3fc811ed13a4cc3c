// The window program: shows the main window modally and ends when it closes.
//   dravik [FILE]   FILE, when given, is the input: the window goes straight to
//                   the report's dialog (MyForm::openWith)
#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/gui/MyForm.h"
#include "app/gui/Translations.h"

namespace {

// Qt aborts when it finds no display to open its window on; say so plainly
// instead. A platform chosen explicitly (QT_QPA_PLATFORM or -platform) is left
// to Qt. Only where the window goes to an X11 or Wayland display: Windows and
// macOS always have their own.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
constexpr bool kNeedsDisplayServer = true;
#else
constexpr bool kNeedsDisplayServer = false;
#endif

bool hasDisplay(int argc, char* argv[]) {
  if (!kNeedsDisplayServer) return true;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!hasDisplay(argc, argv)) {
    std::cerr << "dravik: the window program needs a display, and neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set.\n"
                 "To convert a file without a window, run: dravik-convert INPUT REPORT\n";
    return 1;
  }
  QApplication app(argc, argv);
  // What Qt's own options left (QApplication took them out): the program, FILE.
  const QStringList operands = QApplication::arguments().mid(1);
  if (operands.size() > 1) {
    std::cerr << "dravik: one input FILE at most (" << operands.size() << ")\n"
              << "Usage: dravik [FILE]\n";
    return 2;
  }
  // The window's texts and Qt's dialogs in the language of the system.
  Dravik::installTranslations(app, QLocale::system());
  // Released when the window has closed, and also should an error escape exec().
  const auto form = std::make_unique<Dravik::MyForm>();
  // Once the window is shown: exec() starts the event loop.
  if (!operands.isEmpty())
    QTimer::singleShot(0, form.get(), [&form, &operands] { form->openWith(operands.front()); });
  form->exec();
  return 0;
}
