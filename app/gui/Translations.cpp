/*
 * Loads Qt's message catalogue and then the program's own, each optional, with only the second
 * deciding the result.
 */
#include "app/gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace Dravik {

bool installTranslations(QCoreApplication& app, const QLocale& locale) {
  // Owned by the application, which outlives every window.
  auto* qt = new QTranslator(&app);
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  auto* own = new QTranslator(&app);
  // A locale of de_AT can be served by dravik_de when there is no dravik_de_AT.
  if (own->load(locale, QStringLiteral("dravik"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
    // Qt searches the translator installed last first, so these texts win over Qt's.
    QCoreApplication::installTranslator(own);
    return true;
  }
  delete own;
  return false;
}

}  // namespace Dravik
