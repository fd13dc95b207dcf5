// Times LoadState and SaveState on gzip states against the same work done with standard
// tools in one run: gzip -dc state > copy; cp copy state.
//
// load_save_bench [--runs N] [--dir DIR] [--converter PATH]
#include "state/party_layout.h"
#include "state/state_sequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using partyforge::state::LoadState;
using partyforge::state::PartyImage;
using partyforge::state::SaveState;
using partyforge::state::SequenceSettings;

// A state-like mix: stretches of noise between long runs of repeating tables, so gzip
// shrinks it about as much as a real state.
QByteArray makeState(qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    std::uint32_t x = 2463534242u;
    for (qint64 i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>((i % 4096 < 1024) ? (x & 0xFF) : ((i / 7) & 0x3F));
    }
    return bytes;
}

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The median of runs timings of work, each after an untimed reset.
double medianMs(int runs, const std::function<void()>& reset, const std::function<bool()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        reset();
        QElapsedTimer clock;
        clock.start();
        if (!work()) {
            std::fprintf(stderr, "a run failed\n");
            return -1;
        }
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 9;
    QString dir;
    QString converter = QStringLiteral(PACKRELAY_PATH);
    const QStringList args = app.arguments();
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
    const QString state = work.filePath(QStringLiteral("Arkhaven.000"));
    const QString copy = work.filePath(QStringLiteral("copy"));

    std::printf("%-8s %10s %10s %10s %10s %8s %8s\n", "state", "gzip KiB", "load ms", "save ms",
                "tools ms", "load x", "save x");
    for (const qint64 size : {qint64(512) * 1024, qint64(64) * 1024 * 1024}) {
        const QByteArray compressed = gzip(makeState(size));
        const auto reset = [&] { writeAll(state, compressed); };
        PartyImage image;

        const double load = medianMs(runs, reset, [&] {
            partyforge::state::LoadedState loaded;
            const bool ok = LoadState(state, settings, loaded);
            image = loaded.image;
            return ok;
        });
        const double save = medianMs(runs, reset, [&] {
            return SaveState(state, image, 40000, settings);
        });
        const double tools = medianMs(runs, reset, [&] {
            QProcess shell;
            shell.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$1\" > \"$2\" && cp \"$2\" \"$1\""),
                         QStringLiteral("sh"), state, copy});
            return shell.waitForFinished(-1) && shell.exitCode() == 0;
        });
        std::printf("%-8s %10lld %10.1f %10.1f %10.1f %8.2f %8.2f\n",
                    size < 1024 * 1024 ? "512 KiB" : "64 MiB",
                    static_cast<long long>(compressed.size() / 1024), load, save, tools,
                    load / tools, save / tools);
    }
    return 0;
}
