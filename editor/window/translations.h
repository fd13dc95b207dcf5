#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace partyforge::window {

// The folders that may hold the editor's translations, for the program in programDirectory:
// the install's data folder beside the program folder first, then the build tree's.
QStringList TranslationFolders(const QString& programDirectory);

// Installs on app, for locale, the editor's own translation from the first of
// TranslationFolders that has one, and Qt's own (its standard buttons, the command line's
// help) where Qt's translations are installed; returns whether the editor's own was found.
// Texts stay in English where no translation is found.
bool InstallTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

} // namespace partyforge::window
