#pragma once

#include "failure/failure.h"

#include <QString>
#include <optional>

namespace partyforge::state {

// The failure of the state at path (empty: the state the sequence runs on) whose plain form
// holds more than most bytes, count of them being known (claimed by its gzip trailer, or
// written or read so far).
[[nodiscard]] failure::Failure TooLargeFailure(const QString& path, qint64 count, qint64 most);

// forms::BelievableGzipRecord, for the load and save sequences until they read the file form.
qint64 PlausibleRecordedSize(qint64 fileSize, qint64 recorded);

// The bytes this user may still write on the file system of directory; nothing when the
// system cannot tell.
std::optional<qint64> FreeBytesIn(const QString& directory);

// Whether needed bytes fit on the file system of directory. Returns false with NoRoom when
// they do not; a file system whose room cannot be told passes.
[[nodiscard]] bool CheckRoomFor(const QString& directory, qint64 needed,
                                failure::Failure* error = nullptr);

// Watches a file being written in directory that may outgrow the size expected of it (a gzip
// trailer can understate it): once it has, it must stop while room is left (64 MiB, or half
// the room there was), rather than fill the disk, as a load's converter is stopped.
class RoomWatch {
public:
    RoomWatch(const QString& directory, qint64 expected);

    // Whether the file may grow on now that it holds written bytes. Returns false with NoRoom
    // (count: bytes free at the start, needed 0: not known) once it may not.
    [[nodiscard]] bool allows(qint64 written, failure::Failure* error);

private:
    QString directory_;
    qint64 expected_;
    std::optional<qint64> room_; // at the start
    qint64 kept_ = 0;
};

} // namespace partyforge::state
