/*
 * Hashes a state's plain content with 128-bit XXH3 into 32 hex characters, and caches such hashes
 * by state path. ContentHashOf feeds a file through one sink, through Gunzip first when
 * compressed, so that a gzip state and its plain form hash alike. KnownContent stores each key's
 * hash with the identity of the file it was taken of, under one mutex.
 */
#include "content_hash.h"

#include "gzip/gzip_stream.h"

#include <QFileDevice>
#include <QMutexLocker>
#include <xxhash.h>

namespace partyforge::backups {

struct ContentHash::State {
    XXH3_state_t* xxh = XXH3_createState();
};

// XXH3_createState leaves the state unset; reset readies it for the first addData.
ContentHash::ContentHash() : state_(new State) {
    reset();
}

ContentHash::~ContentHash() {
    XXH3_freeState(state_->xxh);
    delete state_;
}

void ContentHash::reset() {
    XXH3_128bits_reset(state_->xxh);
}

void ContentHash::addData(QByteArrayView data) {
    XXH3_128bits_update(state_->xxh, data.data(), static_cast<size_t>(data.size()));
}

// The canonical form is the digest's bytes in a fixed order, so the hex is the same on any
// machine; taking it leaves the state as it was.
QByteArray ContentHash::hexResult() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest)
        .toHex();
}

std::optional<QByteArray> ContentHashOf(QFileDevice& file, bool compressed, QString* why,
                                        const failure::CarryOn& carryOn, qint64 mostBytes,
                                        qint64* beyond) {
    ContentHash hash;
    qint64 seen = 0;
    const gzip::Sink add = [&](const char* data, qsizetype size, QString* reason) {
        // Asked before each block, so a cancel stops the pass at most one block later.
        if (carryOn && !carryOn()) {
            if (reason)
                *reason = QStringLiteral("cancelled");
            return false;
        }
        seen += size;
        // A negative mostBytes means no bound. With mostBytes 100 and blocks of 64 bytes, the
        // second block makes seen 128: beyond gets 128 and that block is not hashed.
        if (mostBytes >= 0 && seen > mostBytes) {
            if (beyond)
                *beyond = seen;
            if (reason)
                *reason = QStringLiteral("its content holds more than %1 bytes").arg(mostBytes);
            return false;
        }
        hash.addData(QByteArrayView(data, size));
        return true;
    };
    if (compressed) {
        switch (gzip::Gunzip(file, add, why)) {
        case gzip::Gunzipped::Whole:
            return hash.hexResult();
        case gzip::Gunzipped::Failed:
            return std::nullopt;
        // Not gzip after all: the hash and count start over, and the raw bytes are hashed instead,
        // since ReadAll reads again from the file's start.
        case gzip::Gunzipped::Damaged:
            hash.reset();
            seen = 0;
            break;
        }
    }
    if (!gzip::ReadAll(file, add, why))
        return std::nullopt;
    return hash.hexResult();
}

std::optional<QByteArray> KnownContent::hashOf(const QString& key,
                                               const storage::StateIdentity& identity) const {
    const QMutexLocker locker(&mutex_);
    const auto it = known_.constFind(key);
    // A different file at the key, such as a replaced one, counts as unknown.
    if (it == known_.constEnd() || !(it->identity == identity))
        return std::nullopt;
    return it->hash;
}

void KnownContent::remember(const QString& key, const storage::StateIdentity& identity,
                            const QByteArray& hash) {
    const QMutexLocker locker(&mutex_);
    known_.insert(key, {identity, hash});
}

void KnownContent::learn(const QString& key, const storage::StateIdentity& identity,
                         QFileDevice& plain) {
    if (hashOf(key, identity))
        return;
    QString why;
    if (const std::optional<QByteArray> hash = ContentHashOf(plain, false, &why))
        remember(key, identity, *hash);
}

void KnownContent::sameContentNow(const QString& key, const storage::StateIdentity& before,
                                  const storage::StateIdentity& now) {
    if (const std::optional<QByteArray> hash = hashOf(key, before))
        remember(key, now, *hash);
}

} // namespace partyforge::backups
