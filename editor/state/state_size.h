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

} // namespace partyforge::state
