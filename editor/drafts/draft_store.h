#pragma once

#include "draft.h"
#include "failure/failure.h"

#include <QString>
#include <optional>

namespace partyforge::drafts {

// The user's draft folder, beside the backups: AppLocalDataLocation + "/drafts" (on Linux
// ~/.local/share/Partyforge/drafts); empty when the data folder is not known.
QString DefaultDraftDirectory();

// Far more than any draft holds (one has at most a field of each member and the money, each a
// few characters): a file beyond them was not written by Partyforge and is refused unread.
inline constexpr qint64 kMostDraftBytes = qint64(1) << 20; // 1 MiB

// The drafts of all states in one private folder (0700), one JSON file (0600) per state, named
// after the state and a hash of its full path, so that states of one name in different folders
// keep apart. The folder must be this user's own and not a link; only regular files of this
// user are read from it.
class DraftStore {
public:
    // directory empty: DefaultDraftDirectory().
    explicit DraftStore(const QString& directory = {});

    const QString& directory() const { return directory_; }

    // The file that keeps the draft of the state whose full path is key.
    QString fileOf(const QString& key) const;

    // Keeps draft in the file of its state, through a whole new file that takes the old one's
    // place only once it is on the disk; a draft without fields removes the file. Returns false
    // with DraftNotKept and the cause (a full disk, a folder refused) when it cannot; the old
    // file then stays as it was.
    [[nodiscard]] bool keep(const Draft& draft, failure::Failure* error = nullptr) const;

    // Returns the draft of the state whose full path is key; one without fields when there is
    // none. Nothing, with DraftTooLarge when the file holds more than kMostDraftBytes or more
    // than DraftFromJson takes, DraftNotKept when the folder is refused (no draft can be kept
    // there either), or with the cause when the file is refused, cannot be read or holds no
    // draft.
    [[nodiscard]] std::optional<Draft> draftOf(const QString& key,
                                               failure::Failure* error = nullptr) const;

    // Removes the draft of the state whose full path is key; a folder refused holds none (none is
    // read from it). Returns false with a reason when a draft is left.
    [[nodiscard]] bool remove(const QString& key, failure::Failure* error = nullptr) const;

private:
    QString directory_;
};

} // namespace partyforge::drafts
