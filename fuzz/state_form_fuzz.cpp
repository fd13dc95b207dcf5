// Any bytes as a state file, and as the plain content of a plain and of an rzip file: the file
// probe, the rzip reader and the content readers never crash, never seek or read outside the
// file, never unpack beyond the header's total, and every snapshot window they give lies inside
// the content and holds the party inside itself.
#include "forms/rzip_reader.h"
#include "forms/state_forms.h"
#include "party/state_layout.h"
#include "strict_file.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace partyforge;
using partyforge::fuzz::check;
using partyforge::fuzz::StrictFile;

namespace {

void checkContent(const std::uint8_t* data, std::size_t size, forms::Packing packing) {
    StrictFile plain(data, size);
    const qint64 length = static_cast<qint64>(size);
    forms::FileForm file;
    file.packing = packing;
    const std::optional<forms::StateForm> form =
        forms::FindContentForm(plain, length, file, QStringLiteral("fuzz"));
    if (!form)
        return;
    const forms::SnapshotWindow window = form->window;
    check(window.offset >= 0 && window.length >= 0 && window.length <= length - window.offset);
    check(form->row->packing == packing);
    switch (form->content()) {
    case forms::Content::FixedOffsets:
        check(packing != forms::Packing::Rzip && window.offset == 0 && window.length == length);
        return;
    case forms::Content::Snes9xSnapshot:
        check(window.offset == 0 && std::memcmp(data, "#!s9xsnp:", 9) == 0);
        break;
    case forms::Content::RetroArchContainer:
        check(window.offset >= 16 && std::memcmp(data, "RASTATE\x01", 8) == 0 &&
              std::memcmp(data + window.offset, "#!s9xsnp:", 9) == 0);
        break;
    }
    const std::optional<party::StateLayout> layout =
        party::StateLayout::ofSnapshotAt(plain, window.offset, window.length);
    if (layout)
        check(layout->base() == window.offset && layout->namesOffset() >= window.offset &&
              layout->minimumLength() <= window.offset + window.length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StrictFile file(data, size);
    const std::optional<forms::FileForm> form = forms::FindFileForm(file, QStringLiteral("fuzz"));
    check(file.pos() == 0 || !form);
    checkContent(data, size, forms::Packing::Plain);
    checkContent(data, size, forms::Packing::Rzip);
    if (!form)
        return 0;
    check(form->fileSize == static_cast<qint64>(size));
    check(form->packing == forms::PackingOf(QByteArrayView(
                               reinterpret_cast<const char*>(data),
                               static_cast<qsizetype>(std::min<std::size_t>(size, 20)))));
    if (form->packing != forms::Packing::Rzip)
        return 0;
    check(form->total > 0 && form->chunkSize > 0 && form->chunks > 0 &&
          form->total <= form->chunks * form->chunkSize);

    QByteArray plain;
    const gzip::Sink take = [&](const char* bytes, qsizetype count, QString*) {
        plain.append(bytes, count);
        check(plain.size() <= form->total);
        return true;
    };
    if (forms::UnpackRzip(file, *form, take, QStringLiteral("fuzz"))) {
        check(plain.size() == form->total);
        checkContent(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                     static_cast<std::size_t>(plain.size()), forms::Packing::Rzip);
    }
    return 0;
}
