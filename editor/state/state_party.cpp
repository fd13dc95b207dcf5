#include "state_party.h"

#include "gzip/gzip_stream.h"
#include "party/value_codecs.h"
#include "state_size.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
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

namespace {

// Reads the party from the state that content holds, size bytes from its start, plain or gzip,
// as ReadPartyOfContent does: a gzip one is unpacked into a temporary file in folder (removed
// again on return), so that no form of the state is held in memory.
std::optional<StoredParty> readPartyOfState(QIODevice& content, qint64 size, const QString& path,
                                            const QString& folder, Failure* error,
                                            qint64 mostBytes) {
    const auto unreadable = [&](const QString& why) {
        return refuse(error, {.kind = FailureKind::Other,
                              .reason = QStringLiteral("cannot read %1: %2").arg(path, why),
                              .path = path,
                              .cause = why});
    };
    if (size > mostBytes)
        return refuse(error, TooLargeFailure(path, size, mostBytes));
    char magic[2] = {};
    const qint64 begun = content.seek(0) ? content.read(magic, sizeof magic) : -1;
    if (begun < 0)
        return unreadable(content.errorString());
    if (!gzip::IsGzip(QByteArrayView(magic, begun)))
        return ReadPartyOf(content, size, path, error);

    // Its trailer tells of most bombs before a byte is unpacked.
    constexpr qint64 kTrailer = 8;
    qint64 recorded = 0;
    if (size >= kTrailer) {
        uchar told[4] = {};
        if (!content.seek(size - 4) ||
            content.read(reinterpret_cast<char*>(told), sizeof told) != sizeof told)
            return unreadable(content.errorString());
        recorded = qFromLittleEndian<quint32>(told);
    }
    const qint64 expected = PlausibleRecordedSize(size, recorded);
    if (expected > mostBytes)
        return refuse(error, TooLargeFailure(path, recorded, mostBytes));
    // As a load: the plain form must fit, and one that outgrows what its trailer told stops
    // while room is left.
    if (!CheckRoomFor(folder, expected, error))
        return std::nullopt;
    RoomWatch room(folder, expected);
    QTemporaryFile plain(folder + QStringLiteral("/partyforge-read-XXXXXX"));
    const auto unwritable = [&](const QString& why) {
        return refuse(error,
                      {.kind = FailureKind::Other,
                       .reason = QStringLiteral("cannot unpack %1 into a temporary file in %2: %3")
                                     .arg(QFileInfo(path).fileName(), folder, why),
                       .path = path,
                       .cause = why});
    };
    if (!plain.open())
        return unwritable(plain.errorString());
    QString why;
    qint64 seen = 0;
    bool written = true;
    Failure full;
    const gzip::Sink take = [&](const char* data, qsizetype count, QString* reason) {
        seen += count;
        if (seen > mostBytes || !room.allows(seen, &full))
            return false;
        written = gzip::WriteWhole(plain, data, count, reason);
        return written;
    };
    const gzip::Gunzipped unpacked = gzip::Gunzip(content, take, &why);
    if (seen > mostBytes)
        return refuse(error, TooLargeFailure(path, seen, mostBytes));
    if (full.kind == FailureKind::NoRoom)
        return refuse(error, std::move(full));
    if (!written || !plain.flush())
        return unwritable(written ? plain.errorString() : why);
    if (unpacked == gzip::Gunzipped::Failed)
        return unreadable(why);
    if (unpacked != gzip::Gunzipped::Whole)
        return refuse(
            error,
            {.kind = FailureKind::StateDamaged,
             .reason =
                 QStringLiteral("%1 cannot be unpacked: %2").arg(QFileInfo(path).fileName(), why),
             .path = path,
             .cause = why});
    return ReadPartyOf(plain, seen, path, error);
}

} // namespace

std::optional<StoredParty> ReadPartyOfContent(const QByteArray& content, const QString& path,
                                              Failure* error, qint64 mostBytes) {
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return readPartyOfState(buffer, content.size(), path, QDir::tempPath(), error, mostBytes);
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
    return readPartyOfState(file, file.size(), path, QDir::tempPath(), error, kMostStateBytes);
}

std::optional<StoredParty> ReadPartyOfBackup(const backups::Backup& backup,
                                             const SequenceSettings& settings, Failure* error,
                                             const failure::CarryOn& carryOn) {
    const backups::BackupStore store = BackupStoreFor(settings);
    // Taken out into the store's own folder, as a restore takes it, so that nothing is written
    // elsewhere; within the bound of a load and the room there.
    const std::unique_ptr<QFile> content = store.takeOut(backup, error, carryOn);
    if (!content)
        return std::nullopt;
    // A backup of a compressed state is that gzip file itself, and is unpacked here.
    return readPartyOfState(*content, content->size(),
                            store.directory() + QLatin1Char('/') + backup.file, store.directory(),
                            error, settings.mostStateBytes);
}

} // namespace partyforge::state
