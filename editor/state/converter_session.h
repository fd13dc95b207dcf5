#pragma once

#include "converter_home.h"
#include "converter_lock.h"
#include "converter_run.h"
#include "failure/failure.h"
#include "sequence_settings.h"
#include "state_party.h"
#include "storage/state_identity.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace partyforge::state {

// One run of the converter on a state and what it leaves: the converter's folder held open,
// the lock on it, the state as it was taken before it was read, the work file (open, its
// length verified) and the party found in it; for a save of an rzip state, the packed file.
// The work file, the packed file and the flag are the session's own once the leftovers of an
// earlier run are gone. Its end, in this order: the work and packed files are closed, they and
// the flag are deleted, the lock is released (its file removed), and the folder is let go,
// which reaches all of them. A sequence ends its session before it tells the window that it
// has finished.
class ConverterSession {
public:
    ~ConverterSession();
    ConverterSession(const ConverterSession&) = delete;
    ConverterSession& operator=(const ConverterSession&) = delete;

    // The state file as the session took it, before the converter read it; nothing: gone.
    const std::optional<storage::StateIdentity>& taken() const { return taken_; }
    // The work file, open for reading (a load) or for reading and writing (a save).
    QFile& work() { return work_; }
    qint64 workLength() const { return workLength_; }
    const QString& workFileName() const { return paths_.workFile; }
    // The party the work file holds, where it lies, and the state's form.
    const StoredParty& party() const { return party_; }

    // Has the converter pack the work file (written and flushed) as rzip with the state's chunk
    // size, for a state whose form is written back so. Returns false with the converter's
    // failure; nothing is replaced then.
    [[nodiscard]] bool pack(const QString& statePath, const SequenceSettings& settings,
                            failure::Failure* error);
    // What pack made, open for reading, and its length.
    QFile& packed() { return packed_; }
    qint64 packedLength() const { return packedLength_; }

    struct StateFacts; // what a look at the state file told before the converter ran

private:
    friend std::unique_ptr<ConverterSession> StartConverterSession(const QString& statePath,
                                                                   bool forSave,
                                                                   const SequenceSettings& settings,
                                                                   failure::Failure* error);
    explicit ConverterSession(ConverterHome home);
    // Makes the complete plain copy of the state in the work file and opens it, or says why
    // there is none.
    [[nodiscard]] bool convert(const QString& statePath, const StateFacts& facts, bool forSave,
                               std::chrono::milliseconds bound, const SequenceSettings& settings,
                               failure::Failure* error);

    ConverterHome home_;
    ConverterPaths paths_;
    std::optional<ConverterLock> lock_;
    bool ownsWorkFiles_ = false;
    std::optional<storage::StateIdentity> taken_;
    QFile work_;
    qint64 workLength_ = 0;
    qint64 stateSize_ = 0;
    StoredParty party_;
    QFile packed_;
    qint64 packedLength_ = 0;
};

// Runs the converter on the state at statePath for a load, or with forSave for a save (the
// state must then be writable, and the work file is opened for writing too), once it holds the
// lock of the converter's folder and has removed the leftovers of an earlier run. Returns
// nothing, with a reason, when there is no complete plain copy of the state holding a party;
// ChangedWhileLoading or ChangedWhileSaving when the state changed while it was read. What was
// made so far is then gone.
[[nodiscard]] std::unique_ptr<ConverterSession>
StartConverterSession(const QString& statePath, bool forSave, const SequenceSettings& settings,
                      failure::Failure* error);

} // namespace partyforge::state
