#include "state_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace partyforge::window {

namespace {

// Each line of the text file at path, without its end, until visit returns false.
template <typename Visit> void forEachLine(const QString& path, Visit visit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        if (!visit(QString::fromUtf8(file.readLine()).trimmed()))
            return;
    }
}

// A path as the emulators write it, `~` standing for the home folder.
QString expandHome(const QString& path) {
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

void addFolder(QStringList& folders, const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return;
    const QFileInfo info(path);
    if (!info.isDir())
        return;
    const QString canonical = info.canonicalFilePath();
    if (!folders.contains(canonical))
        folders << canonical;
}

void addSnes9xFolders(QStringList& folders) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString legacy = QDir::homePath() + QStringLiteral("/.snes9x");
    // The GTK port reads the first of these that exists (1.55 to 1.62.3 fall back to the
    // legacy folder; 1.63 reads only the first).
    for (const QString& folder : {config + QStringLiteral("/snes9x"), legacy}) {
        const QString file = folder + QStringLiteral("/snes9x.conf");
        if (!QFileInfo::exists(file))
            continue;
        const QString chosen =
            Snes9xSetting(file, QStringLiteral("Files"), QStringLiteral("SaveStateDirectory"));
        addFolder(folders, chosen.isEmpty() ? Snes9xSetting(file, QStringLiteral("Files"),
                                                            QStringLiteral("LastDirectory"))
                                            : expandHome(chosen));
        break;
    }
    addFolder(folders, legacy + QStringLiteral("/savestate"));
}

void addRetroArchFolders(QStringList& folders) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/retroarch");
    QString states = expandHome(RetroArchSetting(config + QStringLiteral("/retroarch.cfg"),
                                                 QStringLiteral("savestate_directory")));
    if (states.isEmpty() || states == QStringLiteral("default"))
        states = config + QStringLiteral("/states");
    addFolder(folders, states);
    // With "Sort Saves States into Folders by Core Name", the core's own subfolder.
    addFolder(folders, states + QStringLiteral("/Snes9x"));
}

} // namespace

QString Snes9xSetting(const QString& path, const QString& section, const QString& key) {
    QString value;
    bool inSection = false;
    forEachLine(path, [&](const QString& line) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            return true;
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.endsWith(QLatin1Char(']')) &&
                        line.mid(1, line.size() - 2).compare(section, Qt::CaseInsensitive) == 0;
            return true;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals < 0 ||
            line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            return true;
        QString text;
        const QString rest = line.mid(equals + 1);
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == QLatin1Char('#')) {
                if (i + 1 >= rest.size() || rest[i + 1] != QLatin1Char('#'))
                    break;
                ++i;
            }
            text += rest[i];
        }
        text = text.trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) &&
            text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        value = text; // the last one counts, as Snes9x reads it
        return true;
    });
    return value;
}

QString RetroArchSetting(const QString& path, const QString& key) {
    QString value;
    forEachLine(path, [&](const QString& line) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals < 0 || line.left(equals).trimmed() != key)
            return true;
        QString text = line.mid(equals + 1).trimmed();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) &&
            text.endsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        value = text;
        return true;
    });
    return value;
}

QStringList StateFolders() {
    QStringList folders;
    addSnes9xFolders(folders);
    addRetroArchFolders(folders);
    return folders;
}

} // namespace partyforge::window
