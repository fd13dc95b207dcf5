#include "state_party.h"

#include "forms/rzip_reader.h"
#include "gzip/gzip_stream.h"
#include "party/value_codecs.h"
#include "state_size.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
                                       Failure* error, const forms::FileForm& file) {
    const std::optional<forms::StateForm> form =
        forms::FindContentForm(plain, length, file, path, error);
    if (!form)
        return std::nullopt;
    party::LayoutProblem problem;
    const std::optional<party::StateLayout> layout =
        form->content() == forms::Content::FixedOffsets
            ? party::StateLayout::fixed()
            : party::StateLayout::ofSnapshotAt(plain, form->window.offset, form->window.length,
                                               &problem);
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
    StoredParty read{.layout = *layout, .form = *form};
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

// Reads the party from the state that content holds, size bytes from its start, in any form,
// as ReadPartyOfFile tells: a gzip or rzip one is unpacked into a temporary file in folder
// (removed again on return), so that no form of the state is held in memory; mostBytes bounds
// its plain form.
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
    const std::optional<forms::FileForm> form = forms::FindFileForm(content, path, error);
    if (!form)
        return std::nullopt;
    if (form->packing == forms::Packing::Plain)
        return ReadPartyOf(content, size, path, error, *form);

    // The size the file tells of (a gzip trailer, rzip's total) refuses most bombs before a
    // byte is unpacked; what is unpacked is counted against the bound as well.
    if (form->plainSize() > mostBytes)
        return refuse(error, TooLargeFailure(path, form->plainSize(), mostBytes));
    // As a load: the plain form must fit, and one that outgrows what the file told stops while
    // room is left.
    const qint64 expected = form->plainSize();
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
    if (form->packing == forms::Packing::Rzip) {
        Failure unpacked;
        const bool whole = forms::UnpackRzip(content, *form, take, path, &unpacked);
        if (full.kind == FailureKind::NoRoom)
            return refuse(error, std::move(full));
        if (!written || (whole && !plain.flush()))
            return unwritable(written ? plain.errorString() : unpacked.cause);
        if (!whole)
            return refuse(error, std::move(unpacked));
        return ReadPartyOf(plain, seen, path, error, *form);
    }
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
    return ReadPartyOf(plain, seen, path, error, *form);
}

} // namespace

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
