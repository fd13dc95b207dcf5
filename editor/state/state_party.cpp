#include "state_party.h"

#include "gzip/gzip_stream.h"
#include "party/value_codecs.h"
#include "state_size.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

std::optional<StoredParty> refuse(Failure* error, Failure failure) {
    Fail(error, std::move(failure));
    return std::nullopt;
}

} // namespace

Failure LayoutRefused(const QString& path, const party::LayoutProblem& problem) {
    if (problem.reason == party::LayoutRefusal::NoRamBlock)
        return {.kind = FailureKind::NoRamBlock,
                .reason = QStringLiteral("Snes9x snapshot version %1 without a RAM block: it "
                                         "holds no party")
                              .arg(problem.snapshotVersion),
                .path = path};
    return {.kind = FailureKind::RamBlockTooShort,
            .reason = QStringLiteral("Snes9x snapshot version %1 whose RAM block holds %2 "
                                     "bytes, fewer than the %3 up to the party's end")
                          .arg(problem.snapshotVersion)
                          .arg(problem.ramHeld)
                          .arg(problem.ramNeeded),
            .path = path,
            .count = problem.ramHeld,
            .needed = problem.ramNeeded};
}

std::optional<StoredParty> ReadPartyOf(QIODevice& plain, qint64 length, const QString& path,
                                       Failure* error) {
    party::LayoutProblem problem;
    const std::optional<party::StateLayout> layout = party::StateLayout::of(plain, &problem);
    if (!layout)
        return refuse(error, LayoutRefused(path, problem));
    if (length < layout->minimumLength())
        return refuse(error, {.kind = FailureKind::StateTooShort,
                              .reason = QStringLiteral("state file is damaged: its plain form "
                                                       "holds %1 bytes, fewer than the %2 of the "
                                                       "party data")
                                            .arg(length)
                                            .arg(layout->minimumLength()),
                              .path = path,
                              .count = length,
                              .needed = layout->minimumLength()});
    StoredParty read{.layout = *layout};
    Failure why;
    if (!read.image.readRegions(plain, *layout, &why))
        return refuse(
            error,
            {.reason = QStringLiteral("cannot read the party of %1: %2").arg(path, why.reason),
             .path = path});
    read.money = party::ReadTriple(read.image.lucreWord(), read.image.lucreHigh());
    return read;
}

std::optional<StoredParty> ReadPartyOfContent(const QByteArray& content, const QString& path,
                                              Failure* error, qint64 mostBytes) {
    QByteArray plain;
    if (content.size() > mostBytes)
        return refuse(error, TooLargeFailure(path, content.size(), mostBytes));
    if (gzip::IsGzip(content)) {
        // Its trailer tells of most bombs before a byte is unpacked.
        constexpr qsizetype kTrailer = 8;
        const qint64 recorded =
            content.size() >= kTrailer
                ? qFromLittleEndian<quint32>(content.constData() + content.size() - 4)
                : 0;
        if (PlausibleRecordedSize(content.size(), recorded) > mostBytes)
            return refuse(error, TooLargeFailure(path, recorded, mostBytes));
        QString why;
        qint64 seen = 0;
        const gzip::Sink take = [&](const char* data, qsizetype size, QString*) {
            seen += size;
            if (seen > mostBytes)
                return false;
            plain.append(data, size);
            return true;
        };
        QBuffer packed;
        packed.setData(content);
        packed.open(QIODevice::ReadOnly);
        const gzip::Gunzipped unpacked = gzip::Gunzip(packed, take, &why);
        if (seen > mostBytes)
            return refuse(error, TooLargeFailure(path, seen, mostBytes));
        if (unpacked != gzip::Gunzipped::Whole)
            return refuse(error, {.kind = FailureKind::StateDamaged,
                                  .reason = QStringLiteral("%1 cannot be unpacked: %2")
                                                .arg(QFileInfo(path).fileName(), why),
                                  .path = path,
                                  .cause = why});
    } else {
        plain = content;
    }

    QBuffer buffer(&plain);
    buffer.open(QIODevice::ReadOnly);
    return ReadPartyOf(buffer, plain.size(), path, error);
}

std::optional<StoredParty> ReadPartyOfFile(const QString& path, Failure* error) {
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(error, {.kind = FailureKind::StateNotFound,
                              .reason = QStringLiteral("%1 does not exist").arg(path),
                              .path = path});
    if (!info.isFile())
        return refuse(error, {.kind = FailureKind::StateNotAFile,
                              .reason = QStringLiteral("%1 is not a file").arg(path),
                              .path = path});
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error,
                      {.kind = FailureKind::Other,
                       .reason = QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                       .path = path,
                       .cause = file.errorString()});
    if (file.size() > kMostStateBytes)
        return refuse(error, TooLargeFailure(path, file.size(), kMostStateBytes));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(error,
                      {.kind = FailureKind::Other,
                       .reason = QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                       .path = path,
                       .cause = file.errorString()});
    return ReadPartyOfContent(content, path, error);
}

std::optional<StoredParty> ReadPartyOfBackup(const backups::Backup& backup,
                                             const SequenceSettings& settings, Failure* error,
                                             const failure::CarryOn& carryOn) {
    const backups::BackupStore store = BackupStoreFor(settings);
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!store.extract(backup, buffer, error, carryOn))
        return std::nullopt;
    buffer.close();
    // A backup of a compressed state is that gzip file itself, and is unpacked here.
    return ReadPartyOfContent(content, store.directory() + QLatin1Char('/') + backup.file, error,
                              settings.mostStateBytes);
}

} // namespace partyforge::state
