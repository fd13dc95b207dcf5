/*
 * Wraps file reading, writing, gzip and program copying for tests, turning each failure into a
 * nonfatal gtest failure so the test goes on with an empty array or false.
 */
#include "test_files.h"

#include "demo/state_bytes.h"
#include "other_user.h"

#include <QFile>
#include <gtest/gtest.h>

namespace partyforge::test {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": "
                      << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (!demo::WriteFileBytes(path, bytes, &error))
        ADD_FAILURE() << "cannot write " << error.toStdString();
}

QByteArray Gzip(const QByteArray& data) {
    QString error;
    // Level 6 is zlib's default; an empty result is taken as the failure.
    const QByteArray gzip = demo::Gzip(data, 6, &error);
    if (gzip.isEmpty())
        ADD_FAILURE() << "cannot gzip " << data.size() << " bytes: " << error.toStdString();
    return gzip;
}

bool CopyProgram(const QString& from, const QString& to) {
    // The old file is removed first because QFile::copy does not overwrite an existing target.
    QFile::remove(to);
    // The copy gets mode 0755 so that user nobody can run it.
    if (QFile::copy(from, to) && ShareWithEveryone(to))
        return true;
    ADD_FAILURE() << "cannot copy " << from.toStdString() << " to " << to.toStdString();
    return false;
}

} // namespace partyforge::test
