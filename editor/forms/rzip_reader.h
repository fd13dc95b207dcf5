#pragma once

#include "failure/failure.h"
#include "file_form.h"
#include "gzip/gzip_stream.h"

#include <QString>

class QIODevice;

namespace partyforge::forms {

// Unpacks the rzip file that device holds, as FindFileForm found it (form), handing its plain
// content to take chunk by chunk, so that memory stays within one chunk's blocks: each chunk
// one complete zlib stream that inflates to at most the chunk size, the chunks together to
// exactly the header's total and never beyond it, so that a file claiming little cannot fill
// the disk. Returns false with RzipChunkDamaged (count: the chunk's byte), StateDamaged (the
// chunks hold less than the total, or more), or Other (reading failed, or take did: cause is
// its reason); path names the file.
[[nodiscard]] bool UnpackRzip(QIODevice& device, const FileForm& form, const gzip::Sink& take,
                              const QString& path, failure::Failure* error = nullptr);

} // namespace partyforge::forms
