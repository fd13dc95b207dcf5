#include "rzip_reader.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace partyforge::forms {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

constexpr qint64 kChunkHeaderSize = 4;

} // namespace

bool UnpackRzip(QIODevice& device, const FileForm& form, const gzip::Sink& take,
                const QString& path, Failure* error) {
    const auto failed = [&](const QString& why) {
        return Fail(error, {.kind = FailureKind::Other,
                            .reason = QStringLiteral("cannot unpack %1: %2").arg(path, why),
                            .path = path,
                            .cause = why});
    };
    const auto wrongTotal = [&](qint64 held) {
        return Fail(error, {.kind = FailureKind::StateDamaged,
                            .reason = QStringLiteral("%1 is damaged: its rzip chunks hold %2 %3 "
                                                     "bytes, its header's total is %4")
                                          .arg(path, held > form.total ? QStringLiteral("more than")
                                                                       : QStringLiteral("only"))
                                          .arg(std::min(held, form.total))
                                          .arg(form.total),
                            .path = path,
                            .count = held});
    };
    if (form.packing != Packing::Rzip)
        return failed(QStringLiteral("it is not rzip"));
    qint64 produced = 0;
    for (qint64 at = kRzipHeaderSize; at < form.fileSize;) {
        uchar header[kChunkHeaderSize];
        if (!device.seek(at) ||
            device.read(reinterpret_cast<char*>(header), sizeof header) != sizeof header)
            return failed(device.errorString());
        const qint64 length = qFromLittleEndian<quint32>(header);
        if (length == 0 || length > form.fileSize - at - kChunkHeaderSize)
            return Fail(error, {.kind = FailureKind::RzipChunkDamaged,
                                .reason = QStringLiteral("%1 is damaged: its rzip chunk at byte "
                                                         "%2 does not fit in the file")
                                              .arg(path)
                                              .arg(at),
                                .path = path,
                                .count = at});
        // What is left of the total bounds the chunk as much as its size does.
        const qint64 left = form.total - produced;
        const qint64 most = std::min(form.chunkSize, left);
        qint64 given = 0;
        const gzip::Sink count = [&](const char* data, qsizetype size, QString* why) {
            given += size;
            return take(data, size, why);
        };
        QString why;
        switch (gzip::InflateZlibStream(device, length, most, count, &why)) {
        case gzip::Inflated::Whole:
            break;
        case gzip::Inflated::TooLong:
            if (most == left && left < form.chunkSize)
                return wrongTotal(form.total + 1);
            [[fallthrough]];
        case gzip::Inflated::Damaged:
            return Fail(error, {.kind = FailureKind::RzipChunkDamaged,
                                .reason = QStringLiteral("%1 is damaged: its rzip chunk at byte "
                                                         "%2 cannot be unpacked: %3")
                                              .arg(path)
                                              .arg(at)
                                              .arg(why),
                                .path = path,
                                .cause = why,
                                .count = at});
        case gzip::Inflated::Failed:
            return failed(why);
        }
        produced += given;
        at += kChunkHeaderSize + length;
    }
    if (produced != form.total)
        return wrongTotal(produced);
    return true;
}

} // namespace partyforge::forms
