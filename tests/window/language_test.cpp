// The program speaks the user's language: with LANG and LC_ALL set to German, a failure is
// told in German, while the window's own words (caption, menus, tabs, labels) stay as they
// are in every language.

#include "party/party_layout.h"
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace partyforge::window::testing {
namespace {

// Compiles the German locale into dir, for LOCPATH, so that the machine's own locales need
// not hold it; returns false when localedef cannot.
bool MakeGermanLocale(const QTemporaryDir& dir) {
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"),
                     QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    return localedef.waitForFinished(-1) && localedef.exitStatus() == QProcess::NormalExit &&
           QFileInfo(dir.filePath(QStringLiteral("de_DE.UTF-8"))).isDir();
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QTemporaryDir* dir :
             {&locales_, &programDir_, &stateDir_, &homeDir_, &runtimeDir_})
            ASSERT_TRUE(dir->isValid());
        ASSERT_TRUE(MakeGermanLocale(locales_))
            << "localedef cannot make de_DE.UTF-8 (Debian: locales; ./scripts/setup.sh)";
        ASSERT_TRUE(test::CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                      programDir_.filePath(QStringLiteral("Packrelay"))));
        statePath_ = stateDir_.filePath(QStringLiteral("Kurz.000"));
        WriteFile(statePath_, QByteArray(10, 'x'));
    }

    // What the window shows and tells, by object name, when it loads the short state in a
    // process whose locale is locale.
    QMap<QString, QString> run(const QString& locale) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (locale != QStringLiteral("C.UTF-8")) // built into the C library
            environment.insert(QStringLiteral("LOCPATH"), locales_.path());
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name),
                               homeDir_.filePath(QString::fromLatin1(name)));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(WINDOW_LANGUAGE_HELPER_PATH), {programDir_.path(), statePath_});
        EXPECT_TRUE(helper.waitForFinished(-1));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        const QString errors = QString::fromUtf8(helper.readAllStandardError());
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        QMap<QString, QString> shown;
        for (const QString& line : QString::fromUtf8(helper.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            shown.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
        return shown;
    }

    QTemporaryDir locales_;
    QTemporaryDir programDir_;
    QTemporaryDir stateDir_;
    QTemporaryDir homeDir_;
    QTemporaryDir runtimeDir_; // made with mode 0700, as a runtime folder must be
    QString statePath_;
};

TEST_F(LanguageTest, FailureComesInGermanWhileTheWindowsOwnWordsStay) {
    const QMap<QString, QString> english = run(QStringLiteral("C.UTF-8"));
    const QMap<QString, QString> german = run(QStringLiteral("de_DE.UTF-8"));

    const QString needed = QString::number(party::kMinimumStateLength);
    EXPECT_EQ(english.value(QStringLiteral("message")),
              QStringLiteral("Kurz.000 is not a save state of the game: it holds 10 bytes, and a "
                             "state holds at least %1.")
                  .arg(needed));
    EXPECT_EQ(german.value(QStringLiteral("message")),
              QStringLiteral("Kurz.000 ist kein Speicherstand des Spiels: Die Datei enthält 10 "
                             "Bytes, ein Speicherstand aber mindestens %1.")
                  .arg(needed));
    // The command added beside the window's own is the program's, and so translated.
    EXPECT_EQ(german.value(QStringLiteral("mnuFileRestore")),
              QStringLiteral("Sicherung &wiederherstellen…"));
    if (QFileInfo::exists(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                              .filePath(QStringLiteral("qtbase_de.qm"))))
        EXPECT_EQ(german.value(QStringLiteral("standardCancel")), QStringLiteral("Abbrechen"));

    // clang-format off
    const QMap<QString, QString> specified = {
        {QStringLiteral("frmEditor"),    QStringLiteral("Arkhaven Editor v1.0 Snes9x")},
        {QStringLiteral("mnuFile"),      QStringLiteral("&File")},
        {QStringLiteral("mnuFileLoad"),  QStringLiteral("&Load")},
        {QStringLiteral("mnuFileSave"),  QStringLiteral("&Save")},
        {QStringLiteral("mnuFileExit"),  QStringLiteral("&Exit")},
        {QStringLiteral("mnuFileAbout"), QStringLiteral("&About")},
        {QStringLiteral("tab0"),         QStringLiteral("Player #1")},
        {QStringLiteral("tab2"),         QStringLiteral("Player #3")},
        {QStringLiteral("Label1_0"),     QStringLiteral("Level:")},
        {QStringLiteral("Label1_10"),    QStringLiteral("Evd Rate:")},
    };
    // clang-format on
    for (auto it = specified.begin(); it != specified.end(); ++it)
        EXPECT_EQ(english.value(it.key()), it.value()) << it.key().toStdString();
    // Every other text of the window, the labels above all, reads the same in German.
    ASSERT_GE(english.size(), specified.size() + 17);
    for (auto it = english.begin(); it != english.end(); ++it) {
        if (it.key() == QStringLiteral("message") || it.key() == QStringLiteral("mnuFileRestore") ||
            it.key() == QStringLiteral("standardCancel"))
            continue;
        EXPECT_EQ(german.value(it.key()), it.value()) << it.key().toStdString();
    }
}

} // namespace
} // namespace partyforge::window::testing
