#include "file_form.h"

#include "gzip/gzip_stream.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace partyforge::forms {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

constexpr char kRzipMagic[] = "#RZIPv";
constexpr qint64 kRzipMagicSize = sizeof kRzipMagic - 1;
constexpr qint64 kChunkHeaderSize = 4;
constexpr qint64 kGzipTrailerSize = 8;
// zstd's frame magic, 0xFD2FB528 little-endian: what a newer rzip's chunks begin with.
constexpr char kZstdMagic[] = "\x28\xb5\x2f\xfd";

std::optional<FileForm> refuse(Failure* error, Failure failure) {
    Fail(error, std::move(failure));
    return std::nullopt;
}

bool readAt(QIODevice& device, qint64 offset, char* into, qint64 size) {
    return device.seek(offset) && device.read(into, size) == size;
}

} // namespace

Packing PackingOf(QByteArrayView start) {
    if (gzip::IsGzip(start))
        return Packing::Gzip;
    // The version byte is any: another version is still rzip, refused by its name.
    if (start.size() >= kRzipMagicSize + 2 && start.startsWith(QByteArrayView(kRzipMagic)) &&
        start[kRzipMagicSize + 1] == '#')
        return Packing::Rzip;
    return Packing::Plain;
}

qint64 BelievableGzipRecord(qint64 fileSize, qint64 recorded) {
    constexpr qint64 kMostDeflateRatio = 1032;
    return recorded <= fileSize * kMostDeflateRatio ? recorded : 0;
}

qint64 FileForm::plainSize() const {
    switch (packing) {
    case Packing::Plain:
        break;
    case Packing::Gzip:
        return gzipRecordBelievable ? gzipRecorded : 0;
    case Packing::Rzip:
        return total;
    }
    return fileSize;
}

std::optional<FileForm> FindFileForm(QIODevice& device, const QString& path, Failure* error) {
    const auto unreadable = [&] {
        const QString why = device.errorString();
        return refuse(error, {.kind = FailureKind::Other,
                              .reason = QStringLiteral("cannot read %1: %2").arg(path, why),
                              .path = path,
                              .cause = why});
    };
    const auto damagedChunk = [&](qint64 at, const QString& why) {
        return refuse(error,
                      {.kind = FailureKind::RzipChunkDamaged,
                       .reason = QStringLiteral("%1 is damaged: its rzip chunk at byte %2 %3")
                                     .arg(path)
                                     .arg(at)
                                     .arg(why),
                       .path = path,
                       .count = at});
    };
    FileForm form;
    form.fileSize = device.size();
    char start[kProbeBytes] = {};
    if (!device.seek(0))
        return unreadable();
    const qint64 got = device.read(start, std::min<qint64>(sizeof start, form.fileSize));
    if (got < 0)
        return unreadable();
    form.packing = PackingOf(QByteArrayView(start, got));
    switch (form.packing) {
    case Packing::Plain:
        break;
    case Packing::Gzip:
        if (form.fileSize >= kGzipTrailerSize) {
            uchar told[4] = {};
            if (!readAt(device, form.fileSize - 4, reinterpret_cast<char*>(told), sizeof told))
                return unreadable();
            form.gzipRecorded = qFromLittleEndian<quint32>(told);
            form.gzipRecordBelievable =
                BelievableGzipRecord(form.fileSize, form.gzipRecorded) == form.gzipRecorded;
        }
        break;
    case Packing::Rzip: {
        const int version = static_cast<uchar>(start[kRzipMagicSize]);
        if (got < kRzipHeaderSize)
            return refuse(error, {.kind = FailureKind::StateDamaged,
                                  .reason = QStringLiteral("%1 is damaged: its rzip header ends "
                                                           "after %2 of its 20 bytes")
                                                .arg(path)
                                                .arg(got),
                                  .path = path});
        form.chunkSize = qFromLittleEndian<quint32>(start + 8);
        const quint64 total = qFromLittleEndian<quint64>(start + 12);
        char first[kChunkHeaderSize + 4] = {};
        const bool zstd = form.fileSize >= kRzipHeaderSize + qint64(sizeof first) &&
                          readAt(device, kRzipHeaderSize, first, sizeof first) &&
                          QByteArrayView(first + kChunkHeaderSize, 4) == QByteArrayView(kZstdMagic);
        if (version != kRzipVersion || zstd) {
            const QString name =
                zstd ? QStringLiteral("zstd rzip") : QStringLiteral("rzip version %1").arg(version);
            return refuse(error, {.kind = FailureKind::StateFormUnsupported,
                                  .reason = QStringLiteral("%1 is a %2 file, which this editor "
                                                           "cannot read")
                                                .arg(path, name),
                                  .path = path,
                                  .cause = name});
        }
        if (total == 0)
            return refuse(error, {.kind = FailureKind::StateBeingWritten,
                                  .reason = QStringLiteral("the rzip header of %1 has a total of "
                                                           "0: RetroArch is writing it")
                                                .arg(path),
                                  .path = path});
        // Beyond any file, and beyond qint64: a total no chunk walk below could reach.
        form.total = total > quint64(std::numeric_limits<qint64>::max())
                         ? std::numeric_limits<qint64>::max()
                         : qint64(total);
        if (form.chunkSize == 0)
            return refuse(error, {.kind = FailureKind::StateDamaged,
                                  .reason = QStringLiteral("%1 is damaged: its rzip header gives "
                                                           "a chunk size of 0")
                                                .arg(path),
                                  .path = path});
        for (qint64 at = kRzipHeaderSize; at < form.fileSize;) {
            if (form.fileSize - at < kChunkHeaderSize)
                return damagedChunk(at, QStringLiteral("is cut short in its header"));
            uchar header[kChunkHeaderSize];
            if (!readAt(device, at, reinterpret_cast<char*>(header), sizeof header))
                return unreadable();
            const qint64 length = qFromLittleEndian<quint32>(header);
            if (length == 0)
                return damagedChunk(at, QStringLiteral("has a length of 0"));
            if (length > form.fileSize - at - kChunkHeaderSize)
                return damagedChunk(at, QStringLiteral("of %1 bytes goes beyond the file's end "
                                                       "at byte %2")
                                            .arg(length)
                                            .arg(form.fileSize));
            at += kChunkHeaderSize + length;
            ++form.chunks;
        }
        if (form.total / form.chunkSize + (form.total % form.chunkSize != 0) > form.chunks)
            return refuse(error, {.kind = FailureKind::StateDamaged,
                                  .reason = QStringLiteral("%1 is damaged: its rzip header's "
                                                           "total of %2 bytes cannot come from "
                                                           "its %3 chunks of at most %4")
                                                .arg(path)
                                                .arg(form.total)
                                                .arg(form.chunks)
                                                .arg(form.chunkSize),
                                  .path = path,
                                  .count = form.total});
        break;
    }
    }
    if (!device.seek(0))
        return unreadable();
    return form;
}

} // namespace partyforge::forms
