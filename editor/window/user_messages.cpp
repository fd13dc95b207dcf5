#include "user_messages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>

namespace partyforge::window {

namespace {

// What the state layer says, as the start of its reason, and what the user reads instead.
// {file} is the state's name, {folder} the program directory, {1} and {2} what the pattern
// captured. These are the exact words; the README's list and the tests use them.
struct Wording {
    const char* reason;
    const char* text;
};

// clang-format off
constexpr std::array kFailures = {
    Wording{R"(^state file not found: )",
            "{file} no longer exists. Choose the state again, or another one."},
    Wording{R"(^state path is not a file: )",
            "{file} is a folder, not a save state. Choose a state file."},
    Wording{R"(^state file is damaged: its plain form holds (\d+) bytes, fewer than the (\d+))",
            "{file} is not a save state of the game: it holds {1} bytes, and a state holds at least {2}."},
    Wording{R"(^state file is damaged: its compressed data cannot be read)",
            "{file} is damaged: its compressed data cannot be unpacked. Bring back a backup with "
            "File → Restore Backup…, or let the emulator save the state again."},
    Wording{R"(^converter not found next to the editor)",
            "Packrelay, the converter Partyforge needs, is missing from {folder}, so {file} was "
            "not changed. Reinstall Partyforge."},
    Wording{R"(^converter did not finish in ([0-9.]+) s)",
            "Packrelay did not finish in {1} s; the state file {file} was not changed."},
    Wording{R"(^state file is read-only$)",
            "{file} is read-only, so Save is refused. Make the file writable and save again."},
    Wording{R"(^cannot write beside the state file)",
            "The folder that holds {file} must be writable: a save writes the new state there "
            "first. Nothing was changed."},
    Wording{R"(^another Partyforge window is loading or saving)",
            "Another Partyforge window is loading or saving right now, so {file} was left as it "
            "is. Try again in a moment."},
    Wording{R"(^the state file was changed by another program while saving)",
            "{file} was changed by another program, perhaps the emulator, while saving, so "
            "nothing was written. Load it again and make your changes anew."},
    Wording{R"(^cannot keep a backup of [^:]*: (.*); the state was not changed$)",
            "No backup of {file} could be kept ({1}), so it was not changed. Free some disk "
            "space or make the backup folder writable."},
    Wording{R"(^cannot make the private workspace )",
            "Partyforge cannot make its private workspace for the converter, so {file} was not "
            "changed. Make sure your cache folder can be written."},
    Wording{R"(^cannot write the work file)",
            "Packrelay could not write its work file, so {file} was not changed. The disk may "
            "be full."},
};

constexpr std::array kNotices = {
    Wording{R"(^state file is read-only: )",
            "{file} is read-only. It was loaded, but Save will be refused until the file is "
            "writable."},
    Wording{R"(^state file was not rewritten in plain form: )",
            "{file} was loaded, but it could not be rewritten in plain form and keeps its "
            "earlier content."},
};
// clang-format on

QString fallback(Command command) {
    switch (command) {
    case Command::Load:
        return QStringLiteral("{file} could not be loaded.");
    case Command::Save:
        return QStringLiteral("{file} could not be saved; it keeps its earlier content.");
    case Command::Restore:
        break;
    }
    return QStringLiteral("{file} could not be restored; it keeps its content.");
}

template <std::size_t N>
UserMessage fromTable(const std::array<Wording, N>& table, const QString& generic,
                      const QString& statePath, const QString& reason,
                      const QString& programDirectory) {
    QString text = generic;
    for (const Wording& wording : table) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromUtf8(wording.reason)).match(reason);
        if (!match.hasMatch())
            continue;
        text = QString::fromUtf8(wording.text);
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            text.replace(QStringLiteral("{%1}").arg(i), match.captured(i));
        break;
    }
    text.replace(QStringLiteral("{file}"), QFileInfo(statePath).fileName());
    text.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(programDirectory));
    return {text, reason};
}

} // namespace

UserMessage MessageForFailure(Command command, const QString& statePath, const QString& reason,
                              const QString& programDirectory) {
    return fromTable(kFailures, fallback(command), statePath, reason, programDirectory);
}

UserMessage MessageForNotice(const QString& statePath, const QString& notice) {
    return fromTable(kNotices, QStringLiteral("{file} was loaded."), statePath, notice, QString());
}

} // namespace partyforge::window
