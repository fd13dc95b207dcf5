// Runs one load or one save in a process of its own, so that a test can give it limits, another
// user or a signal of its own:
//   sequence_helper load <program dir> <state path>
//   sequence_helper save <program dir> <state path> <plain file with the regions> <money>
// Prints "ok" or "failed", then "error: KIND REASON" and "notice: KIND REASON" lines, each kind
// as its number, and exits 0; 2 for a wrong command line.
#include "state/state_sequence.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool load = args.size() == 4 && args[1] == QStringLiteral("load");
    const bool save = args.size() == 6 && args[1] == QStringLiteral("save");
    if (!load && !save)
        return 2;
    partyforge::state::SequenceSettings settings;
    settings.programDirectory = args[2];

    bool ok = false;
    partyforge::failure::Failure error;
    partyforge::state::SequenceNotice notice;
    if (load) {
        partyforge::state::LoadedState loaded;
        ok = partyforge::state::LoadState(args[3], settings, loaded, &error);
        notice = loaded.notice;
    } else {
        QFile donor(args[4]);
        partyforge::party::PartyImage image;
        if (!donor.open(QIODevice::ReadOnly) || !image.readRegions(donor))
            return 2;
        ok = partyforge::state::SaveState(args[3], image, args[5].toDouble(), settings, &error,
                                          &notice);
    }
    std::printf("%s\nerror: %d %s\nnotice: %d %s\n", ok ? "ok" : "failed",
                static_cast<int>(error.kind), qPrintable(error.reason),
                static_cast<int>(notice.kind), qPrintable(notice.reason));
    return 0;
}
