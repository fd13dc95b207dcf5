#pragma once

#include "content_readers.h"
#include "failure/failure.h"
#include "file_form.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QIODevice;

namespace partyforge::forms {

// How an edited state goes back into its file.
enum class WriteBack : std::uint8_t {
    PlainCopyReplaces, // the edited plain content replaces the file (Snes9x states, any packing)
    PatchInPlace,      // only the party's bytes of the file change; it keeps its form
    PatchThenPackRzip, // the party's bytes of the plain content change, then the converter
                       // packs it as rzip with the file's chunk size
};

// One form of a state: a packing, a content that its reader recognises, and its writing back.
struct FormRow {
    const char* name; // in English, for the technical details
    Packing packing;
    Content content;
    ContentReader reader;
    WriteBack writeBack;
    bool rewrittenOnLoad; // whether a load replaces the file with its plain content
};

// Every form the editor reads. For a file's packing, the rows are asked in this order; the
// first whose reader says Mine (or Refused) decides. A form is added by its reader and a row.
// clang-format off
inline constexpr std::array<FormRow, 8> kForms = {{
    {"RetroArch state",                 Packing::Plain, Content::RetroArchContainer, ReadRetroArchContainer,    WriteBack::PatchInPlace,      false},
    {"RetroArch rzip state",            Packing::Rzip,  Content::RetroArchContainer, ReadRetroArchContainer,    WriteBack::PatchThenPackRzip, false},
    {"RetroArch rzip Snes9x snapshot",  Packing::Rzip,  Content::Snes9xSnapshot,     ReadSnes9xSnapshotContent, WriteBack::PatchThenPackRzip, false},
    {"gzip RetroArch state",            Packing::Gzip,  Content::RetroArchContainer, ReadRetroArchContainer,    WriteBack::PlainCopyReplaces, true},
    {"Snes9x snapshot",                 Packing::Plain, Content::Snes9xSnapshot,     ReadSnes9xSnapshotContent, WriteBack::PlainCopyReplaces, true},
    {"Snes9x gzip snapshot",            Packing::Gzip,  Content::Snes9xSnapshot,     ReadSnes9xSnapshotContent, WriteBack::PlainCopyReplaces, true},
    {"state without a snapshot line",   Packing::Plain, Content::FixedOffsets,       ReadFixedOffsetsContent,   WriteBack::PlainCopyReplaces, true},
    {"gzip state without a snapshot line", Packing::Gzip, Content::FixedOffsets,     ReadFixedOffsetsContent,   WriteBack::PlainCopyReplaces, true},
}};
// clang-format on

// The row of a plain file without a snapshot line, as every state was read before forms.
inline constexpr const FormRow* kFixedOffsetsRow = &kForms[6];

// A state's form: its row, what its file says, and where the snapshot lies in its content.
struct StateForm {
    const FormRow* row = kFixedOffsetsRow;
    FileForm file;
    SnapshotWindow window;

    Content content() const { return row->content; }
    WriteBack writeBack() const { return row->writeBack; }
    // The chunk size an rzip state is packed with again; 0 for the other forms.
    qint64 rzipChunkSize() const { return file.packing == Packing::Rzip ? file.chunkSize : 0; }
    // For the technical details: "RetroArch rzip state, Snes9x snapshot at byte 16 (823407
    // bytes)".
    QString description() const;
};

// The form of the state whose file form is file and whose plain content plain holds, length
// bytes from its start: the first row of file's packing whose reader takes the content. An
// rzip content that no row takes is another core's state; fixed offsets are never used inside
// a container or an rzip file. Returns nothing with the failure of the reader that refused it,
// or StateOfOtherCore (cause: the core's name where known).
[[nodiscard]] std::optional<StateForm> FindContentForm(QIODevice& plain, qint64 length,
                                                       const FileForm& file, const QString& path,
                                                       failure::Failure* error = nullptr);

} // namespace partyforge::forms
