#pragma once

// What the tests know of RetroArch's files, read here on their own (zlib, byte by byte), apart
// from the editor's readers that they judge.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace partyforge::window::testing {

// An rzip file taken apart: its header and the compressed length of each chunk, and the plain
// content the chunks inflate to.
struct RzipFile {
    qint64 chunkSize = 0;
    qint64 total = 0;
    QList<qint64> chunkLengths;
    QByteArray plain;
};

// file as rzip, with every check (each chunk one zlib stream of at most the chunk size, the
// total the header's, nothing after the last chunk); nothing, with *why, where it is not.
std::optional<RzipFile> UnpackRzip(const QByteArray& file, QString* why);

// One block of a RetroArch container: its tag, where its data begin and its length.
struct ContainerBlock {
    QByteArray tag;
    qint64 dataOffset = 0;
    qint64 length = 0;
};

// The blocks of content as a RetroArch container, `END ` the last; empty where it is none.
QList<ContainerBlock> ContainerBlocks(const QByteArray& content);

// The ranges [first, last] of the bytes in which a and b (of one size) differ.
QList<QPair<qint64, qint64>> DifferingRanges(const QByteArray& a, const QByteArray& b);

} // namespace partyforge::window::testing
