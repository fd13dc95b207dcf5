#pragma once

#include "failure/failure.h"
#include "gzip/gzip_stream.h"
#include "storage/state_identity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

class QFileDevice;

namespace partyforge::backups {

// XXH3 with 128 bits tells two contents apart: it is taken of the whole state on loads and
// saves and reads at the speed of memory. No one gains by forging a collision between two of a
// user's own states, so it need not be cryptographic.
class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void reset();
    void addData(QByteArrayView data);
    QByteArray hexResult() const; // kHexLength characters

    static constexpr qsizetype kHexLength = 32;

private:
    struct State;
    State* state_;
};

// Returns the hash (hex) of a state's plain content, so that a gzip state and its plain form
// count as the same; a gzip state that zlib cannot decompress counts by its bytes as they are.
// Nothing, with a reason, when file cannot be read, carryOn (asked before each block, when
// given) says to stop, or the plain content goes beyond mostBytes (when not negative: *beyond,
// when given, then tells how many bytes were seen).
[[nodiscard]] std::optional<QByteArray> ContentHashOf(QFileDevice& file, bool compressed,
                                                      QString* why,
                                                      const failure::CarryOn& carryOn = {},
                                                      qint64 mostBytes = -1,
                                                      qint64* beyond = nullptr);

// The plain content's hash of the files last seen at each state path, by their identity, so
// that the editor's own rewrite of a state need not be read again to be known. Safe to share
// between threads.
class KnownContent {
public:
    std::optional<QByteArray> hashOf(const QString& key,
                                     const storage::StateIdentity& identity) const;
    void remember(const QString& key, const storage::StateIdentity& identity,
                  const QByteArray& hash);

    // Learns the hash of plain, the plain content of the state file that identity describes,
    // unless it is known already. Does nothing when plain cannot be read.
    void learn(const QString& key, const storage::StateIdentity& identity, QFileDevice& plain);

    // The file now at key holds the same plain content as the one before described.
    void sameContentNow(const QString& key, const storage::StateIdentity& before,
                        const storage::StateIdentity& now);

private:
    struct Entry {
        storage::StateIdentity identity;
        QByteArray hash;
    };
    mutable QMutex mutex_;
    QHash<QString, Entry> known_;
};

} // namespace partyforge::backups
