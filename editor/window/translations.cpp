#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace partyforge::window {

QStringList TranslationFolders(const QString& programDirectory) {
    const QDir program(programDirectory);
    return {QDir::cleanPath(program.filePath(QStringLiteral(PARTYFORGE_INSTALLED_TRANSLATIONS))),
            QDir::cleanPath(program.filePath(QStringLiteral(PARTYFORGE_BUILT_TRANSLATIONS)))};
}

bool InstallTranslations(QCoreApplication& app, const QLocale& locale) {
    bool found = false;
    auto* own = new QTranslator(&app);
    for (const QString& folder : TranslationFolders(QCoreApplication::applicationDirPath())) {
        if (own->load(locale, QStringLiteral("partyforge"), QStringLiteral("_"), folder)) {
            found = QCoreApplication::installTranslator(own);
            break;
        }
    }
    if (!found)
        delete own;

    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return found;
}

} // namespace partyforge::window
