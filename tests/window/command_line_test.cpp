// The command line's answers: which option wins, what --compare says of files that hold no
// party, and that it prints no byte of a file or an argument raw to the terminal.
#include "window/command_line.h"
#include "window_fixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace partyforge::window::testing {
namespace {

// Partyforge run without a window system, as from a terminal, with the variables of more
// set as well; returns its exit status.
int runProgram(const QStringList& args, QByteArray* output, QByteArray* errors,
               const QProcessEnvironment& more = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const QString& name : more.keys())
        environment.insert(name, more.value(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PARTYFORGE_PATH), args);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    *output = program.readAllStandardOutput();
    *errors = program.readAllStandardError();
    return program.exitCode();
}

// Whether text holds a byte that a terminal takes as a command rather than as a character.
bool holdsControlBytes(const QByteArray& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return true;
    }
    return false;
}

// --help and --version answer whatever else is given, as in other programs; every other
// combination gets the answer that fits it, not another one's.
TEST(CommandLineAnswers, EachCombinationOfOptionsHasItsOwnAnswer) {
    using Action = CommandLine::Action;
    const struct {
        QStringList args;
        Action action;
        const char* refusal;
    } cases[] = {
        {{"--version", "--compare", "a.000", "b.000"}, Action::Version, ""},
        {{"--compare", "a.000", "b.000", "--version"}, Action::Version, ""},
        {{"--version", "a.000", "b.000"}, Action::Version, ""},
        {{"--help", "--compare", "a.000"}, Action::Help, ""},
        {{"--compare", "--help"}, Action::Help, ""},
        {{"--help", "--version"}, Action::Help, ""},
        {{"-h", "a.000", "b.000", "c.000"}, Action::Help, ""},
        {{"--compare", "a.000", "b.000"}, Action::Compare, ""},
        {{"--compare", "a.000"}, Action::Refuse, "--compare takes two files, A and B."},
        {{"--compare", "a.000", "b.000", "c.000"},
         Action::Refuse,
         "--compare takes two files, A and B."},
        {{"a.000", "b.000"}, Action::Refuse, "Give at most one state file."},
        {{"--bogus", "a.000"}, Action::Refuse, "Unknown option 'bogus'."},
        {{"--bogus\x1b]0;owned\x07"}, Action::Refuse, "Unknown option 'bogus\\x1b]0;owned\\x07'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("Partyforge")} + c.args);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Refuse) {
            EXPECT_TRUE(line.output.contains(QString::fromUtf8(c.refusal)))
                << line.output.toStdString();
            EXPECT_FALSE(holdsControlBytes(line.output.toUtf8())) << line.output.toStdString();
        }
    }
}

// A file that --compare cannot read, or whose bytes are no party, is named once with what is
// wrong and ends the program with 2, never with a list of noise; names from a state and paths
// are printed with their control characters escaped.
TEST(CompareAnswers, FilesWithoutAPartyAndControlCharactersInNames) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    const auto file = [&root](const QString& name, const QByteArray& bytes) {
        const QString path = root.filePath(name);
        WriteFile(path, bytes);
        return path;
    };
    const QString state = file(QStringLiteral("a.000"), PlainState());
    const QString noParty =
        file(QStringLiteral("other.000"), QByteArray(PlainState().size(), '\xFF'));
    const QString missing = root.filePath(QStringLiteral("none.000"));
    const QString strange = file(QStringLiteral("odd\x1b[2J.000"), PlainState());
    demo::Party named = kParty;
    named[0].name = "Ev\x1b[1m";
    named[1].name = "\x01\x09\x7f";
    QByteArray renamed = PlainState();
    ASSERT_TRUE(demo::PlaceParty(renamed, named, kLucre));
    const QString escaped = file(QStringLiteral("b.000"), renamed);

    const struct {
        QStringList args;
        int status;
        QByteArray output;
        QByteArray errors;
    } cases[] = {
        {{state, noParty},
         2,
         "",
         "Partyforge: " + QFile::encodeName(noParty) +
             ": holds no party of Arkhaven (member 1: Class 255 (0 to 5), Level 255 (0 to 98)"},
        {{missing, state},
         2,
         "",
         "Partyforge: " + QFile::encodeName(missing) + ": does not exist\n"},
        {{state, strange}, 0, "The parties are the same.\n", ""},
        {{strange, missing},
         2,
         "",
         "Partyforge: " + QFile::encodeName(missing) + ": does not exist\n"},
        {{state, escaped},
         1,
         "member 1 (ABCDEF), Name: ABCDEF -> Ev\\x1b[1m\n"
         "member 2 (Bob), Name: Bob -> \\x01\\x09\\x7f\n"
         "2 fields differ.\n",
         ""},
        {{escaped, state},
         1,
         "member 1 (Ev\\x1b[1m), Name: Ev\\x1b[1m -> ABCDEF\n"
         "member 2 (\\x01\\x09\\x7f), Name: \\x01\\x09\\x7f -> Bob\n"
         "2 fields differ.\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QByteArray output;
        QByteArray errors;
        EXPECT_EQ(runProgram(QStringList{QStringLiteral("--compare")} + c.args, &output, &errors),
                  c.status);
        EXPECT_EQ(output, c.output);
        if (c.errors.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        } else {
            EXPECT_TRUE(errors.startsWith(c.errors)) << errors.toStdString();
            EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
        }
        EXPECT_FALSE(holdsControlBytes(output + errors)) << (output + errors).toStdString();
    }
}

// Without a display the window cannot open: the program says that it needs a desktop session
// and ends with its own status, where Qt alone would abort.
TEST(NoDisplay, TheWindowSaysThatItNeedsADesktopSession) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString state = QDir(scratch.path()).filePath(QStringLiteral("Game.000"));
    WriteFile(state, PlainState());
    const QString platforms[] = {QString(), QStringLiteral("xcb"), QStringLiteral("wayland"),
                                 QStringLiteral("wayland;xcb")};
    for (const QString& platform : platforms) {
        SCOPED_TRACE(platform.toStdString());
        QProcessEnvironment more;
        // A runtime folder of the test's own, which holds no Wayland socket.
        more.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path());
        if (!platform.isEmpty())
            more.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        QByteArray output;
        QByteArray errors;
        EXPECT_EQ(runProgram({QStringLiteral("--"), state}, &output, &errors, more),
                  kNoDisplayExitStatus);
        EXPECT_TRUE(output.isEmpty());
        EXPECT_TRUE(errors.contains("needs a desktop session")) << errors.toStdString();
    }
    EXPECT_TRUE(ReadFile(state) == PlainState()) << "a load ran";
}

} // namespace
} // namespace partyforge::window::testing
