// Saves once: save_helper <program dir> <state path> <plain file with the regions> <money>.
// Exits 0 when the state file was replaced, 1 otherwise.
#include "state/state_sequence.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    QFile donor(args[3]);
    partyforge::party::PartyImage image;
    if (!donor.open(QIODevice::ReadOnly) || !image.readRegions(donor))
        return 2;
    partyforge::state::SequenceSettings settings;
    settings.programDirectory = args[1];
    partyforge::failure::Failure error;
    const bool saved =
        partyforge::state::SaveState(args[2], image, args[4].toDouble(), settings, &error);
    if (!saved)
        std::fprintf(stderr, "%s\n", qPrintable(error.reason));
    return saved ? 0 : 1;
}
