#pragma once

#include "converter_home.h"
#include "failure/failure.h"
#include "forms/file_form.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>

namespace partyforge::state {

// The converter, the files it leaves beside itself, and the lock that keeps the sequences of
// several editors there apart.
struct ConverterPaths {
    QString converter;
    QString workFile;
    QString flag;
    QString lock;
    QString packedFile; // what -rzcom packs the work file into
    // The converter's folder, held open by the home it came from: the files are reached through
    // it by their names; AT_FDCWD: by the paths above.
    int folder = AT_FDCWD;
    int program = -1; // the copy to start, held open by its home; -1: start converter
};

// Joins the file names to directory with one separator.
ConverterPaths ConverterPathsIn(const QString& directory);

// The converter's files in home, reached through home's descriptors.
ConverterPaths ConverterPathsIn(const ConverterHome& home);

// path, one of paths' files, as the calls on paths.folder (openat, unlinkat, ...) take it.
QByteArray NameIn(const ConverterPaths& paths, const QString& path);

// Whether path, one of paths' files, exists (a link counts, whatever it points to).
bool ExistsIn(const ConverterPaths& paths, const QString& path);

// Opens the work file the converter left, without following a link and without waiting on a
// pipe put there; work, opened on its descriptor, has no file name of its own. Returns false
// with a reason when there is none or it is not a regular file (NotRegularInConverterFolder).
[[nodiscard]] bool OpenWorkFile(const ConverterPaths& paths, QIODevice::OpenMode mode, QFile& work,
                                failure::Failure* error);

// Opens the packed file that -rzcom left, read-only, as OpenWorkFile opens the work file.
[[nodiscard]] bool OpenPackedFile(const ConverterPaths& paths, QFile& packed,
                                  failure::Failure* error);

// What a run asks of the converter: to unpack the state into the work file (-dec, which copies
// a plain state as it is, or -rzdec for rzip), or to pack the work file into the packed file as
// rzip with chunkSize (-rzcom).
enum class ConverterMode : std::uint8_t { Unpack, UnpackRzip, PackRzip };
struct ConverterJob {
    ConverterMode mode = ConverterMode::Unpack;
    QString input;        // the file the converter reads
    qint64 chunkSize = 0; // PackRzip: the chunk size
};

enum class ConverterEnd {
    Finished,      // the flag appeared and the converter exited by itself
    FailedToStart, // it could not be started at all
    NoFlag,        // it exited, or crashed, without creating the flag
    TimedOut,      // the bound passed; it was killed
    Cancelled,     // the caller asked to stop; it was killed
    TooLarge,      // the work file grew beyond the most a state holds; it was killed
    NoRoom,        // it outgrew the expected size, and the disk was nearly full; it was killed
};

// Told now and then while a sequence waits: how many bytes of total the work file holds
// (total 0: not known). Returns false to stop the sequence.
using ProgressReport = std::function<bool(qint64 done, qint64 total)>;

struct ConverterRun {
    ConverterEnd end = ConverterEnd::FailedToStart;
    bool crashed = false;
    int exitCode = -1;
    failure::Failure stopped; // why a run that ended TooLarge or NoRoom was stopped
    QString detail; // the system's reason for a failed start, or the converter's lines on stderr
};

// Starts paths.converter (or the copy that paths.program holds open) in the mode of job with its
// input (and chunk size) as arguments, without a shell, holding lockDescriptor (when not -1)
// open in it, and waits until its flag exists and it has exited, killing it once bound has
// passed.
// Deletes the flag it finds, retrying briefly while the converter may still hold it; a flag that
// stays is left for the next run's leftover removal. Never fails for that flag.
// While it waits, progress (when set) hears the size of the file it writes against expectedSize
// and may cancel the run; a file that grows beyond mostBytes (when above 0) stops it as
// TooLarge, and one that outgrows expectedSize stops it as NoRoom before its file system is full.
ConverterRun RunConverter(const ConverterPaths& paths, const ConverterJob& job,
                          std::chrono::milliseconds bound, int lockDescriptor = -1,
                          qint64 expectedSize = 0, const ProgressReport& progress = {},
                          qint64 mostBytes = 0);

// The reason, for the user, why a run that did not end with a complete work file failed.
// input, how the state the converter read packs its content, tells a damaged compressed state
// from a plain one the converter could not copy, and an rzip state's damage names the byte that
// the converter's line names (RzipChunkDamaged); bound is the wait that a run which timed out
// was given.
[[nodiscard]] failure::Failure DescribeConverterFailure(const ConverterRun& run,
                                                        forms::Packing input,
                                                        std::chrono::milliseconds bound);

// Deletes path, one of paths' files, retrying for a short while; returns false when it still
// exists.
bool RemoveWithRetry(const ConverterPaths& paths, const QString& path);

} // namespace partyforge::state
