#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace partyforge::storage {

// A folder of this user's own that nobody else may enter (mode 0700), held open from the
// moment it was checked: every file in it is reached through that descriptor, so that a folder
// or link put at its path later is never used. Only regular files of this user are read from
// it, never through a link and never waiting for a pipe.
class PrivateFolder {
public:
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    const QString& path() const { return path_; }
    int descriptor() const { return fd_; }
    QString filePath(const QString& name) const;

    // Opens the file name for reading. Returns nothing with a reason when it is missing
    // (*missing then tells so), a link, not a regular file, or another user's.
    [[nodiscard]] std::unique_ptr<QFile> openFile(const QString& name, QString* why,
                                                  bool* missing = nullptr) const;

    // Puts what write writes into the file it is given in the place of the file name (made
    // when missing), through a new file of this user's only (0600) that takes that place only
    // once every write, the sync to the disk and the close succeeded. Returns false with a
    // reason otherwise; the file name then stays as it was.
    [[nodiscard]] bool replaceFile(const QString& name,
                                   const std::function<bool(QFile& out, QString* why)>& write,
                                   QString* why) const;

    // A file without a name in the folder, open for reading and writing, gone once closed;
    // nothing with a reason when none can be made.
    [[nodiscard]] std::unique_ptr<QFile> unnamedFile(QString* why) const;

    // Whether anything, a link too, has the name.
    bool contains(const QString& name) const;
    // Removes the name (a link itself, never what it leads to). Returns false with a reason
    // when something is left by that name.
    [[nodiscard]] bool remove(const QString& name, QString* why = nullptr) const;
    // Gives the file from the name to, where nothing has that name. Returns false with a
    // reason; *taken (when given) tells that to was taken.
    [[nodiscard]] bool renameNoReplace(const QString& from, const QString& to, QString* why,
                                       bool* taken = nullptr) const;
    // The names of the regular files of this user in the folder, in no order.
    QStringList fileNames() const;
    // The bytes this user may still write there; nothing when the system cannot tell.
    std::optional<qint64> freeBytes() const;

private:
    friend std::optional<PrivateFolder> MakePrivateFolder(const QString&, const QString&, QString*);
    friend std::optional<PrivateFolder> OpenPrivateFolder(const QString&, const QString&, QString*,
                                                          bool*);
    PrivateFolder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    QString path_;
};

// Makes directory and every missing folder above it, each new one private to this user (mode
// 0700), and opens it. what names the folder in the reason ("backup folder"). Returns nothing
// with a reason that names the folder and what is wrong with it: it is a link, no folder,
// another user's, or open to others and cannot be made private.
[[nodiscard]] std::optional<PrivateFolder> MakePrivateFolder(const QString& directory,
                                                             const QString& what, QString* why);

// Opens directory as MakePrivateFolder does, but makes nothing: a missing folder gives nothing
// with *missing set.
[[nodiscard]] std::optional<PrivateFolder>
OpenPrivateFolder(const QString& directory, const QString& what, QString* why, bool* missing);

// The folder sub (such as "backups") of this user's data folder for Partyforge; empty when the
// system names no data folder.
QString UserDataFolder(const QString& sub);

// What the files a folder keeps for the state at statePath begin with: its name, cut to fit a
// file name, and hashDigits hex digits of its full path's hash, so that states of one name in
// different folders stay apart.
QString StateFileStem(const QString& statePath, int hashDigits);

} // namespace partyforge::storage
