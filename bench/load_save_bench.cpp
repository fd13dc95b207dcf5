// Times LoadState and SaveState on gzip states in one run against three references: the least
// work the design needs (one process started, the state inflated once in this process with
// zlib and written once beside it with QSaveFile, which syncs and renames), the shell pipeline
// gzip -dc state > tmp && mv tmp state, and the floor of the converter's protocol (the
// converter run, its work file synced and renamed over the state). Each round runs every kind
// once, in a rotating order, so that the machine's noise falls on all alike; medians are
// reported. Then it measures how far the resident memory of an editor-like process rises
// during a load of the large state.
//
// load_save_bench [--runs N] [--dir DIR] [--converter PATH]
#include "bench_support.h"
#include "demo/state_bytes.h"
#include "party/party_layout.h"
#include "state/state_sequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using partyforge::party::PartyImage;
using partyforge::state::LoadState;
using partyforge::state::SaveState;
using partyforge::state::SequenceSettings;

// The median timing in ms of each of works over runs rounds, each run after an untimed
// reset; every round runs each work once, starting one further along, so that a slow phase
// of the machine falls on all of them. Empty when a reset or a run fails.
std::vector<double> interleavedMediansMs(int runs, const std::function<bool()>& reset,
                                         const std::vector<std::function<bool()>>& works) {
    std::vector<std::vector<double>> times(works.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t step = 0; step < works.size(); ++step) {
            const std::size_t kind = (step + static_cast<std::size_t>(round)) % works.size();
            if (!reset())
                return {};
            QElapsedTimer clock;
            clock.start();
            if (!works[kind]()) {
                std::fprintf(stderr, "a run failed\n");
                return {};
            }
            times[kind].push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& each : times) {
        std::sort(each.begin(), each.end());
        const std::size_t n = each.size();
        medians.push_back(n % 2 ? each[n / 2] : (each[n / 2 - 1] + each[n / 2]) / 2);
    }
    return medians;
}

// The least work a load or save needs, since the converter is a process of its own: one
// process started and waited for, and the state inflated once, here, into a QSaveFile beside
// it, which syncs the new file and renames it over the state.
bool leastWork(const QString& state) {
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return false;
    gzFile in = gzopen(QFile::encodeName(state).constData(), "rb");
    if (!in)
        return false;
    constexpr int kBlock = 256 * 1024;
    gzbuffer(in, kBlock);
    QSaveFile out(state);
    bool ok = out.open(QIODevice::WriteOnly);
    QByteArray block(kBlock, Qt::Uninitialized);
    while (ok) {
        const int got = gzread(in, block.data(), kBlock);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = out.write(block.constData(), got) == got;
    }
    return gzclose(in) == Z_OK && ok && out.commit();
}

// What the converter's protocol alone costs: the converter run as the editor runs it, then its
// work file synced and renamed over the state, with no check, no backup and no party.
bool converterFloor(const QString& converter, const QString& programDirectory,
                    const QString& state) {
    QProcess process;
    process.start(converter, {QStringLiteral("-dec"), state});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return false;
    const QString work = programDirectory + QStringLiteral("/newstate.dec");
    QFile::remove(programDirectory + QStringLiteral("/flag.rdy"));
    QFile file(work);
    if (!file.open(QIODevice::ReadOnly) || ::fdatasync(file.handle()) != 0)
        return false;
    return ::rename(QFile::encodeName(work).constData(), QFile::encodeName(state).constData()) == 0;
}

bool shellPipeline(const QString& state, const QString& tmp) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("gzip -dc \"$1\" > \"$2\" && mv \"$2\" \"$1\""),
                 QStringLiteral("sh"), state, tmp});
    return shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit &&
           shell.exitCode() == 0;
}

// Run in a process of its own, which holds no more than an idle editor: loads state once and
// prints its resident KiB when idle and at the peak of the load. Returns the exit status.
int measureLoadPeak(const QString& state, const QString& programDirectory) {
    SequenceSettings settings;
    settings.programDirectory = programDirectory;
    settings.backupDirectory =
        QFileInfo(programDirectory).absolutePath() + QStringLiteral("/backups");
    return partyforge::bench::PrintResidentPeakOf([&] {
        partyforge::state::LoadedState loaded;
        partyforge::failure::Failure error;
        const bool ok = LoadState(state, settings, loaded, &error);
        if (!ok)
            std::fprintf(stderr, "the load failed: %s\n", qPrintable(error.reason));
        return ok;
    });
}

// The whole content of the file at path; empty when it cannot be read.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the converter with args and removes its flag; false when it fails.
bool runConverter(const QString& converter, const QString& programDirectory,
                  const QStringList& args) {
    QProcess process;
    process.start(converter, args);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    QFile::remove(programDirectory + QStringLiteral("/flag.rdy"));
    return ok;
}

// The floor of an rzip state's load, which leaves the state as it is: the converter's -rzdec.
bool rzipLoadFloor(const QString& converter, const QString& programDirectory,
                   const QString& state) {
    const bool ok = runConverter(converter, programDirectory, {QStringLiteral("-rzdec"), state});
    return QFile::remove(programDirectory + QStringLiteral("/newstate.dec")) && ok;
}

// The floor of an rzip state's save: -rzdec, -rzcom of its work file with the chunk size, and
// the packed file synced and renamed over the state.
bool rzipSaveFloor(const QString& converter, const QString& programDirectory, const QString& state,
                   qint64 chunkSize) {
    const QString work = programDirectory + QStringLiteral("/newstate.dec");
    const QString packed = programDirectory + QStringLiteral("/newstate.rz");
    if (!runConverter(converter, programDirectory, {QStringLiteral("-rzdec"), state}) ||
        !runConverter(converter, programDirectory,
                      {QStringLiteral("-rzcom"), work, QString::number(chunkSize)}))
        return false;
    QFile file(packed);
    if (!file.open(QIODevice::ReadOnly) || ::fdatasync(file.handle()) != 0)
        return false;
    return QFile::remove(work) && ::rename(QFile::encodeName(packed).constData(),
                                           QFile::encodeName(state).constData()) == 0;
}

// RetroArch's real uncompressed state of the Snes9x core with a block of noise that makes it
// length bytes long after its `MEM ` (a tag RetroArch skips), for a large state of that form.
QByteArray largeContainer(const QByteArray& container, qint64 length) {
    const qint64 end = container.size() - 8; // `END ` and its length 0
    if (!container.startsWith("RASTATE") || container.mid(end, 4) != "END " || length < end + 24)
        return {};
    const qint64 noise = (length - end - 16) / 8 * 8;
    QByteArray large = container.left(end);
    large += "BNCH";
    const quint32 size = static_cast<quint32>(noise);
    for (int i = 0; i < 4; ++i)
        large += static_cast<char>((size >> (8 * i)) & 0xFF);
    large += partyforge::bench::MakeState(noise);
    large += container.mid(end);
    return large;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 9;
    QString dir;
    QString converter = QStringLiteral(PACKRELAY_PATH);
    const QStringList args = app.arguments();
    // The bench starts itself this way to measure a load's peak memory in a fresh process.
    if (args.size() == 4 && args[1] == QLatin1String("--load-peak"))
        return measureLoadPeak(args[2], args[3]);
    if (args.contains(QLatin1String("--help"))) {
        std::printf(
            "usage: load_save_bench [--runs N] [--dir DIR] [--converter PATH]\n"
            "  --runs N          rounds, each running every kind once (default 9)\n"
            "  --dir DIR         where the scratch folder goes (default the temporary folder)\n"
            "  --converter PATH  the Packrelay to run (default the one of this build)\n");
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--converter"))
            converter = args[i + 1];
    }

    QTemporaryDir work(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/load_save_bench-XXXXXX")
                                     : dir + QStringLiteral("/load_save_bench-XXXXXX"));
    if (!work.isValid() || !QDir().mkpath(work.filePath(QStringLiteral("program"))) ||
        !QFile::copy(converter, work.filePath(QStringLiteral("program/Packrelay")))) {
        std::fprintf(stderr, "cannot set up %s with the converter %s\n", qPrintable(work.path()),
                     qPrintable(converter));
        return 1;
    }
    SequenceSettings settings;
    settings.programDirectory = work.filePath(QStringLiteral("program"));
    // Backups are part of every load and save; they stay in the scratch folder.
    settings.backupDirectory = work.filePath(QStringLiteral("backups"));
    const QString state = work.filePath(QStringLiteral("Arkhaven.000"));
    const QString tmp = work.filePath(QStringLiteral("tmp"));

    std::printf("medians of %d interleaved rounds; least = one process + inflate + QSaveFile, "
                "shell = gzip -dc state > tmp && mv tmp state, floor = the converter run + its "
                "work file synced and renamed\n",
                runs);
    std::printf("%-8s %8s %9s %9s %9s %9s %9s  %10s %10s  %10s %10s  %10s %10s\n", "state",
                "gzip KiB", "load ms", "save ms", "least ms", "shell ms", "floor ms", "load/least",
                "save/least", "load/shell", "save/shell", "load/floor", "save/floor");
    // 1,557,631 bytes: a plain state as Snes9x 1.63 writes it.
    constexpr qint64 kSnes9xState = 1557631;
    for (const qint64 size : {qint64(512) * 1024, kSnes9xState, qint64(64) * 1024 * 1024}) {
        QString error;
        const QByteArray compressed =
            partyforge::demo::Gzip(partyforge::bench::MakeState(size), 6, &error);
        if (compressed.isEmpty()) {
            std::fprintf(stderr, "cannot gzip the state: %s\n", qPrintable(error));
            return 1;
        }
        const auto reset = [&] {
            if (partyforge::demo::WriteFileBytes(state, compressed, &error))
                return true;
            std::fprintf(stderr, "cannot write the state: %s\n", qPrintable(error));
            return false;
        };
        PartyImage image;
        const auto load = [&] {
            partyforge::state::LoadedState loaded;
            const bool ok = LoadState(state, settings, loaded);
            image = loaded.image;
            return ok;
        };
        const auto save = [&] { return SaveState(state, image, 40000, settings); };
        const QString programCopy = settings.programDirectory + QStringLiteral("/Packrelay");
        const std::vector<std::function<bool()>> works{
            load, save, [&] { return leastWork(state); }, [&] { return shellPipeline(state, tmp); },
            [&] { return converterFloor(programCopy, settings.programDirectory, state); }};
        // One untimed round warms the caches and gives the save its party.
        for (const auto& each : works) {
            if (!reset() || !each()) {
                std::fprintf(stderr, "the warm-up round failed\n");
                return 1;
            }
        }
        const std::vector<double> ms = interleavedMediansMs(runs, reset, works);
        if (ms.size() != works.size())
            return 1;
        const double least = ms[2];
        const double shell = ms[3];
        const double floor = ms[4];
        std::printf("%-8s %8lld %9.1f %9.1f %9.1f %9.1f %9.1f  %10.2f %10.2f  %10.2f %10.2f  "
                    "%10.2f %10.2f\n",
                    size < 1024 * 1024     ? "512 KiB"
                    : size == kSnes9xState ? "1.5 MiB"
                                           : "64 MiB",
                    static_cast<long long>(compressed.size() / 1024), ms[0], ms[1], least, shell,
                    floor, ms[0] / least, ms[1] / least, ms[0] / shell, ms[1] / shell,
                    ms[0] / floor, ms[1] / floor);
        std::fflush(stdout);
        if (!reset())
            return 1;
    }

    // RetroArch's rzip form against the same content as gzip: the real state RetroArch wrote
    // with the Snes9x core, and one of 64 MiB; each against the floor of its own converter runs
    // (gzip: -dec, sync and rename for both; rzip: -rzdec for a load, which leaves the state as
    // it is, and -rzdec, -rzcom, sync and rename for a save).
    const QString samples = QStringLiteral(PARTYFORGE_RETROARCH_SAMPLES "/states");
    const QByteArray realRzip = readWhole(samples + QStringLiteral("/rzip/pftest.state"));
    const QByteArray realRaw = readWhole(samples + QStringLiteral("/raw/pftest.state"));
    if (realRzip.isEmpty() || realRaw.isEmpty()) {
        std::printf("no rzip rows: the real RetroArch states are not in %s\n", qPrintable(samples));
    } else {
        std::printf("\n%-14s %9s %9s %9s %9s %9s  %10s %10s\n", "state", "file KiB", "load ms",
                    "save ms", "lfloor ms", "sfloor ms", "load/floor", "save/floor");
        const QString rz = work.filePath(QStringLiteral("pftest.state"));
        const QString gz = work.filePath(QStringLiteral("pftest.000"));
        const QString large = work.filePath(QStringLiteral("large.dec"));
        const QString programCopy = settings.programDirectory + QStringLiteral("/Packrelay");
        QString error;
        // The large rzip state, packed by the converter as a save packs it.
        if (!partyforge::demo::WriteFileBytes(large, largeContainer(realRaw, qint64(64) << 20),
                                              &error) ||
            !runConverter(programCopy, settings.programDirectory,
                          {QStringLiteral("-rzcom"), large, QStringLiteral("131072")})) {
            std::fprintf(stderr, "cannot make the large rzip state %s\n", qPrintable(error));
            return 1;
        }
        const QByteArray largeRzip =
            readWhole(settings.programDirectory + QStringLiteral("/newstate.rz"));
        QFile::remove(settings.programDirectory + QStringLiteral("/newstate.rz"));
        const QByteArray largeGzip = partyforge::demo::Gzip(readWhole(large), 6, &error);
        if (!runConverter(
                programCopy, settings.programDirectory,
                {QStringLiteral("-rzdec"), samples + QStringLiteral("/rzip/pftest.state")}))
            return 1;
        const QByteArray realGzip = partyforge::demo::Gzip(
            readWhole(settings.programDirectory + QStringLiteral("/newstate.dec")), 6, &error);
        QFile::remove(settings.programDirectory + QStringLiteral("/newstate.dec"));
        const struct {
            const char* name;
            QByteArray file;
            QString path;
            bool rzip;
        } rows[] = {
            {"real rzip", realRzip, rz, true},
            {"real as gzip", realGzip, gz, false},
            {"64 MiB rzip", largeRzip, rz, true},
            {"64 MiB gzip", largeGzip, gz, false},
        };
        for (const auto& row : rows) {
            if (row.file.isEmpty()) {
                std::fprintf(stderr, "cannot make the %s state\n", row.name);
                return 1;
            }
            const auto reset = [&] {
                if (partyforge::demo::WriteFileBytes(row.path, row.file, &error))
                    return true;
                std::fprintf(stderr, "cannot write the state: %s\n", qPrintable(error));
                return false;
            };
            PartyImage image;
            const auto load = [&] {
                partyforge::state::LoadedState loaded;
                partyforge::failure::Failure why;
                const bool ok = LoadState(row.path, settings, loaded, &why);
                if (!ok)
                    std::fprintf(stderr, "the load failed: %s\n", qPrintable(why.reason));
                image = loaded.image;
                return ok;
            };
            const auto save = [&] { return SaveState(row.path, image, 40000, settings); };
            const auto loadFloor = [&] {
                return row.rzip ? rzipLoadFloor(programCopy, settings.programDirectory, row.path)
                                : converterFloor(programCopy, settings.programDirectory, row.path);
            };
            const auto saveFloor = [&] {
                return row.rzip
                           ? rzipSaveFloor(programCopy, settings.programDirectory, row.path, 131072)
                           : converterFloor(programCopy, settings.programDirectory, row.path);
            };
            const std::vector<std::function<bool()>> works{load, save, loadFloor, saveFloor};
            for (const auto& each : works) {
                if (!reset() || !each()) {
                    std::fprintf(stderr, "the warm-up round of %s failed\n", row.name);
                    return 1;
                }
            }
            const std::vector<double> ms = interleavedMediansMs(runs, reset, works);
            if (ms.size() != works.size())
                return 1;
            std::printf("%-14s %9lld %9.1f %9.1f %9.1f %9.1f  %10.2f %10.2f\n", row.name,
                        static_cast<long long>(row.file.size() / 1024), ms[0], ms[1], ms[2], ms[3],
                        ms[0] / ms[2], ms[1] / ms[3]);
            std::fflush(stdout);
        }
    }

    // The large gzip state is the one left in place; a fresh process holds what an idle editor
    // holds.
    QProcess peak;
    peak.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--load-peak"), state, settings.programDirectory});
    const QList<QByteArray> figures = peak.waitForFinished(-1) && peak.exitCode() == 0
                                          ? peak.readAllStandardOutput().trimmed().split(' ')
                                          : QList<QByteArray>();
    if (figures.size() != 2) {
        std::fprintf(stderr, "the peak memory of a load could not be measured: %s\n",
                     peak.readAllStandardError().constData());
        return 1;
    }
    const qint64 idle = figures[0].toLongLong();
    const qint64 top = figures[1].toLongLong();
    std::printf("resident memory of the editor during a 64 MiB load: idle %lld KiB, peak %lld "
                "KiB, rise %lld KiB\n",
                static_cast<long long>(idle), static_cast<long long>(top),
                static_cast<long long>(top - idle));
    return 0;
}
