// Writes the demo state: a plain state holding a plausible party of three, gzipped as
// Snes9x writes its states. The run command opens it; nothing in the repository is a state.
//
//   partyforge_make_demo_state <output.000>

#include "demo_party.h"
#include "state_bytes.h"

#include <QFile>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.000>\n", argv[0]);
        return 2;
    }
    const QByteArray plain = partyforge::demo::DemoState();
    if (plain.isEmpty()) {
        std::fprintf(stderr, "%s: cannot place the party in the state\n", argv[0]);
        return 1;
    }
    QString error;
    const QByteArray gzip = partyforge::demo::Gzip(plain, 9, &error);
    const QString path = QFile::decodeName(argv[1]);
    if (gzip.isEmpty() || !partyforge::demo::WriteFileBytes(path, gzip, &error)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], qPrintable(error));
        QFile::remove(path);
        return 1;
    }
    return 0;
}
