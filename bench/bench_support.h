#pragma once

// What the benchmarks share: a state-like content and the resident memory a piece of work
// takes in a process of its own.

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace partyforge::bench {

// A state-like mix: stretches of noise between long runs of repeating tables, so gzip
// shrinks it about as much as a real state.
inline QByteArray MakeState(qint64 length) {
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

// A figure in KiB from /proc/self/status ("VmRSS", "VmHWM"); empty when it is not there.
inline std::optional<qint64> StatusKiB(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return std::nullopt;
}

// Runs work and prints the resident KiB of this process before it and at its peak, as
// "IDLE PEAK". Returns the exit status: 1 when work fails or the figures cannot be read.
inline int PrintResidentPeakOf(const std::function<bool()>& work) {
    // Writing 5 resets the peak to the present figure, so the peak that follows is the work's
    // own and not that of the process's start.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
    clear.close();
    const std::optional<qint64> idle = reset ? StatusKiB("VmRSS") : StatusKiB("VmHWM");
    if (!work())
        return 1;
    const std::optional<qint64> peak = StatusKiB("VmHWM");
    if (!idle || !peak)
        return 1;
    std::printf("%lld %lld\n", static_cast<long long>(*idle), static_cast<long long>(*peak));
    return 0;
}

} // namespace partyforge::bench
