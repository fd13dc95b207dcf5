#include "state_forms.h"

#include <QIODevice>

namespace partyforge::forms {

using failure::Fail;
using failure::Failure;

namespace {

constexpr bool everyPackingEndsInOneRow() {
    // Plain and gzip content fall back on fixed offsets as their last row; rzip has none.
    return kFixedOffsetsRow->content == Content::FixedOffsets &&
           kFixedOffsetsRow->packing == Packing::Plain &&
           kForms[7].content == Content::FixedOffsets && kForms[7].packing == Packing::Gzip;
}
static_assert(everyPackingEndsInOneRow());

} // namespace

QString StateForm::description() const {
    if (row->content == Content::FixedOffsets)
        return QLatin1String(row->name);
    return QStringLiteral("%1, Snes9x snapshot at byte %2 (%3 bytes)")
        .arg(QLatin1String(row->name))
        .arg(window.offset)
        .arg(window.length);
}

std::optional<StateForm> FindContentForm(QIODevice& plain, qint64 length, const FileForm& file,
                                         const QString& path, Failure* error) {
    for (const FormRow& row : kForms) {
        if (row.packing != file.packing)
            continue;
        SnapshotWindow window;
        switch (row.reader(plain, length, path, &window, error)) {
        case Found::Mine:
            return StateForm{&row, file, window};
        case Found::Refused:
            return std::nullopt;
        case Found::NotMine:
            break;
        }
    }
    QByteArray start(static_cast<qsizetype>(std::min<qint64>(length, 16)), '\0');
    if (!plain.seek(0) || plain.read(start.data(), start.size()) != start.size())
        start.clear();
    Fail(error, OtherCoreFailure(path, start));
    return std::nullopt;
}

} // namespace partyforge::forms
