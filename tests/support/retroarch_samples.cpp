/*
 * Finds the states folder under the path built in as PARTYFORGE_RETROARCH_SAMPLES; when that
 * folder is absent every lookup yields an empty string, which RetroArchStatesMissing turns into a
 * skip reason naming the expected path.
 */
#include "retroarch_samples.h"

#include <QDir>
#include <QFileInfo>

namespace partyforge::test {

namespace {

QString statesFolder() {
    return QDir(QStringLiteral(PARTYFORGE_RETROARCH_SAMPLES)).filePath(QStringLiteral("states"));
}

} // namespace

QString RetroArchStates() {
    const QString folder = statesFolder();
    return QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

QString RetroArchState(const QString& name) {
    const QString folder = RetroArchStates();
    // The name is appended without checking that such a file exists.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

std::string RetroArchStatesMissing() {
    if (!RetroArchStates().isEmpty())
        return {};
    return "the real RetroArch states are not in " + statesFolder().toStdString() +
           " (the CMake setting PARTYFORGE_RETROARCH_SAMPLES names their folder)";
}

} // namespace partyforge::test
