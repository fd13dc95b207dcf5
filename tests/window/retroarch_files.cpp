#include "retroarch_files.h"

#include <QtEndian>
#include <zlib.h>

namespace partyforge::window::testing {

namespace {

quint32 u32At(const QByteArray& bytes, qint64 at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

std::optional<RzipFile> UnpackRzip(const QByteArray& file, QString* why) {
    const auto refuse = [why](const QString& reason) -> std::optional<RzipFile> {
        *why = reason;
        return std::nullopt;
    };
    if (file.size() < 20 || !file.startsWith(QByteArray("#RZIPv\x01#", 8)))
        return refuse(QStringLiteral("no rzip header"));
    RzipFile rzip;
    rzip.chunkSize = u32At(file, 8);
    rzip.total = qFromLittleEndian<quint64>(file.constData() + 12);
    qint64 at = 20;
    QByteArray chunk(rzip.chunkSize + 1, '\0');
    while (at < file.size()) {
        if (at + 4 > file.size())
            return refuse(QStringLiteral("a chunk length cut short at byte %1").arg(at));
        const qint64 length = u32At(file, at);
        at += 4;
        if (length == 0 || at + length > file.size())
            return refuse(QStringLiteral("chunk at byte %1 of %2 bytes").arg(at).arg(length));
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return refuse(QStringLiteral("inflateInit"));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.constData() + at));
        z.avail_in = static_cast<uInt>(length);
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&z, Z_FINISH);
        const qint64 out = chunk.size() - z.avail_out;
        const bool whole = status == Z_STREAM_END && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole || out > rzip.chunkSize)
            return refuse(QStringLiteral("chunk at byte %1 is not one zlib stream of at most the "
                                         "chunk size")
                              .arg(at));
        rzip.plain.append(chunk.constData(), out);
        rzip.chunkLengths << length;
        at += length;
    }
    if (rzip.plain.size() != rzip.total)
        return refuse(QStringLiteral("the chunks hold %1 bytes, the header %2")
                          .arg(rzip.plain.size())
                          .arg(rzip.total));
    return rzip;
}

QList<ContainerBlock> ContainerBlocks(const QByteArray& content) {
    if (!content.startsWith(QByteArray("RASTATE\x01", 8)))
        return {};
    QList<ContainerBlock> blocks;
    qint64 at = 8;
    while (at + 8 <= content.size()) {
        const ContainerBlock block{content.mid(at, 4), at + 8, u32At(content, at + 4)};
        if (block.dataOffset + block.length > content.size())
            return {};
        blocks << block;
        if (block.tag == "END ")
            return blocks;
        at = block.dataOffset + (block.length + 7) / 8 * 8;
    }
    return {};
}

QList<QPair<qint64, qint64>> DifferingRanges(const QByteArray& a, const QByteArray& b) {
    QList<QPair<qint64, qint64>> ranges;
    for (qint64 i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        if (!ranges.isEmpty() && ranges.last().second == i - 1)
            ranges.last().second = i;
        else
            ranges.append({i, i});
    }
    return ranges;
}

} // namespace partyforge::window::testing
