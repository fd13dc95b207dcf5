#include "state_bytes.h"

#include "gzip/gzip_stream.h"

#include <QBuffer>
#include <QFile>

namespace partyforge::demo {

QByteArray Gzip(const QByteArray& data, int level, QString* error) {
    QByteArray plain = data;
    QBuffer in(&plain);
    QByteArray packed;
    QBuffer out(&packed);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        !gzip::Gzip(in, out, level, nullptr, error))
        return {};
    return packed;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}

} // namespace partyforge::demo
