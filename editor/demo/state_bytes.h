#pragma once

#include <QByteArray>
#include <QString>

namespace partyforge::demo {

// One gzip member holding data, compressed at level (0 to 9) with zlib's default header, as
// Snes9x writes its states. Returns an empty array, with zlib's reason in *error, when zlib
// fails.
QByteArray Gzip(const QByteArray& data, int level, QString* error = nullptr);

// Writes bytes as the whole content of the file at path, creating it when missing. Returns
// false, with the reason in *error, when the file cannot be opened or written whole.
[[nodiscard]] bool WriteFileBytes(const QString& path, const QByteArray& bytes,
                                  QString* error = nullptr);

} // namespace partyforge::demo
