#include "state_bytes.h"

#include <QFile>
#include <algorithm>
#include <zlib.h>

namespace partyforge::demo {

namespace {

QByteArray failed(const char* step, int code, const z_stream& stream, QString* error) {
    if (error)
        *error = QStringLiteral("%1: %2").arg(
            QLatin1String(step), QLatin1String(stream.msg ? stream.msg : zError(code)));
    return {};
}

} // namespace

QByteArray Gzip(const QByteArray& data, int level, QString* error) {
    z_stream stream{};
    int code = deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return failed("deflateInit2", code, stream, error);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    // zlib counts its buffers in 32 bits, so the input goes in slices.
    constexpr qsizetype kSlice = qsizetype(1) << 30;
    qsizetype taken = 0;
    char chunk[64 * 1024];
    do {
        if (stream.avail_in == 0 && taken < data.size()) {
            const qsizetype n = std::min(kSlice, data.size() - taken);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + taken));
            stream.avail_in = static_cast<uInt>(n);
            taken += n;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        code = deflate(&stream, taken == data.size() ? Z_FINISH : Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            const QByteArray none = failed("deflate", code, stream, error);
            deflateEnd(&stream);
            return none;
        }
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    } while (code != Z_STREAM_END);
    code = deflateEnd(&stream);
    if (code != Z_OK)
        return failed("deflateEnd", code, stream, error);
    return out;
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
