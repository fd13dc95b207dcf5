#include "draft_store.h"

#include "storage/private_folder.h"

#include <QFile>
#include <QFileInfo>

namespace partyforge::drafts {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

const QString kWhat = QStringLiteral("draft folder");

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

QString DefaultDraftDirectory() {
    return storage::UserDataFolder(QStringLiteral("drafts"));
}

DraftStore::DraftStore(const QString& directory)
    : directory_(directory.isEmpty() ? DefaultDraftDirectory() : directory) {}

QString DraftStore::fileOf(const QString& key) const {
    return directory_ + QStringLiteral("/%1.json").arg(storage::StateFileStem(key, 16));
}

bool DraftStore::keep(const Draft& draft, Failure* error) const {
    if (draft.isEmpty())
        return remove(draft.state, error);
    const auto failed = [&](const QString& why) {
        return Fail(error, {.kind = FailureKind::DraftNotKept,
                            .reason = QStringLiteral("cannot keep the draft of %1: %2")
                                          .arg(QFileInfo(draft.state).fileName(), why),
                            .path = fileOf(draft.state),
                            .cause = why});
    };
    if (directory_.isEmpty())
        return failed(QStringLiteral("the user's data folder is not known"));
    QString why;
    const std::optional<storage::PrivateFolder> folder =
        storage::MakePrivateFolder(directory_, kWhat, &why);
    if (!folder)
        return failed(why);
    const QByteArray text = DraftToJson(draft);
    // The new file takes the old one's place (whatever that was: a link or a pipe is replaced,
    // never followed) only once it is whole on the disk.
    if (!folder->replaceFile(
            nameOf(fileOf(draft.state)),
            [&](QFile& out, QString* reason) {
                if (out.write(text) == text.size())
                    return true;
                *reason = out.errorString();
                return false;
            },
            &why))
        return failed(why);
    return true;
}

std::optional<Draft> DraftStore::draftOf(const QString& key, Failure* error) const {
    const QString path = fileOf(key);
    const auto failed = [&](const QString& why, FailureKind kind = FailureKind::Other) {
        Fail(error, {.kind = kind,
                     .reason = QStringLiteral("cannot read the draft %1: %2").arg(path, why),
                     .path = kind == FailureKind::DraftNotKept ? directory_ : path,
                     .cause = why});
        return std::nullopt;
    };
    if (directory_.isEmpty())
        return Draft{key, {}};
    QString why;
    bool missing = false;
    const std::optional<storage::PrivateFolder> folder =
        storage::OpenPrivateFolder(directory_, kWhat, &why, &missing);
    if (!folder && !missing)
        // No draft is kept there either: the keep's own kind.
        return failed(why, FailureKind::DraftNotKept);
    if (!folder)
        return Draft{key, {}};
    const std::unique_ptr<QFile> file = folder->openFile(nameOf(path), &why, &missing);
    if (!file)
        return missing ? std::optional(Draft{key, {}}) : failed(why);
    if (file->size() > kMostDraftBytes)
        return failed(QStringLiteral("it holds %1 bytes, more than the %2 of any draft")
                          .arg(file->size())
                          .arg(kMostDraftBytes),
                      FailureKind::DraftTooLarge);
    // Never more than the bound, even from a file that grows while it is read.
    const QByteArray text = file->read(kMostDraftBytes + 1);
    if (file->error() != QFileDevice::NoError)
        return failed(file->errorString());
    if (text.size() > kMostDraftBytes)
        return failed(
            QStringLiteral("it grew beyond the %1 bytes of any draft").arg(kMostDraftBytes),
            FailureKind::DraftTooLarge);
    bool tooLarge = false;
    std::optional<Draft> draft = DraftFromJson(text, &why, &tooLarge);
    if (!draft)
        return failed(why, tooLarge ? FailureKind::DraftTooLarge : FailureKind::Other);
    // Another state whose path has the same hash: not this state's draft.
    if (draft->state != key)
        return Draft{key, {}};
    return draft;
}

bool DraftStore::remove(const QString& key, Failure* error) const {
    if (directory_.isEmpty())
        return true;
    const auto failed = [&](const QString& why) {
        return Fail(
            error,
            {.reason = QStringLiteral("cannot remove the draft %1: %2").arg(fileOf(key), why),
             .path = fileOf(key),
             .cause = why});
    };
    QString why;
    bool missing = false;
    const std::optional<storage::PrivateFolder> folder =
        storage::OpenPrivateFolder(directory_, kWhat, &why, &missing);
    // A folder refused holds no draft of this user's: none is ever read from it.
    if (!folder)
        return true;
    return folder->remove(nameOf(fileOf(key)), &why) || failed(why);
}

} // namespace partyforge::drafts
