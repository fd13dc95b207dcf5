// The command line: answered without a window system, a state path after "--", and --compare.
#include "demo/demo_party.h"
#include "window/command_line.h"
#include "window_fixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace partyforge::window::testing {
namespace {

// Run with no window system at all: the command line is answered before one is needed.
TEST(CommandLine, AnswersAsCommandLineProgramsDoWithoutADisplay) {
    const struct {
        QStringList args;
        int status;
        const char* output; // a piece of what it prints
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "[state]"},
        {{QStringLiteral("-h")}, 0, "-v, --version"},
        {{QStringLiteral("--version")}, 0, "Partyforge 1.0\n"},
        {{QStringLiteral("--no-such-option")}, 2, "Unknown option 'no-such-option'."},
        {{QStringLiteral("-reverse")}, 2, "Unknown option 'reverse'."},
        {{QStringLiteral("a.000"), QStringLiteral("b.000")}, 2, "Give at most one state file."},
        // After "--" even Qt's and our own options are state paths.
        {{QStringLiteral("--"), QStringLiteral("-reverse"), QStringLiteral("--help")},
         2,
         "Give at most one state file."},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PARTYFORGE_PATH), c.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        // An answer goes to standard output; a refusal is one line on standard error.
        const QByteArray& answer = c.status == 0 ? out : err;
        EXPECT_TRUE(answer.contains(c.output)) << out.toStdString() << err.toStdString();
        EXPECT_TRUE((c.status == 0 ? err : out).isEmpty())
            << out.toStdString() << err.toStdString();
        if (c.status != 0) {
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
}

// The program itself, started as a file manager would but with a name that Qt would take for
// its option to lay the window out right to left: the state is loaded (and so rewritten in
// plain form), not handed to Qt.
TEST(CommandLine, AStatePathAfterTheEndOfOptionsIsLoaded) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    for (const char* folder : {"program", "states", "cache", "data", "config"})
        ASSERT_TRUE(root.mkdir(QString::fromLatin1(folder)));
    const QString program = root.filePath(QStringLiteral("program/Partyforge"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PARTYFORGE_PATH), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PACKRELAY_PATH),
                            root.filePath(QStringLiteral("program/Packrelay"))));
    const QString state = root.filePath(QStringLiteral("states/-reverse"));
    WriteFile(state, Gzip(PlainState()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.setWorkingDirectory(root.filePath(QStringLiteral("states")));
    editor.start(program, {QStringLiteral("--"), QStringLiteral("-reverse")});
    ASSERT_TRUE(editor.waitForStarted());
    const bool loaded = QTest::qWaitFor(
        [&] { return ReadFile(state) == PlainState() || editor.state() == QProcess::NotRunning; },
        60000);
    const bool running = editor.state() == QProcess::Running;
    editor.kill();
    editor.waitForFinished();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(running) << editor.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(state), PlainState());
}

// --compare prints what differs between two parties, whatever the form and layout of each file,
// and ends as diff does; it needs no window system and writes nothing.
TEST(CommandLine, CompareTellsTheFieldsThatDifferWithoutAWindow) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    const auto file = [&root](const char* name, const QByteArray& bytes) {
        const QString path = root.filePath(QString::fromLatin1(name));
        WriteFile(path, bytes);
        return path;
    };
    const QString state = file("a.000", PlainState());
    const QString same = file("same.000.gz", Gzip(PlainState()));
    const QString changed =
        file("b.000", WithParty(
                          PlainState(),
                          [](party::PartyImage& image) {
                              image.setField(party::Member::First, party::RecordField::Level, 41);
                              image.setField(party::Member::Third, party::RecordField::Class, 0);
                          },
                          5000));
    // A Snes9x snapshot of an older release, whose memory lies elsewhere in the file.
    QByteArray older = demo::Snes9xState(QByteArrayLiteral("Arkhaven Quest (older)"),
                                         QByteArray(demo::kRamBlockSize, '\0'));
    ASSERT_TRUE(demo::PlaceParty(older, kParty, 5000));
    const QString snapshot = file("older.000", older);
    const QString cut = file("cut.000", PlainState().left(party::kMinimumStateLength - 1));
    // `..` after a link leads to the link target's parent: dd/real/b.000, not dd/b.000.
    ASSERT_TRUE(root.mkpath(QStringLiteral("dd/real/sub")));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/sub"), root.filePath(QStringLiteral("dd/lnk"))));
    WriteFile(root.filePath(QStringLiteral("dd/b.000")), PlainState());
    WriteFile(root.filePath(QStringLiteral("dd/real/b.000")), ReadFile(changed));
    const QString afterLink = root.filePath(QStringLiteral("dd/lnk/../b.000"));

    const struct {
        QStringList args;
        int status;
        const char* output;
        const char* errors;
    } cases[] = {
        {{state, same}, 0, "The parties are the same.\n", ""},
        {{state, changed},
         1,
         "member 1 (ABCDEF), Level: 10 -> 41\n"
         "member 3 (Cyra), Class: 5-Amazoness -> 0-Fighter\n"
         "Luc: 123456 -> 5000\n"
         "3 fields differ.\n",
         ""},
        {{snapshot, state}, 1, "Luc: 5000 -> 123456\n1 field differs.\n", ""},
        {{changed, afterLink}, 0, "The parties are the same.\n", ""},
        {{state, cut}, 2, "", "too short to hold a party"},
        {{root.filePath(QStringLiteral("none.000")), state}, 2, "", "none.000: does not exist"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const QStringList before = root.entryList(QDir::Files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PARTYFORGE_PATH),
                      QStringList{QStringLiteral("--compare")} + c.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        EXPECT_EQ(program.readAllStandardOutput(), QByteArray(c.output));
        const QByteArray errors = program.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.errors)) << errors.toStdString();
        EXPECT_EQ(errors.isEmpty(), c.status != 2) << errors.toStdString();
    }
    EXPECT_EQ(root.entryList(QDir::Files), before);
    EXPECT_TRUE(ReadFile(state) == PlainState());
}

// What reaches the window: one state path, also one that looks like an option after "--".
TEST(CommandLine, StatePathsAfterTheEndOfOptions) {
    const struct {
        QStringList args;
        CommandLine::Action action;
        const char* statePath;
    } cases[] = {
        {{}, CommandLine::Action::Run, ""},
        {{QStringLiteral("Game.000")}, CommandLine::Action::Run, "Game.000"},
        {{QStringLiteral("--"), QStringLiteral("-reverse")}, CommandLine::Action::Run, "-reverse"},
        {{QStringLiteral("--"), QStringLiteral("--help")}, CommandLine::Action::Run, "--help"},
        {{QStringLiteral("--"), QStringLiteral("--")}, CommandLine::Action::Run, "--"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")},
         CommandLine::Action::Refuse,
         ""},
        {{QStringLiteral("Game.000"), QStringLiteral("--version")},
         CommandLine::Action::Version,
         ""},
        {{QStringLiteral("--compare"), QStringLiteral("a.000"), QStringLiteral("b.000")},
         CommandLine::Action::Compare,
         ""},
        {{QStringLiteral("--compare"), QStringLiteral("a.000")}, CommandLine::Action::Refuse, ""},
        {{QStringLiteral("--compare"), QStringLiteral("--"), QStringLiteral("-a"),
          QStringLiteral("-b")},
         CommandLine::Action::Compare,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("Partyforge")} + c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.statePath, QString::fromUtf8(c.statePath));
        if (c.action == CommandLine::Action::Compare) {
            EXPECT_EQ(line.comparePaths, c.args.mid(c.args.size() - 2));
        }
    }
}

} // namespace
} // namespace partyforge::window::testing
