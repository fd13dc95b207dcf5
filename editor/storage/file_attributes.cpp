#include "file_attributes.h"

#include "failure/failure.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace partyforge::storage {

using failure::CancelledFailure;
using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

QString systemReason() {
    return qt_error_string(errno);
}

// Reads a list or a value whose size may change between the two calls.
template <typename Call> bool readGrowing(Call call, QByteArray& into) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return false;
        into.resize(static_cast<qsizetype>(size));
        const ssize_t got = call(into.data(), static_cast<size_t>(size));
        if (got >= 0) {
            into.resize(static_cast<qsizetype>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

} // namespace

bool CopyExtendedAttributes(const QString& fromPath, int target, Failure* error) {
    const QByteArray from = QFile::encodeName(fromPath);
    QByteArray names;
    if (!readGrowing(
            [&](char* buffer, size_t size) { return ::listxattr(from.constData(), buffer, size); },
            names)) {
        // A file that is gone has nothing to pass on; whoever replaces it finds out anyway.
        if (errno == ENOTSUP || errno == ENOENT)
            return true;
        return Fail(
            error,
            {.reason = QStringLiteral("cannot read the extended attributes of the state file: %1")
                           .arg(systemReason())});
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        if (!readGrowing(
                [&](char* buffer, size_t size) {
                    return ::getxattr(from.constData(), name.constData(), buffer, size);
                },
                value)) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return Fail(error, {.reason = QStringLiteral(
                                              "cannot read the attribute %1 of the state file: %2")
                                              .arg(QString::fromLocal8Bit(name), systemReason())});
        }
        if (::fsetxattr(target, name.constData(), value.constData(),
                        static_cast<size_t>(value.size()), 0) != 0)
            return Fail(error, {.reason = QStringLiteral(
                                              "cannot keep the attribute %1 of the state file: %2")
                                              .arg(QString::fromLocal8Bit(name), systemReason())});
    }
    return true;
}

} // namespace partyforge::storage
