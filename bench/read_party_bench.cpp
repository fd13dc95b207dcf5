// Measures how far the resident memory of a fresh process rises while the party is read
// without a sequence (--compare, the Restore dialog) from a large state: a plain one, a gzip one
// and the backup of the gzip one. Each read runs in a process of its own, which holds no more
// than an idle editor.
//
// read_party_bench [--mib N] [--dir DIR]
#include "backups/backup_store.h"
#include "bench_support.h"
#include "demo/state_bytes.h"
#include "state/state_backups.h"
#include "state/state_party.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

namespace {

using partyforge::failure::Failure;
using partyforge::state::SequenceSettings;

// In a fresh process: reads the party of path (a state file), or with backups of the newest
// backup of the state at path in that store, and prints the resident KiB when idle and at the
// peak of the read. Returns the exit status.
int measureReadPeak(const QString& path, const QString& backups) {
    SequenceSettings settings;
    settings.backupDirectory = backups;
    std::optional<QList<partyforge::backups::Backup>> kept;
    if (!backups.isEmpty()) {
        kept = partyforge::state::BackupsOfState(path, settings);
        if (!kept || kept->isEmpty())
            return 1;
    }
    return partyforge::bench::PrintResidentPeakOf([&] {
        Failure error;
        const bool read =
            kept ? partyforge::state::ReadPartyOfBackup(kept->first(), settings, &error).has_value()
                 : partyforge::state::ReadPartyOfFile(path, &error).has_value();
        if (!read)
            std::fprintf(stderr, "the read failed: %s\n", qPrintable(error.reason));
        return read;
    });
}

// The rise in KiB of a fresh process's resident memory during one read; empty when it fails.
std::optional<qint64> readPeakRise(const QString& path, const QString& backups) {
    QProcess peak;
    peak.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--read-peak"), path, backups});
    const QList<QByteArray> figures = peak.waitForFinished(-1) && peak.exitCode() == 0
                                          ? peak.readAllStandardOutput().trimmed().split(' ')
                                          : QList<QByteArray>();
    if (figures.size() != 2) {
        std::fprintf(stderr, "the peak memory of a read could not be measured: %s\n",
                     peak.readAllStandardError().constData());
        return std::nullopt;
    }
    return figures[1].toLongLong() - figures[0].toLongLong();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--read-peak"))
        return measureReadPeak(args[2], args[3]);
    if (args.contains(QLatin1String("--help"))) {
        std::printf("usage: read_party_bench [--mib N] [--dir DIR]\n"
                    "  --mib N    plain size of the state in MiB (default 256)\n"
                    "  --dir DIR  where the scratch folder goes (default the temporary folder)\n");
        return 0;
    }
    qint64 mib = 256;
    QString dir = QDir::tempPath();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mib"))
            mib = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    QTemporaryDir work(dir + QStringLiteral("/read_party_bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder in %s\n", qPrintable(dir));
        return 1;
    }
    const QString plain = work.filePath(QStringLiteral("plain.000"));
    const QString packed = work.filePath(QStringLiteral("packed.000"));
    const QString backups = work.filePath(QStringLiteral("backups"));
    QString error;
    {
        const QByteArray state = partyforge::bench::MakeState(mib * 1024 * 1024);
        const QByteArray compressed = partyforge::demo::Gzip(state, 6, &error);
        if (compressed.isEmpty() || !partyforge::demo::WriteFileBytes(plain, state, &error) ||
            !partyforge::demo::WriteFileBytes(packed, compressed, &error)) {
            std::fprintf(stderr, "cannot write the states: %s\n", qPrintable(error));
            return 1;
        }
    }
    partyforge::backups::BackupLimits limits;
    limits.totalBytes = qint64(4) << 30;
    Failure failure;
    if (!partyforge::backups::BackupStore(backups, limits)
             .keep(packed, partyforge::backups::BackupOccasion::Load, std::nullopt, &failure)) {
        std::fprintf(stderr, "cannot keep a backup: %s\n", qPrintable(failure.reason));
        return 1;
    }

    std::printf("rise of the resident memory of a fresh process while it reads the party of a "
                "%lld MiB state (%lld MiB as gzip)\n",
                static_cast<long long>(mib),
                static_cast<long long>(QFileInfo(packed).size() >> 20));
    const struct {
        const char* what;
        QString path;
        QString backups;
    } reads[] = {{"ReadPartyOfFile, plain state", plain, {}},
                 {"ReadPartyOfFile, gzip state", packed, {}},
                 {"ReadPartyOfBackup, gzip state", packed, backups}};
    for (const auto& read : reads) {
        const std::optional<qint64> rise = readPeakRise(read.path, read.backups);
        if (!rise)
            return 1;
        std::printf("%-32s %8lld KiB\n", read.what, static_cast<long long>(*rise));
        std::fflush(stdout);
    }
    return 0;
}
