// The window while a sequence runs and the ways a state reaches it from outside: a progress
// window for a slow converter, Cancel, input made meanwhile, a path given at start, a drop,
// and the command line.
#include "demo/demo_party.h"
#include "window/command_line.h"
#include "window/user_messages.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>

namespace partyforge::window::testing {
namespace {

using page::PageField;

class SequenceWindowTest : public WindowTest {
protected:
    // Puts a script in the converter's place that holds the real converter back until
    // releaseConverter(), so that a sequence surely lasts until the test has done its part; a
    // test that never releases it ends the sequence by a cancel (a kill ends the script at
    // once), and a minute bounds a test that fails.
    void holdConverter() {
        const QString real = programDir_.filePath(QStringLiteral("packrelay.bin"));
        const QString script = programDir_.filePath(QStringLiteral("Packrelay"));
        QFile::remove(real);
        ASSERT_TRUE(QFile::rename(script, real));
        const QByteArray go = QFile::encodeName(releaseDir_.filePath(QStringLiteral("go")));
        WriteFile(script, "#!/bin/sh\ni=0\nwhile [ ! -e '" + go +
                              "' ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i + 1)); done\n"
                              "exec \"$(dirname \"$0\")/packrelay.bin\" \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
    }
    void releaseConverter() { WriteFile(releaseDir_.filePath(QStringLiteral("go")), {}); }

    // Runs check every few milliseconds while the window is busy, from its own event loop.
    QTimer* whileBusy(const std::function<void()>& check) {
        auto* timer = new QTimer(window_.get());
        QObject::connect(timer, &QTimer::timeout, timer, check);
        timer->start(20);
        return timer;
    }

    QStringList programFiles() const {
        return QDir(programDir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir releaseDir_;
};

// The progress window waits half a second, so a quick sequence shows none; what holds on a
// machine of any speed is that it never comes sooner.
TEST_F(SequenceWindowTest, ProgressWindowComesOnlyAfterHalfASecond) {
    const QString path = writeState(QStringLiteral("quick.000"), Gzip(PlainState()));
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    whileBusy([&] {
        if (shownAfter < 0 && window_->sequenceProgress().dialog())
            shownAfter = clock.elapsed();
    });
    clock.start();
    loadByKeys(path);
    const qint64 lasted = clock.elapsed();
    EXPECT_EQ(window_->loadedStatePath(), path);
    if (shownAfter >= 0) {
        EXPECT_GE(shownAfter, 500);
    }
    if (lasted < 500) {
        EXPECT_LT(shownAfter, 0) << "a load of " << lasted << " ms showed a progress window";
    }
}

// A slow save shows what it does and keeps painting, and what the user types or clicks
// meanwhile is dropped, not run once the save is over; afterwards keys reach the window again.
TEST_F(SequenceWindowTest, SlowSequenceShowsProgressAndDropsInputMeanwhile) {
    const QString path = writeState(QStringLiteral("Game.000"), Gzip(PlainState()));
    loadByKeys(path);
    ASSERT_EQ(window_->loadedStatePath(), path);
    holdConverter();
    const QString levelBefore = edit(PageField::txtLevel)->text();

    QString label;
    bool typed = false;
    whileBusy([&] {
        QProgressDialog* dialog = window_->sequenceProgress().dialog();
        if (!dialog || typed)
            return;
        label = dialog->labelText();
        typed = true;
        QTest::keyClicks(edit(PageField::txtLevel), QStringLiteral("7"));
        QTest::keyClick(window_->windowHandle(), Qt::Key_O, Qt::ControlModifier);
        QTest::mouseClick(edit(PageField::txtName), Qt::LeftButton);
        releaseConverter();
    });
    pressKey(Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();

    EXPECT_TRUE(typed) << "no progress window while the save ran";
    EXPECT_EQ(label, QStringLiteral("Writing Game.000…"));
    EXPECT_EQ(window_->sequenceProgress().dialog(), nullptr);
    EXPECT_EQ(edit(PageField::txtLevel)->text(), levelBefore);
    EXPECT_EQ(dialogs_, 1) << "Ctrl+O made during the save ran";
    EXPECT_EQ(sequencesStarted_, 2);
    EXPECT_TRUE(messages_.empty());

    // The window has the keyboard back, as it had before the progress window took it.
    EXPECT_TRUE(window_->isActiveWindow());
    loadByKeys(QString());
    EXPECT_EQ(dialogs_, 2) << "Ctrl+O after the save did not reach the window";
}

// Cancel in the progress window of a load or a save, clicked or pressed as Escape through the
// window system, stops the converter and leaves every file and folder as it was.
TEST_F(SequenceWindowTest, CancelByClickOrEscapeLeavesEverythingAsBefore) {
    enum class Way { Click, Escape };
    const struct {
        Command command;
        Way way;
    } cases[] = {
        {Command::Load, Way::Click},
        {Command::Load, Way::Escape},
        {Command::Save, Way::Click},
        {Command::Save, Way::Escape},
    };
    const QString path = writeState(QStringLiteral("Game.000"), Gzip(PlainState()));
    loadByKeys(path);
    ASSERT_EQ(window_->loadedStatePath(), path);
    typeInto(PageField::txtStr, QStringLiteral("7"));
    const QByteArray stored = ReadFile(path);
    holdConverter();
    const QStringList before = programFiles();

    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.command == Command::Load ? "load, " : "save, ")
                                          << (c.way == Way::Click ? "click" : "Escape"));
        const int sequences = sequencesStarted_;
        bool sent = false;
        std::unique_ptr<QTimer> timer(whileBusy([&] {
            QProgressDialog* dialog = window_->sequenceProgress().dialog();
            if (!dialog || sent)
                return;
            sent = true;
            EXPECT_EQ(dialog->labelText(), c.command == Command::Load
                                               ? QStringLiteral("Unpacking Game.000…")
                                               : QStringLiteral("Writing Game.000…"));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QWindow* handle = dialog->windowHandle();
            if (c.way == Way::Click) {
                auto* button = dialog->findChild<QPushButton*>();
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(handle, Qt::LeftButton, {},
                                  button->mapTo(dialog, button->rect().center()));
            } else {
                QTest::keyClick(handle, Qt::Key_Escape);
            }
            // A cancel that did not arrive must not hold the test up for a minute.
            if (!window_->sequenceProgress().cancelled())
                releaseConverter();
        }));
        if (c.command == Command::Load)
            loadByKeys(path);
        else
            pressKey(Qt::Key_S, Qt::ControlModifier);

        EXPECT_TRUE(sent) << "no progress window";
        EXPECT_TRUE(window_->sequenceProgress().cancelled()) << "the cancel did not arrive";
        EXPECT_EQ(sequencesStarted_, sequences + 1);
        EXPECT_EQ(window_->sequenceProgress().dialog(), nullptr);
        EXPECT_EQ(window_->loadedStatePath(), path);
        EXPECT_EQ(edit(PageField::txtStr)->text(), QStringLiteral("7"));
        EXPECT_TRUE(messages_.empty()) << "a cancel needs no message";
        EXPECT_TRUE(ReadFile(path) == stored);
        EXPECT_EQ(QDir(stateDir_.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Game.000")});
        EXPECT_EQ(programFiles(), before);
        if (QFile::exists(releaseDir_.filePath(QStringLiteral("go"))))
            return; // the converter is no longer held back
    }
}

// Cancel that comes once the sequence is past its last check, before it has returned, can stop
// nothing any more: the load or save stands, and the window says so.
TEST_F(SequenceWindowTest, CancelTooLateIsToldThatTheSequenceStands) {
    enum class Way { Click, Escape };
    const struct {
        Command command;
        Way way;
        const char* text;
    } cases[] = {
        {Command::Load, Way::Click, "Game.000 had already been loaded when Cancel came."},
        {Command::Save, Way::Escape, "Game.000 had already been saved when Cancel came."},
        {Command::Restore, Way::Click, "Game.000 had already been restored when Cancel came."},
    };
    const QString path = writeState(QStringLiteral("Game.000"), Gzip(PlainState()));
    const QByteArray saved = WithParty(PlainState(), [](party::PartyImage& image) {
        image.setField(party::Member::First, party::RecordField::Str, 7);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command == Command::Load   ? "load"
                     : c.command == Command::Save ? "save"
                                                  : "restore");
        if (c.command == Command::Save)
            typeInto(PageField::txtStr, QStringLiteral("7"));
        // The sequence's end waits for the test, which lets it go once Cancel has come.
        std::atomic<bool> held = false;
        std::binary_semaphore letGo(0);
        // Only the first sequence is held: a restore is followed by a load.
        whileFinishing_ = [&] {
            if (!held.exchange(true)) {
                EXPECT_TRUE(letGo.try_acquire_for(std::chrono::minutes(1)));
            }
        };
        bool sent = false;
        std::unique_ptr<QTimer> timer(whileBusy([&] {
            QProgressDialog* dialog = window_->sequenceProgress().dialog();
            if (!dialog || !held || sent)
                return;
            sent = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QWindow* handle = dialog->windowHandle();
            if (c.way == Way::Click) {
                auto* button = dialog->findChild<QPushButton*>();
                EXPECT_NE(button, nullptr);
                if (button)
                    QTest::mouseClick(handle, Qt::LeftButton, {},
                                      button->mapTo(dialog, button->rect().center()));
            } else {
                QTest::keyClick(handle, Qt::Key_Escape);
            }
            EXPECT_TRUE(window_->sequenceProgress().cancelled()) << "the cancel did not arrive";
            letGo.release();
        }));
        if (c.command == Command::Load) {
            loadByKeys(path);
        } else if (c.command == Command::Save) {
            pressKey(Qt::Key_S, Qt::ControlModifier);
        } else {
            // The backup the load took, of the state as it was then.
            pickBackup_ = [](const QList<backups::Backup>& backups) { return backups.back(); };
            ASSERT_NO_FATAL_FAILURE(pressInFileMenu(Qt::Key_R));
        }
        whileFinishing_ = nullptr;

        EXPECT_TRUE(sent) << "no progress window";
        QTRY_COMPARE(messages_.size(), std::size_t(1));
        EXPECT_EQ(messages_[0].icon, QMessageBox::Information);
        EXPECT_EQ(messages_[0].text, QString::fromUtf8(c.text));
        messages_.clear();
        EXPECT_EQ(window_->loadedStatePath(), path);
        // After the restore the page has loaded the state again, in plain form.
        EXPECT_TRUE(ReadFile(path) == (c.command == Command::Save ? saved : PlainState()));
        EXPECT_EQ(edit(PageField::txtStr)->text(), c.command == Command::Save
                                                       ? QStringLiteral("7")
                                                       : QString::number(kParty[0].str));
    }
}

TEST_F(SequenceWindowTest, PathFromOutsideLoadsAsIfChosen) {
    const QString path = writeState(QStringLiteral("given.000"), Gzip(PlainState()));
    window_->LoadPath(path);
    EXPECT_EQ(window_->loadedStatePath(), path);
    EXPECT_TRUE(picOptions()->isEnabled());

    // A path that cannot be loaded says so as a failed load does, and changes nothing.
    const QString missing = stateDir_.filePath(QStringLiteral("missing.000"));
    window_->LoadPath(missing);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(
        messages_[0].text,
        QStringLiteral("missing.000 does not exist. Check its name, or choose another state."));
    EXPECT_EQ(window_->loadedStatePath(), path);
    EXPECT_EQ(dialogs_, 0);
}

TEST_F(SequenceWindowTest, DroppedStateFileLoads) {
    const QString path = writeState(QStringLiteral("dropped.000"), Gzip(PlainState()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = window_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    EXPECT_EQ(window_->loadedStatePath(), path);

    // Anything but one local file is refused at the door.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    QDragEnterEvent refused(at, Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(window_.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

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

// Every kind of failure reads as the user's sentence, names the file once and keeps the
// reason itself as the details; a kind without one gets the general sentence.
TEST(UserMessages, FailuresReadAsWhatToDo) {
    using failure::Failure;
    using failure::FailureKind;
    const struct {
        Command command;
        Failure failure;
        const char* text;
    } cases[] = {
        {Command::Save,
         {.kind = FailureKind::ConverterTimedOut,
          .reason = QStringLiteral("converter did not finish in 12 s"),
          .waited = std::chrono::seconds(12)},
         "Packrelay did not finish in 12 s; the state file Game.000 was not changed."},
        {Command::Save,
         {.kind = FailureKind::StateReadOnly, .reason = QStringLiteral("state file is read-only")},
         "Game.000 is read-only, so Save is refused. Make the file writable and save again."},
        {Command::Save,
         {.kind = FailureKind::FolderNotWritable,
          .reason = QStringLiteral("cannot write beside the state file: Permission denied")},
         "The folder that holds Game.000 must be writable: a save writes the new state there "
         "first. Nothing was changed."},
        {Command::Load,
         {.kind = FailureKind::Busy,
          .reason = QStringLiteral("another Partyforge window is loading or saving; try again")},
         "Another Partyforge window is loading or saving right now, so Game.000 was left as it "
         "is. Try again in a moment."},
        {Command::Save,
         {.kind = FailureKind::ChangedWhileSaving,
          .reason = QStringLiteral("the state file was changed by another program while saving; "
                                   "nothing was written — load it again")},
         "Game.000 was changed by another program, perhaps the emulator, while saving, so "
         "nothing was written. Load it again and make your changes anew."},
        {Command::Save,
         {.kind = FailureKind::BackupNotKept,
          .reason = QStringLiteral("cannot keep a backup of Game.000: No space left on device; "
                                   "the state was not changed"),
          .cause = QStringLiteral("No space left on device")},
         "No backup of Game.000 could be kept (No space left on device), so it was not changed. "
         "Free some disk space or make the backup folder writable."},
        {Command::Load,
         {.kind = FailureKind::StateTooShort,
          .reason = QStringLiteral("state file is damaged: its plain form holds 12 bytes, fewer "
                                   "than the 197429 of the party data"),
          .count = 12,
          .needed = 197429},
         "Game.000 is not a save state of the game: it holds 12 bytes, and a state holds at "
         "least 197429."},
        {Command::Load,
         {.kind = FailureKind::ConverterMissing,
          .reason = QStringLiteral("converter not found next to the editor")},
         "Packrelay, the converter Partyforge needs, is missing from /usr/lib/partyforge, so "
         "Game.000 was not changed. Reinstall Partyforge."},
        {Command::Load,
         {.kind = FailureKind::StateNotFound,
          .reason = QStringLiteral("state file not found: /games/Game.000")},
         "Game.000 does not exist. Check its name, or choose another state."},
        {Command::Save,
         {.kind = FailureKind::StateNotFound,
          .reason = QStringLiteral("state file not found: /games/Game.000")},
         "Game.000 no longer exists. Choose the state again, or another one."},
        {Command::Load,
         {.kind = FailureKind::StateNotAFile,
          .reason = QStringLiteral("state path is not a file: /games/Game.000")},
         "Game.000 is a folder, not a save state. Choose a state file."},
        {Command::Load,
         {.kind = FailureKind::StateNotRegular,
          .reason = QStringLiteral("state path is not a regular file: /games/Game.000")},
         "Game.000 is not an ordinary file but a device, a pipe or a socket, so it holds no save "
         "state. Choose a state file."},
        {Command::Load,
         {.kind = FailureKind::StateNameNotText,
          .reason = QStringLiteral("the state file's name is not valid text in this system's "
                                   "encoding: /games/Game.000")},
         "The name of Game.000 is not valid text on this system, so Partyforge cannot open the "
         "file. Rename it, for example in a file manager, and open it again."},
        {Command::Load,
         {.kind = FailureKind::ConverterChanging,
          .reason = QStringLiteral("the installed converter /usr/lib/partyforge/Packrelay is "
                                   "changing or incomplete; try again")},
         "Packrelay, the converter Partyforge needs, is being installed or updated right now, so "
         "Game.000 was not changed. Try again in a moment."},
        {Command::Load,
         {.reason = QStringLiteral("something nobody foresaw")},
         "Game.000 could not be loaded."},
        {Command::Save,
         {.reason = QStringLiteral("something nobody foresaw")},
         "Game.000 could not be saved; it keeps its earlier content."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.reason.toStdString());
        const UserMessage message =
            MessageForFailure(c.command, QStringLiteral("/games/Game.000"), c.failure,
                              QStringLiteral("/usr/lib/partyforge"));
        EXPECT_EQ(message.text, QString::fromUtf8(c.text));
        EXPECT_EQ(message.details, c.failure.reason);
    }
    // Placeholders in a name are text, not places for the details.
    EXPECT_EQ(MessageForFailure(Command::Load, QStringLiteral("/games/%2 {folder}.000"),
                                cases[6].failure, QStringLiteral("/usr/lib/partyforge"))
                  .text,
              QStringLiteral("%2 {folder}.000 is not a save state of the game: it holds 12 bytes, "
                             "and a state holds at least 197429."));
    EXPECT_EQ(MessageForNotice(QStringLiteral("/games/Game.000"),
                               {state::NoticeKind::ReadOnly,
                                QStringLiteral("state file is read-only: it was not rewritten in "
                                               "plain form")})
                  .text,
              QStringLiteral("Game.000 is read-only. It was loaded, but Save will be refused "
                             "until the file is writable."));
    EXPECT_EQ(MessageForNotice(QStringLiteral("/games/Game.000"),
                               {state::NoticeKind::BackupsOverLimit,
                                QStringLiteral("the backups take more than their limit of 256 "
                                               "MiB")})
                  .text,
              QStringLiteral("Game.000 was loaded. The backups now take more room than their "
                             "limit, since none of them may go: each holds the newest content of "
                             "a state."));
}

} // namespace
} // namespace partyforge::window::testing
