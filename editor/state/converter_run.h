#pragma once

#include "failure/failure.h"

#include <QString>
#include <chrono>
#include <functional>

namespace partyforge::state {

// The converter, the files it leaves beside itself, and the lock that keeps the sequences of
// several editors there apart.
struct ConverterPaths {
    QString converter;
    QString workFile;
    QString flag;
    QString lock;
};

// Joins the file names to directory with one separator.
ConverterPaths ConverterPathsIn(const QString& directory);

enum class ConverterEnd {
    Finished,      // the flag appeared and the converter exited by itself
    FailedToStart, // it could not be started at all
    NoFlag,        // it exited, or crashed, without creating the flag
    TimedOut,      // the bound passed; it was killed
    Cancelled,     // the caller asked to stop; it was killed
};

// Told now and then while a sequence waits: how many bytes of total the work file holds
// (total 0: not known). Returns false to stop the sequence.
using ProgressReport = std::function<bool(qint64 done, qint64 total)>;

struct ConverterRun {
    ConverterEnd end = ConverterEnd::FailedToStart;
    bool crashed = false;
    int exitCode = -1;
    QString detail; // the system's reason for a failed start, or the converter's lines on stderr
};

// Starts paths.converter in its decompressing mode with statePath as two arguments, without a
// shell, holding lockDescriptor (when not -1) open in it, and waits until its flag exists and
// it has exited, killing it once bound has passed.
// Deletes the flag it finds, retrying briefly while the converter may still hold it; a flag that
// stays is left for the next run's leftover removal. Never fails for that flag.
// While it waits, progress (when set) hears the work file's size against expectedSize and may
// cancel the run.
ConverterRun RunConverter(const ConverterPaths& paths, const QString& statePath,
                          std::chrono::milliseconds bound, int lockDescriptor = -1,
                          qint64 expectedSize = 0, const ProgressReport& progress = {});

// The reason, for the user, why a run that did not end with a complete work file failed.
// inputIsGzip tells a damaged compressed state from a plain one the converter could not copy;
// bound is the wait that a run which timed out was given.
[[nodiscard]] failure::Failure DescribeConverterFailure(const ConverterRun& run, bool inputIsGzip,
                                                        std::chrono::milliseconds bound);

// Deletes path, retrying for a short while; returns false when it still exists.
bool RemoveWithRetry(const QString& path);

} // namespace partyforge::state
