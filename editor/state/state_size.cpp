#include "state_size.h"

#include "forms/file_form.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/statvfs.h>

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

Failure TooLargeFailure(const QString& path, qint64 count, qint64 most) {
    const QString name =
        path.isEmpty() ? QStringLiteral("the state file") : QFileInfo(path).fileName();
    return {.kind = FailureKind::StateTooLarge,
            .reason = QStringLiteral("%1 expands to %2 bytes or more, beyond the %3 that any "
                                     "state stays within")
                          .arg(name)
                          .arg(count)
                          .arg(most),
            .path = path,
            .count = count,
            .needed = most};
}

qint64 PlausibleRecordedSize(qint64 fileSize, qint64 recorded) {
    return forms::BelievableGzipRecord(fileSize, recorded);
}

std::optional<qint64> FreeBytesIn(const QString& directory) {
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(directory).constData(), &room) != 0)
        return std::nullopt;
    // What an unprivileged writer may use: the blocks kept for root are not counted.
    return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
}

bool CheckRoomFor(const QString& directory, qint64 needed, Failure* error) {
    const std::optional<qint64> free = FreeBytesIn(directory);
    if (!free || needed <= *free)
        return true;
    return Fail(error, {.kind = FailureKind::NoRoom,
                        .reason = QStringLiteral("no room for the work file in %1: the state's "
                                                 "plain form needs %2 bytes, %3 are free")
                                      .arg(directory)
                                      .arg(needed)
                                      .arg(*free),
                        .path = directory,
                        .count = *free,
                        .needed = needed});
}

RoomWatch::RoomWatch(const QString& directory, qint64 expected)
    : directory_(directory), expected_(expected), room_(FreeBytesIn(directory)) {
    constexpr qint64 kRoomKept = qint64(64) << 20;
    kept_ = room_ ? std::min(kRoomKept, *room_ / 2) : 0;
}

bool RoomWatch::allows(qint64 written, Failure* error) {
    if (!room_ || written <= expected_)
        return true;
    const std::optional<qint64> left = FreeBytesIn(directory_);
    if (!left || *left >= kept_)
        return true;
    return Fail(error, {.kind = FailureKind::NoRoom,
                        .reason = QStringLiteral("no room for the unpacked state in %1: it grew "
                                                 "beyond %2 bytes, more than its size told, and of "
                                                 "the %3 free only %4 were left")
                                      .arg(directory_)
                                      .arg(written)
                                      .arg(*room_)
                                      .arg(*left),
                        .path = directory_,
                        .count = *room_});
}

} // namespace partyforge::state
