#include "draft_store.h"

#include "storage/private_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>

namespace partyforge::drafts {

using failure::Fail;
using failure::Failure;

namespace {

constexpr mode_t kPrivateFile = 0600;

bool isLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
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
        return Fail(error, {.reason = QStringLiteral("cannot keep the draft of %1: %2")
                                          .arg(QFileInfo(draft.state).fileName(), why)});
    };
    if (directory_.isEmpty())
        return failed(QStringLiteral("the user's data folder is not known"));
    QString why;
    if (!storage::MakePrivateFolder(directory_, QStringLiteral("draft folder"), &why))
        return failed(why);
    const QString path = fileOf(draft.state);
    // QSaveFile would replace a link's target, wherever that lies.
    if (isLink(path))
        return failed(QStringLiteral("%1 is a symbolic link, which is not followed").arg(path));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    if (::fchmod(out.handle(), kPrivateFile) != 0)
        return failed(qt_error_string(errno));
    const QByteArray text = DraftToJson(draft);
    if (out.write(text) != text.size())
        return failed(out.errorString());
    if (!out.commit())
        return failed(out.errorString());
    return true;
}

std::optional<Draft> DraftStore::draftOf(const QString& key, Failure* error) const {
    const QString path = fileOf(key);
    const auto failed = [&](const QString& why) {
        Fail(error, {.reason = QStringLiteral("cannot read the draft %1: %2").arg(path, why)});
        return std::nullopt;
    };
    if (directory_.isEmpty())
        return Draft{key, {}};
    if (isLink(path))
        return failed(QStringLiteral("a symbolic link, which is not followed"));
    QFile file(path);
    if (!file.exists())
        return Draft{key, {}};
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    QString why;
    std::optional<Draft> draft = DraftFromJson(text, &why);
    if (!draft)
        return failed(why);
    // Another state whose path has the same hash: not this state's draft.
    if (draft->state != key)
        return Draft{key, {}};
    return draft;
}

bool DraftStore::remove(const QString& key, Failure* error) const {
    if (directory_.isEmpty())
        return true;
    QFile file(fileOf(key));
    if ((!file.exists() && !isLink(file.fileName())) || file.remove())
        return true;
    return Fail(error, {.reason = QStringLiteral("cannot remove the draft %1: %2")
                                      .arg(file.fileName(), file.errorString())});
}

} // namespace partyforge::drafts
