#pragma once

#include <QByteArray>
#include <QString>

namespace partyforge::test {

// The whole content of the file at path; adds a test failure and returns an empty array when
// it cannot be read.
QByteArray ReadFile(const QString& path);

// Makes bytes the whole content of the file at path; adds a test failure when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);

// One gzip member holding data, at zlib's default level; adds a test failure and returns an
// empty array when zlib fails.
QByteArray Gzip(const QByteArray& data);

// Copies the program at from to the path to, executable by everyone; adds a test failure
// and returns false when it cannot.
bool CopyProgram(const QString& from, const QString& to);

} // namespace partyforge::test
