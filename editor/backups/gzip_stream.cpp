/*
 * Moves bytes between Qt devices and zlib in blocks of 256 KiB, each handed to a Sink that may
 * stop the pass by returning false with a reason. ReadAll reads a device from its start; Gunzip
 * decompresses every gzip member, from a file through zlib's gz reader or from memory through
 * inflate, telling a whole stream, damaged data and other failures apart. Gzip compresses one
 * device into another through ReadAll and WriteWhole.
 */
#include "gzip_stream.h"

#include <QFileDevice>
#include <QFileInfo>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace partyforge::backups {

namespace {

// Puts a reason where an inner step's caller asked for one.
bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

constexpr qsizetype kBlock = 256 * 1024;
constexpr int kUnixSystem = 3; // the gzip header's OS item

// Prefers zlib's own message on the stream, falling back to the text for the return code.
QString zlibReason(const char* step, int code, const z_stream& stream) {
    return QStringLiteral("%1: %2").arg(QLatin1String(step),
                                        QLatin1String(stream.msg ? stream.msg : zError(code)));
}

QString readFailure(const QIODevice& in) {
    const auto* file = qobject_cast<const QFileDevice*>(&in);
    return QStringLiteral("cannot read %1: %2")
        .arg(file ? QFileInfo(file->fileName()).fileName() : QStringLiteral("the data"),
             in.errorString());
}

} // namespace

bool ReadAll(QIODevice& in, const Sink& take, QString* why) {
    // Every pass starts at offset 0, whatever an earlier pass left, so a second read of the same
    // device sees all of it again.
    if (!in.seek(0))
        return fail(why, readFailure(in));
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0)
            return fail(why, readFailure(in));
        if (got == 0)
            return true;
        // The sink's refusal ends the pass with the sink's own reason already in why.
        if (!take(block.constData(), got, why))
            return false;
    }
}

// A short write (the disk filled up) sets no error; the write of the rest fails with the
// system's reason.
bool WriteWhole(QIODevice& out, const char* data, qsizetype size, QString* why) {
    // A write may accept fewer bytes than offered, so the rest is written until all size bytes are
    // out.
    for (qsizetype done = 0; done < size;) {
        const qint64 put = out.write(data + done, size - done);
        if (put <= 0)
            return fail(why, out.errorString());
        done += put;
    }
    return true;
}

Gunzipped Gunzip(QFileDevice& in, const Sink& take, QString* why) {
    // gzread reads every member; it gets a descriptor of its own, from the file's start.
    const int fd = in.handle() >= 0 ? ::dup(in.handle()) : -1;
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            ::close(fd);
        fail(why, readFailure(in));
        return Gunzipped::Failed;
    }
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        ::close(fd);
        fail(why, QStringLiteral("cannot read %1: out of memory").arg(in.fileName()));
        return Gunzipped::Failed;
    }
    QByteArray block(kBlock, Qt::Uninitialized);
    std::optional<Gunzipped> result;
    while (!result) {
        const int got = gzread(gz, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            int code = Z_OK;
            const char* message = gzerror(gz, &code);
            fail(why, code == Z_BUF_ERROR ? QStringLiteral("its compressed data ends early")
                                          : QStringLiteral("gzread: %1").arg(message));
            // Z_ERRNO is a system read error, reported as Failed; any other error, a truncated
            // stream among them, means the data is damaged.
            result = code == Z_ERRNO ? Gunzipped::Failed : Gunzipped::Damaged;
        } else if (got == 0) {
            result = Gunzipped::Whole;
        } else if (!take(block.constData(), got, why)) {
            result = Gunzipped::Failed;
        }
    }
    // Closes the duplicate descriptor; in's own stays open.
    gzclose_r(gz);
    return *result;
}

Gunzipped Gunzip(QByteArrayView in, const Sink& take, QString* why) {
    z_stream stream{};
    // MAX_WBITS + 16 makes inflate accept only a gzip wrapper.
    int code = inflateInit2(&stream, MAX_WBITS + 16);
    if (code != Z_OK) {
        fail(why, zlibReason("inflateInit2", code, stream));
        return Gunzipped::Failed;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    QByteArray block(kBlock, Qt::Uninitialized);
    std::optional<Gunzipped> result;
    while (!result) {
        stream.next_out = reinterpret_cast<Bytef*>(block.data());
        stream.avail_out = static_cast<uInt>(block.size());
        code = inflate(&stream, Z_NO_FLUSH);
        const qsizetype got = block.size() - stream.avail_out;
        // Output is handed on before the code is judged, so bytes inflated in a step that then
        // fails still reach the sink.
        if (got > 0 && !take(block.constData(), got, why)) {
            result = Gunzipped::Failed;
        } else if (code == Z_STREAM_END) {
            // As gzread does: a further member is read on, anything else after one is not.
            const QByteArrayView rest(reinterpret_cast<const char*>(stream.next_in),
                                      stream.avail_in);
            // inflateReset keeps next_in and avail_in, so decoding goes on into the next member;
            // trailing bytes that do not start a gzip header are ignored.
            if (IsGzip(rest))
                inflateReset(&stream);
            else
                result = Gunzipped::Whole;
        } else if (code == Z_BUF_ERROR) { // no progress with room to write: the input is used up
            fail(why, QStringLiteral("its compressed data ends early"));
            result = Gunzipped::Damaged;
        } else if (code != Z_OK && code != Z_BUF_ERROR) {
            fail(why, zlibReason("inflate", code, stream));
            // Only running out of memory counts as Failed; any other zlib error is put down to the
            // data.
            result = code == Z_MEM_ERROR ? Gunzipped::Failed : Gunzipped::Damaged;
        }
    }
    inflateEnd(&stream);
    return *result;
}

bool IsGzip(QByteArrayView data) {
    return data.startsWith(QByteArrayView("\x1f\x8b", 2));
}

bool Gzip(QIODevice& in, QIODevice& out, int level, const GzipHeader* header, QString* why,
          const KeepGoing& keepGoing) {
    z_stream stream{};
    // MAX_WBITS + 16 writes a gzip wrapper; 8 is zlib's default memory level.
    int code = deflateInit2(&stream, level, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return fail(why, zlibReason("deflateInit2", code, stream));
    bool ok = true;
    // zlib keeps pointers to these until the header is written.
    QByteArray name = header ? header->name : QByteArray();
    QByteArray comment = header ? header->comment : QByteArray();
    gz_header items{};
    if (header) {
        // A gzip time of 0 means none, so a time that is not positive is left out.
        items.time = header->modified > 0 ? static_cast<uLong>(header->modified) : 0;
        items.os = kUnixSystem;
        items.name = reinterpret_cast<Bytef*>(name.data());
        items.comment = reinterpret_cast<Bytef*>(comment.data());
        code = deflateSetHeader(&stream, &items);
        ok = code == Z_OK || fail(why, zlibReason("deflateSetHeader", code, stream));
    }

    QByteArray output(kBlock, Qt::Uninitialized);
    const auto compress = [&](int flush, QString* reason) {
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            code = deflate(&stream, flush);
            // Z_BUF_ERROR only says no progress was possible in this call; it is not fatal.
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
                return fail(reason, zlibReason("deflate", code, stream));
            if (!WriteWhole(out, output.constData(), output.size() - stream.avail_out, reason))
                return false;
        } while (stream.avail_out == 0);
        return true;
    };
    // Stops at the first failure: every block read and compressed, then the stream finished, then
    // Z_STREAM_END required, which Z_FINISH returns only once all output is out.
    ok = ok &&
         ReadAll(
             in,
             [&](const char* data, qsizetype size, QString* reason) {
                 if (keepGoing && !keepGoing(reason))
                     return false;
                 stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
                 stream.avail_in = static_cast<uInt>(size);
                 return compress(Z_NO_FLUSH, reason);
             },
             why) &&
         compress(Z_FINISH, why) &&
         (code == Z_STREAM_END || fail(why, zlibReason("deflate", code, stream)));
    code = deflateEnd(&stream);
    // deflateEnd always runs to free zlib's memory; its result counts only when all else
    // succeeded.
    if (ok && code != Z_OK)
        return fail(why, zlibReason("deflateEnd", code, stream));
    return ok;
}

} // namespace partyforge::backups
