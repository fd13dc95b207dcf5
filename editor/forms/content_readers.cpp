#include "content_readers.h"

#include "file_form.h"
#include "party/snes9x_snapshot.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>
#include <array>

namespace partyforge::forms {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

constexpr char kContainerMagic[] = "RASTATE";
constexpr qint64 kContainerMagicSize = sizeof kContainerMagic - 1;
constexpr qint64 kContainerHeaderSize = kContainerMagicSize + 1; // and the version byte
constexpr int kContainerVersion = 1;
constexpr qint64 kBlockHeaderSize = 8;
constexpr qint64 kBlockAlignment = 8;
// RetroArch writes a handful of blocks; a walk of more is no state's, only a slow one.
constexpr int kMostBlocks = 4096;

// The starts of other cores' own states, named as the window names the core.
struct CoreStart {
    std::array<char, 4> start;
    const char* core;
};
constexpr std::array<CoreStart, 1> kOtherCores = {{{{'B', 'S', 'T', '1'}, "bsnes"}}};

bool readAt(QIODevice& device, qint64 offset, char* into, qint64 size) {
    return device.seek(offset) && device.read(into, size) == size;
}

Found refuse(Failure* error, Failure failure) {
    Fail(error, std::move(failure));
    return Found::Refused;
}

Found unreadable(QIODevice& plain, const QString& path, Failure* error) {
    const QString why = plain.errorString();
    return refuse(error, {.kind = FailureKind::Other,
                          .reason = QStringLiteral("cannot read %1: %2").arg(path, why),
                          .path = path,
                          .cause = why});
}

// The first bytes of plain at offset, at most size of them and none from end on.
QByteArray startAt(QIODevice& plain, qint64 offset, qint64 end, qint64 size) {
    QByteArray bytes(static_cast<qsizetype>(std::min(size, end - offset)), '\0');
    if (bytes.isEmpty() || !readAt(plain, offset, bytes.data(), bytes.size()))
        return {};
    return bytes;
}

} // namespace

Failure OtherCoreFailure(const QString& path, QByteArrayView start) {
    QString core;
    for (const CoreStart& known : kOtherCores)
        if (start.startsWith(QByteArrayView(known.start.data(), known.start.size())))
            core = QLatin1String(known.core);
    return {.kind = FailureKind::StateOfOtherCore,
            .reason = core.isEmpty()
                          ? QStringLiteral("%1 is a RetroArch state of another core: it holds no "
                                           "Snes9x snapshot")
                                .arg(path)
                          : QStringLiteral("%1 is a RetroArch state of another core (%2): it "
                                           "holds no Snes9x snapshot")
                                .arg(path, core),
            .path = path,
            .cause = core};
}

Found ReadSnes9xSnapshotContent(QIODevice& plain, qint64 length, const QString& path,
                                SnapshotWindow* window, Failure* error) {
    if (length < party::kSnes9xMagicLineSize)
        return Found::NotMine;
    char line[party::kSnes9xMagicLineSize];
    if (!readAt(plain, 0, line, sizeof line))
        return unreadable(plain, path, error);
    if (!party::IsSnes9xSnapshot(QByteArrayView(line, sizeof line)))
        return Found::NotMine;
    *window = {0, length};
    return Found::Mine;
}

Found ReadRetroArchContainer(QIODevice& plain, qint64 length, const QString& path,
                             SnapshotWindow* window, Failure* error) {
    if (length < kContainerHeaderSize)
        return Found::NotMine;
    char header[kContainerHeaderSize];
    if (!readAt(plain, 0, header, sizeof header))
        return unreadable(plain, path, error);
    if (QByteArrayView(header, kContainerMagicSize) != QByteArrayView(kContainerMagic))
        return Found::NotMine;
    const int version = static_cast<uchar>(header[kContainerMagicSize]);
    if (version != kContainerVersion) {
        const QString name = QStringLiteral("RetroArch state version %1").arg(version);
        return refuse(
            error,
            {.kind = FailureKind::StateFormUnsupported,
             .reason = QStringLiteral("%1 is a %2, which this editor cannot read").arg(path, name),
             .path = path,
             .cause = name});
    }
    const auto damaged = [&](qint64 at, const QString& why) {
        return refuse(error,
                      {.kind = FailureKind::ContainerDamaged,
                       .reason = QStringLiteral("%1 is a damaged RetroArch state: %2 at byte %3")
                                     .arg(path, why)
                                     .arg(at),
                       .path = path,
                       .count = at});
    };
    std::optional<SnapshotWindow> memory;
    qint64 at = kContainerHeaderSize;
    for (int block = 0;; ++block) {
        if (block == kMostBlocks)
            return damaged(at, QStringLiteral("more than %1 blocks end").arg(kMostBlocks));
        if (length - at < kBlockHeaderSize)
            return damaged(at, QStringLiteral("its blocks end without an END block"));
        char raw[kBlockHeaderSize];
        if (!readAt(plain, at, raw, sizeof raw))
            return unreadable(plain, path, error);
        const QByteArrayView tag(raw, 4);
        const qint64 size = qFromLittleEndian<quint32>(raw + 4);
        const qint64 padded = (size + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
        const qint64 data = at + kBlockHeaderSize;
        if (padded > length - data)
            return damaged(at, QStringLiteral("a block of %1 bytes goes beyond the end at %2")
                                   .arg(size)
                                   .arg(length));
        if (tag == QByteArrayView("END ")) {
            if (size != 0)
                return damaged(at, QStringLiteral("the END block is not empty"));
            if (!memory)
                return damaged(at, QStringLiteral("the END block comes without a MEM block"));
            break;
        }
        if (tag == QByteArrayView("MEM ")) {
            if (memory)
                return damaged(at, QStringLiteral("a second MEM block"));
            memory = SnapshotWindow{data, size};
        }
        at = data + padded;
    }
    const QByteArray start = startAt(plain, memory->offset, memory->offset + memory->length,
                                     party::kSnes9xMagicLineSize);
    if (start.isEmpty() && memory->length > 0)
        return unreadable(plain, path, error);
    if (!party::IsSnes9xSnapshot(start))
        return refuse(error, OtherCoreFailure(path, start));
    *window = *memory;
    return Found::Mine;
}

Found ReadFixedOffsetsContent(QIODevice& plain, qint64 length, const QString& path,
                              SnapshotWindow* window, Failure* error) {
    // rzip handed on as if it were plain content: its bytes at the fixed offsets are no party.
    const QByteArray start = startAt(plain, 0, length, kProbeBytes);
    if (PackingOf(start) == Packing::Rzip)
        return refuse(error,
                      {.kind = FailureKind::StateFormUnsupported,
                       .reason = QStringLiteral("the plain content of %1 is itself rzip").arg(path),
                       .path = path,
                       .cause = QStringLiteral("rzip")});
    *window = {0, length};
    return Found::Mine;
}

} // namespace partyforge::forms
