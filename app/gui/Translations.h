// The window program in the user's language.
#ifndef APP_GUI_TRANSLATIONS_H
#define APP_GUI_TRANSLATIONS_H

#include <QLocale>

class QCoreApplication;

namespace Dravik {

/// Installs in `app` the translations for `locale`: the window's own texts
/// (built into the program from app/gui/translations) and Qt's, for its
/// dialogs and buttons (from Qt's translations folder, QLibraryInfo). A
/// language without them keeps the English texts. Returns whether the
/// window's own texts were found for `locale`.
bool installTranslations(QCoreApplication& app, const QLocale& locale);

}  // namespace Dravik

#endif  // APP_GUI_TRANSLATIONS_H
