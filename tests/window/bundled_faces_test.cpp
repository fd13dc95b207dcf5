// The faces the window is laid out for come with the program: with the system's fonts hidden
// from fontconfig, every text lies where it lies with them, and none is cut.

#include "window_fixture.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace partyforge::window::testing {
namespace {

struct HelperRun {
    QMap<QString, QString> places; // by object name: geometry, text width and face
    QString families;
};

// Runs the helper with fontsConf as fontconfig's only configuration, or with the system's
// own where it is empty.
HelperRun RunHelper(const QString& fontsConf) {
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (fontsConf.isEmpty())
        environment.remove(QStringLiteral("FONTCONFIG_FILE"));
    else
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(WINDOW_FACES_HELPER_PATH), {});
    EXPECT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();

    HelperRun run;
    for (const QString& line : QString::fromUtf8(helper.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("families=")))
            run.families = line.mid(9);
        else
            run.places.insert(line.section(QLatin1Char(' '), 0, 0),
                              line.section(QLatin1Char(' '), 1));
    }
    return run;
}

// The width a line gives a control, and the width its text asks for.
std::pair<int, int> Widths(const QString& place) {
    const QStringList parts = place.split(QLatin1Char(' '));
    return {parts.value(2).toInt(), parts.value(4).section(QLatin1Char('='), 1).toInt()};
}

TEST(BundledFaces, LayTheWindowOutAsTheSystemsLiberationFontsDoWhenThoseAreHidden) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The system's rules for drawing fonts (hinting changes the widths), none of its font
    // folders, and the cache inside the test's folder.
    const QString fontsConf = dir.filePath(QStringLiteral("fonts.conf"));
    WriteFile(fontsConf,
              QStringLiteral("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                             "  <reset-dirs/>\n"
                             "  <cachedir>%1</cachedir>\n"
                             "</fontconfig>\n")
                  .arg(dir.filePath(QStringLiteral("cache")))
                  .toUtf8());

    const HelperRun hidden = RunHelper(fontsConf);
    // Qt adds its generic names to whatever fontconfig gives it.
    QStringList families = hidden.families.split(QLatin1Char(','));
    for (const QString& generic :
         {QStringLiteral("Monospace"), QStringLiteral("Sans Serif"), QStringLiteral("Serif")})
        families.removeAll(generic);
    EXPECT_EQ(families, QStringList({QStringLiteral("Liberation Sans"),
                                     QStringLiteral("Liberation Sans Narrow")}))
        << "the system's fonts were not hidden, or a face did not come with the program: "
        << hidden.families.toStdString();
    ASSERT_TRUE(hidden.places.contains(QStringLiteral("lblAbout")));
    EXPECT_TRUE(hidden.places[QStringLiteral("lblAbout")].endsWith(QStringLiteral(" whole")))
        << hidden.places[QStringLiteral("lblAbout")].toStdString();
    int labels = 0;
    for (auto it = hidden.places.cbegin(); it != hidden.places.cend(); ++it) {
        if (!it.key().startsWith(QStringLiteral("Label1_")))
            continue;
        ++labels;
        const auto [width, wanted] = Widths(it.value());
        EXPECT_GE(width, wanted) << it.key().toStdString()
                                 << " is cut: " << it.value().toStdString();
        EXPECT_TRUE(it.value().contains(QStringLiteral("face=Liberation_Sans")))
            << it.key().toStdString() << ": " << it.value().toStdString();
    }
    EXPECT_EQ(labels, 18);

    const HelperRun normal = RunHelper(QString());
    if (!normal.places.value(QStringLiteral("lblAbout"))
             .contains(QStringLiteral("face=Liberation_Sans_Narrow")))
        GTEST_SKIP() << "this system's fonts give the About title another face, so its layout "
                        "differs from the faces the program carries";
    EXPECT_EQ(hidden.places.keys(), normal.places.keys());
    for (auto it = normal.places.cbegin(); it != normal.places.cend(); ++it)
        EXPECT_EQ(hidden.places.value(it.key()), it.value()) << it.key().toStdString();
}

} // namespace
} // namespace partyforge::window::testing
